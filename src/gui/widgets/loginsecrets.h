#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Database;
class SecretStore;

// Keeps the passwords of the sites' logins in the desktop's secret store instead of the project:
// a login's password is taken out (the login keeps the token in its place, the site the key of its
// secret, loginpassword.h) and written to the store. The login changes at once, so that a copy
// written next holds no password; a password the store then refuses goes back into its login.
// Without a store the logins keep their passwords, and the user hears so once a session.
//
// Holds the Database and the store by reference; both must outlive it.
class LoginSecrets final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginSecrets)

public:
    LoginSecrets(Database &db, SecretStore &store, QObject *parent = nullptr);

    SecretStore &store() { return m_store; }

    // Moves the password each site's login holds in clear to the store (typedPassword, when known,
    // finds it under any field name). Returns how many sites' logins changed. Throws DatabaseError.
    int moveToStore(const QStringList &siteIds, const QString &typedPassword = {});
    // The same for every site of the project that logs in.
    int moveAllToStore();

signals:
    // Something the user should know, that needs no answer: there is no secret store this session
    // (said once), a password the store refused is back in its login.
    void notice(const QString &text);
    // A password the store refused is back in its login: the working copy has changed.
    void loginRestored();

private:
    Database &m_db;
    SecretStore &m_store;
    bool m_toldNoStore = false;
};
