// Where a learnt login's password sits in its request, and the request with it replaced.
#include "core/recipe/loginpassword.h"

#include <QtTest>

class TestLoginPassword : public QObject
{
    Q_OBJECT

private slots:
    void passwordFieldNames_data();
    void passwordFieldNames();
    void passwordsReplaced_data();
    void passwordsReplaced();
    void passwordTakenOutAndFilledIn_data();
    void passwordTakenOutAndFilledIn();
    void clearPasswordsFound_data();
    void clearPasswordsFound();
};

// The yes list holds compound names (bracketed, dotted, underscored, camel case, with a trailing
// digit) and names in any letter case. The no list holds near misses such as passenger, bypass,
// compass, secretary and pwned, which contain password-like letters but must not match, plus the
// empty name and a one-letter name.
void TestLoginPassword::passwordFieldNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isPassword");
    const QStringList yes = { "password", "PASSWORD", "pass", "passwd", "pwd", "pw", "secret",
        "user[password]", "j_password", "login.pass", "loginPwd", "NewPassword", "ctl00$Main$txtPassword",
        "passcode", "user_passwd2", "confirmpassword" };
    const QStringList no = { "user", "username", "passenger", "bypass", "compass", "email", "login",
        "secretary", "pwned", "", "q" };
    // Each tag is prefixed with yes: or no:, so all 27 rows get distinct names and a failure shows
    // which list the name came from.
    for (const QString &name : yes)
        QTest::newRow(qPrintable(QStringLiteral("yes: ") + name)) << name << true;
    for (const QString &name : no)
        QTest::newRow(qPrintable(QStringLiteral("no: ") + name)) << name << false;
}

void TestLoginPassword::passwordFieldNames()
{
    QFETCH(QString, name);
    QFETCH(bool, isPassword);
    QCOMPARE(isPasswordFieldName(name), isPassword);
}

// Each row expects every field whose name passes isPasswordFieldName to have its value masked, in
// the body and in the address query alike. When a typed password is given, a field under any name
// whose decoded value equals it is masked too. Rows with an empty typed column mask by name alone.
void TestLoginPassword::passwordsReplaced_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedBody");

    const QString a = QStringLiteral("http://a.test/login");
    QTest::newRow("body field named password") << a << "user=me&password=s3cret&go=Log+in"
                                               << "" << a << "user=me&password=*&go=Log+in";
    QTest::newRow("name encoded, bracketed") << a << "user%5Bname%5D=me&user%5Bpassword%5D=p%40ss"
                                             << "" << a << "user%5Bname%5D=me&user%5Bpassword%5D=*";
    QTest::newRow("name in any case, last field") << a << "login=me&PWD=x"
                                                  << "" << a << "login=me&PWD=*";
    // Typed "p@ss wörd" equals the value of k only once p%40ss+w%C3%B6rd is form-decoded (+ to
    // space, %40 to @, the two UTF-8 bytes to ö). The name k is kept and only its value becomes *.
    QTest::newRow("typed password under another name, form-decoded")
        << a << "u=me&k=p%40ss+w%C3%B6rd&x=1"
        << "p@ss w\u00f6rd" << a << "u=me&k=*&x=1";
    QTest::newRow("typed password matches no value: named field only")
        << a << "u=me&pass=abc&k=other"
        << "different" << a << "u=me&pass=*&k=other";
    // Typed is "me" here, so the user field in the query is masked although its name is no
    // password name. The passwd after # stays, because the fragment is not part of the query.
    QTest::newRow("in the address's query, not its fragment")
        << "http://a.test/login?user=me&passwd=abc#passwd=frag"
        << ""
        << "me"
        << "http://a.test/login?user=*&passwd=*#passwd=frag"
        << "";
    // password_confirm is masked alongside password, so a suffixed name still counts, and the pwd
    // in the query is masked in the same call as the body fields.
    QTest::newRow("every password field, query and body") << "http://a.test/login?pwd=one"
                                                          << "password=two&password_confirm=two"
                                                          << ""
                                                          << "http://a.test/login?pwd=*"
                                                          << "password=*&password_confirm=*";
    // The empty password= and the bare pass without = are expected back unchanged, so a field is
    // masked only when it carries a non-empty value.
    QTest::newRow("empty value and name without value are left") << a << "user=me&password=&pass&x=1"
                                                                 << "" << a << "user=me&password=&pass&x=1";
    QTest::newRow("no password") << "http://a.test/login?user=me"
                                 << "remember=1"
                                 << ""
                                 << "http://a.test/login?user=me"
                                 << "remember=1";
    // Only the first = splits the name from the value, so the raw = later in a%3Db=c belongs to
    // the value, and the whole value becomes one *.
    QTest::newRow("a value holding = stays whole") << a << "password=a%3Db=c&u=me"
                                                   << "" << a << "password=*&u=me";
}

void TestLoginPassword::passwordsReplaced()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, typed);
    QFETCH(QString, expectedAddress);
    QFETCH(QString, expectedBody);
    // The mask passed is "*", which is why every expected masked value in the rows reads *.
    const LoginRequest replaced = replacePasswords({ address, body }, QStringLiteral("*"), typed);
    QCOMPARE(replaced.address, expectedAddress);
    QCOMPARE(replaced.body, expectedBody);
}

