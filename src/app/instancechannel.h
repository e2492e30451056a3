#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The line between the copy of Korvalt that owns a program folder and a later copy started on the
// same folder (a file manager opening a project runs a new copy each time). The later copy hands
// over its project file, or just asks to be shown, and ends; the owner raises its window and opens
// the file. The channel is a local socket whose name follows from the folder, so copies on other
// folders never meet.
//
// The socket lives in a folder only the user can enter, and each side checks that the other runs
// as the same user before it believes anything: a file path is never sent to, nor taken from,
// another user's process.
class InstanceChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceChannel)

public:
    // How long a connection may take to send its whole request before the owner closes it.
    static constexpr int kDefaultRequestTimeoutMs = 5000;

    explicit InstanceChannel(const QString &programFolder, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The owner's side. Call only while holding the folder's lock: a socket left by a crashed copy
    // is removed first. False when the socket cannot be made (the program still runs, alone);
    // errorString() then tells why in a line for the terminal.
    bool listen();
    QString errorString() const { return m_error; }
    // A connection that has not sent a complete request within ms is closed, so that a client that
    // connects and says nothing (or half a line) does not hold a connection for ever.
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }

    // The later copy's side: hands file (absolute, or empty to just raise the window) to the owner
    // and waits up to timeoutMs for its receipt. False when no owner of this user answered; why,
    // when given, is then set to a line for the terminal when there is more to say than that.
    static bool handOver(
        const QString &programFolder, const QString &file, int timeoutMs = 3000, QString *why = nullptr);

    // The socket's path for a folder: "korvalt-" and a hash of the folder's canonical path and the
    // user, in the first private folder of $XDG_RUNTIME_DIR, korvalt-<uid> in the temporary
    // folder ($TMPDIR or /tmp; made when missing) and the program folder itself. A private folder
    // is a real folder, not a link, owned by the user, with mode 0700; any other is passed over.
    // Empty when none is private, with why (when given) saying so.
    static QString serverName(const QString &programFolder, QString *why = nullptr);

    // True when the process at the other end of the connected local socket fd runs as this
    // process's effective user (the kernel's record of the peer, taken when it connected or
    // listened).
    static bool peerIsSameUser(qintptr fd);

signals:
    // The owner was asked to show itself and, when file is not empty, to open file.
    void activationRequested(const QString &file);

private:
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString m_programFolder;
    QString m_name;
    QString m_error;
    QLocalServer *m_server = nullptr;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
};
