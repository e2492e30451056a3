#pragma once

#include <QString>

#include <functional>

class QObject;

// The desktop's store of secrets, where the passwords of logins are kept out of project files, one
// secret a key. Answers come later, through the callback, on the main thread; none comes once
// context is deleted.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // Whether the desktop has a store: asked once, the answer holds for the session.
    virtual bool isAvailable() = 0;

    // found is false when the store holds nothing under key, or does not answer.
    using ReadDone = std::function<void(bool found, const QString &secret)>;
    virtual void read(const QString &key, QObject *context, ReadDone done) = 0;
    // error is empty once the secret is stored, else says why it is not.
    using WriteDone = std::function<void(const QString &error)>;
    virtual void write(const QString &key, const QString &secret, QObject *context, WriteDone done) = 0;
};
