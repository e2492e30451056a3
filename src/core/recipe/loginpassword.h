#pragma once

#include <QString>
#include <QVector>

#include <optional>

// Where the password of a learnt login sits in its request. The login request is kept word for
// word, so the password is in it as the site received it: form-encoded, in the value of a field of
// the address's query or of the body.

// Stands in a read-only view for a password value.
inline const QString kMaskedPassword = QStringLiteral("\u2022\u2022\u2022\u2022");
// Stands in a stored login request for a password kept in the desktop's secret store (the site's
// SiteRecipe::loginSecret names it there). It sits form-encoded, as a value does:
// encodedPasswordToken().
inline const QString kPasswordToken = QStringLiteral("[ZPQ-PASSWORD]");
QString encodedPasswordToken();

// Whether a field name, decoded, says that its value is a password: one of its words (split at
// anything but a letter and where a small letter meets a capital) is pass, passwd, password, pwd,
// pw, secret, passcode, passphrase, pword or passwort, or holds "password" or "passwd"; any case.
// "user[password]", "j_password", "loginPwd" and "NewPassword" do; "passenger" and "bypass" do not.
bool isPasswordFieldName(const QString &name);

// A value's place in a query or body as sent (index and length in that text; never empty).
struct PasswordSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const PasswordSpan &other) const
    {
        return start == other.start && length == other.length;
    }
};

// The password values of a query or application/x-www-form-urlencoded body as sent: the value of
// every field whose decoded value equals typedPassword (when not empty) or whose name says it holds
// a password, in their order. "+" and %XX are decoded as a form decodes them, over UTF-8.
// The token (kPasswordToken, encoded or not) is no password and is left out.
QVector<PasswordSpan> passwordValues(const QString &encoded, const QString &typedPassword = {});

// A login request: an address and its body (empty for a GET).
struct LoginRequest
{
    QString address;
    QString body;
};

// request with every password value (passwordValues over the address's query and over the body)
// replaced by replacement.
LoginRequest replacePasswords(
    const LoginRequest &request, const QString &replacement, const QString &typedPassword = {});

// Whether request holds a password in clear (a value passwordValues finds).
bool holdsClearPassword(const LoginRequest &request, const QString &typedPassword = {});
// Whether request holds the token, encoded or not.
bool holdsPasswordToken(const LoginRequest &request);

// A login request with its password taken out: the request with the token in its place, and the
// password, decoded from the form's charset.
struct TakenPassword
{
    LoginRequest login;
    QString password;
};
// The password of request taken out; none when it holds none, or holds password values that
// differ (one token cannot stand for two passwords).
std::optional<TakenPassword> takePassword(
    const LoginRequest &request, const QString &charset, const QString &typedPassword = {});
// request with password, form-encoded in charset, in place of every token: the request as the
// user's browser sent it when the site was learnt.
LoginRequest fillPassword(const LoginRequest &request, const QString &password, const QString &charset);
