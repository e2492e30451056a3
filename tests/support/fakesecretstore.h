#pragma once

#include "gui/web/secretstore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// A secret store in memory that answers from the event loop, as the desktop's does.
class FakeSecretStore final : public SecretStore
{
public:
    QHash<QString, QString> secrets; // by key
    bool available = true;
    QString refusal; // when not empty, every write fails with it
    QStringList reads; // every key read, in order

    bool isAvailable() override { return available; }
    void read(const QString &key, QObject *context, ReadDone done) override
    {
        reads << key;
        const bool found = available && secrets.contains(key);
        const QString secret = secrets.value(key);
        QTimer::singleShot(0, context, [done, found, secret] { done(found, secret); });
    }
    void write(const QString &key, const QString &secret, QObject *context, WriteDone done) override
    {
        const QString error = available ? refusal : QStringLiteral("no store");
        if (error.isEmpty())
            secrets.insert(key, secret);
        QTimer::singleShot(0, context, [done, error] { done(error); });
    }
};
