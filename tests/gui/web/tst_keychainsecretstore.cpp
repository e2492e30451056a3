// The desktop's secret store for real: a Secret Service on a private session bus (the test runs
// through support/with-secret-service), written and read through QtKeychain, and a login's
// password moved there from a project and sent from there.
#include "core/store/cataloguestore.h"
#include "core/store/database.h"
#include "fakebrowser.h"
#include "gui/web/keychainsecretstore.h"
#include "gui/web/sitesearch.h"
#include "gui/widgets/loginsecrets.h"
#include "projectfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <QtTest>

// Every test slot writes and reads through the one KeychainSecretStore member, which lives for the
// whole run of the class.
class TestKeychainSecretStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenSecretsReadBack();
    void aLoginsPasswordTravelsThroughTheStore();

private:
    KeychainSecretStore m_store;
};

namespace {

// What one read answered. done stays false until the callback has run, so a read that times out
// comes back with done, found and secret all at their defaults.
struct Read
{
    bool done = false;
    bool found = false;
    QString secret;
};

// Turns the store's callback read into a blocking one by running the event loop for up to 10 s. On
// a timeout it only warns, and the caller sees done false; context goes to the store together with
// the callback.
Read readNow(SecretStore &store, const QString &key, QObject *context)
{
    Read read;
    store.read(key, context, [&read](bool found, const QString &secret) { read = { true, found, secret }; });
    if (!QTest::qWaitFor([&read] { return read.done; }, 10000))
        qWarning("no answer from the secret store");
    return read;
}

// The write is made blocking in the same way. error starts as "no answer", so a write that never
// calls back fails the caller's comparison with an empty string. An empty error from the callback
// means the write succeeded.
QString writeNow(SecretStore &store, const QString &key, const QString &secret, QObject *context)
{
    bool done = false;
    QString error = QStringLiteral("no answer");
    store.write(key, secret, context, [&](const QString &e) {
        done = true;
        error = e;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("no answer from the secret store");
    return error;
}

} // namespace

void TestKeychainSecretStore::initTestCase()
{
    // A QSKIP in initTestCase skips every test in the class, not just this one.
    if (!m_store.isAvailable())
        QSKIP("no Secret Service on the session bus (dbus-run-session and gnome-keyring-daemon are "
              "needed to start one)");
}

void TestKeychainSecretStore::writtenSecretsReadBack()
{
    QObject context;
    // A fresh UUID as the key keeps this secret apart from any key already in the store.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The secret mixes spaces, a non-ASCII letter and &, =, + and %, so any form-style encoding
    // along the way would show up when it is read back.
    QCOMPARE(writeNow(m_store, key, QStringLiteral("p@ss w\u00f6rd &=+%"), &context), QString());
    Read read = readNow(m_store, key, &context);
    QVERIFY(read.done && read.found);
    QCOMPARE(read.secret, QStringLiteral("p@ss w\u00f6rd &=+%"));
    // Written again under the same key, the new secret replaces the old one.
    QCOMPARE(writeNow(m_store, key, QStringLiteral("second"), &context), QString());
    QCOMPARE(readNow(m_store, key, &context).secret, QStringLiteral("second"));
    // A key never written is not found.
    read = readNow(m_store, QUuid::createUuid().toString(QUuid::WithoutBraces), &context);
    QVERIFY(read.done && !read.found);
}

void TestKeychainSecretStore::aLoginsPasswordTravelsThroughTheStore()
{
    QTemporaryDir dir;
    const QString path = ProjectFixture::create(dir.filePath(QStringLiteral("p.tdl")));
    Database db;
    db.open(path);
    // The login body holds the password URL-encoded: %40 is @ and + is a space, so the plain
    // password is "s@fe one".
    db.execute(QStringLiteral("INSERT INTO sites (Category, site_name, site_url, site_post, is_post, "
                              "login_site_url, login_site_post, login_is_post) VALUES (1, 'A', "
                              "'http://a.test/find?q=[ZPQ-SEARCH-TERM]', '', 0, 'http://a.test/login', "
                              "'user=me&password=s%40fe+one', 1)"));
    LoginSecrets secrets(db, m_store);
    QSignalSpy notices(&secrets, &LoginSecrets::notice);
    // moveAllToStore returns how many logins it moved; the one site inserted above gives 1.
    QCOMPARE(secrets.moveAllToStore(), 1);
    const SiteRecipe stored = CatalogueStore(db).recipe(QStringLiteral("1"));
    // The password's value in the body is now the token [ZPQ-PASSWORD], itself encoded as
    // %5B...%5D, and stored.loginSecret is the key the password was written under.
    QCOMPARE(stored.loginBody, QStringLiteral("user=me&password=%5BZPQ-PASSWORD%5D"));
    // The read is retried until the moved secret appears, for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(
        readNow(m_store, stored.loginSecret, this).secret, QStringLiteral("s@fe one"), 10000);
    QCOMPARE(notices.size(), 0);

    // A search reads it back and sends the login as it was learnt.
    QWidget host;
    FakeBrowserFactory factory;
    // A Trial search over the stored recipe. With the store set, the token in the login body is
    // filled from the keychain before the login is sent.
    SiteSearch search(stored, stored.searchWay(),
        { { QStringLiteral("ZPQ-SEARCH-TERM"), QStringLiteral("x") } }, SiteSearch::Policy::Trial,
        [&] { return factory.factory()(&host); });
    search.setSecrets(&m_store);
    search.start();
    QTRY_VERIFY_WITH_TIMEOUT(!factory.created.isEmpty() && !factory.latest()->navigations.isEmpty(), 10000);
    QCOMPARE(factory.latest()->navigations.first().address, QStringLiteral("http://a.test/login"));
    // The body sent matches the original byte for byte: the password read back is encoded again as
    // %40 and +.
    QCOMPARE(factory.latest()->navigations.first().body, QByteArray("user=me&password=s%40fe+one"));
}

QTEST_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
