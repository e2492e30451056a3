/*
 * Moves site login passwords from the project database to a SecretStore, one site at a time. For
 * each site it first rewrites the login in the database with a fresh key in place of the password,
 * then hands the password to the store. If the store's callback reports an error, it writes the
 * previous login back, swapping the roles of the two recipes.
 */
#include "gui/widgets/loginsecrets.h"

#include "core/recipe/loginpassword.h"
#include "core/store/cataloguestore.h"
#include "core/store/databaseerror.h"
#include "gui/web/secretstore.h"

#include <QUuid>

LoginSecrets::LoginSecrets(Database &db, SecretStore &store, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_store(store)
{
}

int LoginSecrets::moveAllToStore()
{
    return moveToStore(CatalogueStore(m_db).sitesWithLogin());
}

int LoginSecrets::moveToStore(const QStringList &siteIds, const QString &typedPassword)
{
    CatalogueStore catalogue(m_db);
    const QHash<QString, SiteRecipe> recipes = catalogue.recipes(siteIds);
    int moved = 0;
    for (const QString &id : siteIds) {
        const auto found = recipes.constFind(id);
        if (found == recipes.cend())
            continue;
        const SiteRecipe &clear = *found;
        const LoginRequest login { clear.loginAddress, clear.loginBody };
        if (!clear.hasLogin() || !holdsClearPassword(login, typedPassword))
            continue;
        // Without a store the loop stops at the first site with a password to move, so later sites
        // keep theirs. The notice is emitted once per object, and the count so far is returned.
        if (!m_store.isAvailable()) {
            if (!m_toldNoStore)
                emit notice(tr("This computer has no secret store (no Secret Service runs): passwords of "
                               "logins stay in the project file for this session."));
            m_toldNoStore = true;
            return moved;
        }
        const std::optional<TakenPassword> taken = takePassword(login, clear.charset, typedPassword);
        if (!taken)
            continue;
        SiteRecipe kept = clear;
        kept.loginAddress = taken->login.address;
        kept.loginBody = taken->login.body;
        kept.loginSecret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!catalogue.changeLogin(id, clear, kept.loginAddress, kept.loginBody, kept.loginSecret))
            continue;
        // Counted once the database row changed, before the store has answered.
        ++moved;
        // An empty error means the store kept the password. DatabaseError is caught here so that a
        // failed restore still ends in a notice.
        m_store.write(kept.loginSecret, taken->password, this, [this, id, clear, kept](const QString &error) {
            if (error.isEmpty())
                return;
            QString restored;
            try {
                if (CatalogueStore(m_db).changeLogin(
                        id, kept, clear.loginAddress, clear.loginBody, clear.loginSecret)) {
                    emit loginRestored();
                    restored = tr("it stays in the project file");
                } else {
                    restored = tr("the site has changed since: type its password again in Edit Site");
                }
            } catch (const DatabaseError &e) {
                restored = tr("it could not be put back (%1): type it again in Edit Site").arg(e.message());
            }
            emit notice(tr("A login's password could not be kept in the secret store (%1): %2.")
                            .arg(error, restored));
        });
    }
    return moved;
}
