#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// The line between the copy of Korvalt that owns a program folder and a later copy started on the
// same folder (a file manager opening a project runs a new copy each time). The later copy hands
// over its project file, or just asks to be shown, and ends; the owner raises its window and opens
// the file. The channel is a local socket whose name follows from the folder, so copies on other
// folders never meet.
class InstanceChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceChannel)

public:
    explicit InstanceChannel(const QString &programFolder, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The owner's side. Call only while holding the folder's lock: a socket left by a crashed copy
    // is removed first. False when the socket cannot be made (the program still runs, alone).
    bool listen();

    // The later copy's side: hands file (absolute, or empty to just raise the window) to the owner
    // and waits up to timeoutMs for its receipt. False when no owner answered.
    static bool handOver(const QString &programFolder, const QString &file, int timeoutMs = 3000);

    // The socket name for a folder; depends on the folder's canonical path and the user.
    static QString serverName(const QString &programFolder);

signals:
    // The owner was asked to show itself and, when file is not empty, to open file.
    void activationRequested(const QString &file);

private:
    void acceptConnections();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
