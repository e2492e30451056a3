#pragma once

#include "gui/web/secretstore.h"

#include <optional>

// The SecretStore of the desktop: the Secret Service on the session bus, through QtKeychain. The
// secrets are kept under the service kService, one key a site's login.
class KeychainSecretStore final : public SecretStore
{
public:
    static constexpr const char *kService = "Korvalt";

    // True when a Secret Service runs on the session bus or the bus can start one.
    bool isAvailable() override;
    void read(const QString &key, QObject *context, ReadDone done) override;
    void write(const QString &key, const QString &secret, QObject *context, WriteDone done) override;

private:
    std::optional<bool> m_available;
};