void TestLoginPassword::passwordTakenOutAndFilledIn_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keptAddress"); // empty: nothing is taken out
    QTest::addColumn<QString>("keptBody");
    QTest::addColumn<QString>("password");

    const QString a = QStringLiteral("http://a.test/login");
    // The token appears in the kept requests in percent-encoded form, %5B and %5D standing for [
    // and ].
    const QString token = QStringLiteral("%5BZPQ-PASSWORD%5D");
    // The body value p%40ss+w%C3%B6rd is decoded as UTF-8 into "p@ss wörd" for the password
    // column, while the kept body carries the encoded token in its place.
    QTest::newRow("body, decoded") << a << "user=me&password=p%40ss+w%C3%B6rd&go=1"
                                   << "UTF-8"
                                   << "" << a << "user=me&password=" + token + "&go=1"
                                   << "p@ss w\u00f6rd";
    // The field k is taken out because its value equals the typed "abc", not because of its name,
    // and it is found in the address query, not the body.
    QTest::newRow("query, under the typed password's field") << a + "?u=me&k=abc&x=1"
                                                             << ""
                                                             << "UTF-8"
                                                             << "abc" << a + "?u=me&k=" + token + "&x=1"
                                                             << ""
                                                             << "abc";
    // w%F6rd decodes to "wörd" only because the charset is windows-1252, where the single byte F6
    // is ö. Filled back in the same charset, it must give %F6 again.
    QTest::newRow("in the form's charset") << a << "pwd=w%F6rd"
                                           << "windows-1252"
                                           << "" << a << "pwd=" + token << "w\u00f6rd";
    // Both fields hold the same value, so that one password is taken once and both fields get the
    // token.
    QTest::newRow("one password in two fields")
        << a << "password=abc&password_confirm=abc"
        << "UTF-8"
        << "" << a << "password=" + token + "&password_confirm=" + token << "abc";
    // Two different values leave no single password, so takePassword is expected to return nothing
    // and the request is left alone.
    QTest::newRow("two passwords: left as they are") << a << "old_password=abc&new_password=xyz"
                                                     << "UTF-8"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "";
    QTest::newRow("no password") << a << "user=me"
                                 << "UTF-8"
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    // A request that already carries the token has no clear value left, so nothing is taken.
    QTest::newRow("already the token") << a << "password=" + token << "UTF-8"
                                       << ""
                                       << ""
                                       << ""
                                       << "";
}

void TestLoginPassword::passwordTakenOutAndFilledIn()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, charset);
    QFETCH(QString, typed);
    QFETCH(QString, keptAddress);
    QFETCH(QString, keptBody);
    QFETCH(QString, password);

    const std::optional<TakenPassword> taken = takePassword({ address, body }, charset, typed);
    // The row's expectation of whether anything is taken comes from the same column that the later
    // comparisons read, so a row cannot expect a result without also naming its kept address.
    QCOMPARE(taken.has_value(), !keptAddress.isEmpty());
    if (!taken)
        return;
    QCOMPARE(taken->login.address, keptAddress);
    QCOMPARE(taken->login.body, keptBody);
    QCOMPARE(taken->password, password);
    // The kept login must now read as tokenized and, even with the typed password given, as free
    // of any clear password.
    QVERIFY(holdsPasswordToken(taken->login));
    QVERIFY(!holdsClearPassword(taken->login, typed));
    // Filled in again, the login is sent as it was learnt.
    const LoginRequest filled = fillPassword(taken->login, taken->password, charset);
    // Comparing with the original address and body checks that decoding in the charset and
    // re-encoding in fillPassword round-trip exactly.
    QCOMPARE(filled.address, address);
    QCOMPARE(filled.body, body);
}

// The clear and token columns are independent: one row holds both, a clear pwd in the query and
// the token in the body, and an empty password value counts as neither.
void TestLoginPassword::clearPasswordsFound_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("token");
    const QString a = QStringLiteral("http://a.test/login");
    QTest::newRow("password in the body") << a << "user=me&passwd=x" << true << false;
    QTest::newRow("password in the query") << a + "?user=me&pass=x"
                                           << "" << true << false;
    QTest::newRow("token, encoded") << a << "user=me&passwd=%5BZPQ-PASSWORD%5D" << false << true;
    // The token is recognised raw as well as percent-encoded, as row 182 and this row show for the
    // same field.
    QTest::newRow("token, as typed into Edit Site") << a << "user=me&passwd=[ZPQ-PASSWORD]" << false << true;
    QTest::newRow("token and a clear password") << a + "?pin=1&pwd=x"
                                                << "password=%5BZPQ-PASSWORD%5D" << true << true;
    QTest::newRow("no password field") << a << "user=me&remember=1" << false << false;
    QTest::newRow("empty password") << a << "user=me&password=" << false << false;
}

void TestLoginPassword::clearPasswordsFound()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(bool, clear);
    QFETCH(bool, token);
    // No typed password is passed here, so in these rows clear is true only where a password-named
    // field has a non-empty value other than the token.
    QCOMPARE(holdsClearPassword({ address, body }), clear);
    QCOMPARE(holdsPasswordToken({ address, body }), token);
}

QTEST_MAIN(TestLoginPassword)
#include "tst_loginpassword.moc"
