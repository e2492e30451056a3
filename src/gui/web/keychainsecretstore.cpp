/*
 * Keeps secrets by key in the desktop's secret service through QtKeychain. Each read or write
 * starts a self-deleting job, and its finished signal calls the caller's callback in context, so
 * the callback is dropped if context is destroyed first. isAvailable asks the session bus only
 * once and keeps the answer.
 */
#include "gui/web/keychainsecretstore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

#include <qt6keychain/keychain.h>

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

bool secretServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or its interface there is nothing to ask, so the store counts as
    // unavailable.
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretService))
        return true;
    // A desktop whose keyring starts on demand: the bus knows how to start it.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    // A failed bus call gives an invalid reply, which counts as unavailable.
    return activatable.isValid() && activatable.value().contains(kSecretService);
}

} // namespace

bool KeychainSecretStore::isAvailable()
{
    // The bus is asked only on the first call; later calls return the kept answer, even if the
    // service appears afterwards.
    if (!m_available)
        m_available = secretServiceOnBus();
    return *m_available;
}

void KeychainSecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(
        job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job *finished) {
            const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
            // Any error gives done(false, empty text), so a caller cannot tell a missing entry
            // from a failed read.
            if (read->error() == QKeychain::NoError)
                done(true, read->textData());
            else
                done(false, QString());
        });
    job->start();
}

void KeychainSecretStore::write(const QString &key, const QString &secret, QObject *context, WriteDone done)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(secret);
    QObject::connect(
        job, &QKeychain::Job::finished, context, [done = std::move(done)](QKeychain::Job *finished) {
            // An empty text means success; a failure always gives a non-empty text, with a
            // fallback sentence when the library gives no message.
            done(finished->error() == QKeychain::NoError
                    ? QString()
                    : (finished->errorString().isEmpty() ? QStringLiteral("the secret store refused it")
                                                         : finished->errorString()));
        });
    job->start();
}
