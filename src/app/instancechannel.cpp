#include "app/instancechannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line each way: "OPEN <path>" or "RAISE" from the later copy, "OK" back from the owner. The
// path is sent as UTF-8 percent-encoded so that no file name can break the line.
const QByteArray kOpen = QByteArrayLiteral("OPEN ");
const QByteArray kRaise = QByteArrayLiteral("RAISE");
const QByteArray kReceipt = QByteArrayLiteral("OK\n");
// A path is at most 4096 bytes, three times that once percent-encoded.
constexpr qint64 kMaxLine = 16 * 1024;

// A folder where the socket cannot be reached, replaced or watched by anyone else: a real folder
// (lstat: a link to one is not), the user's own, closed to group and others.
bool isPrivateFolder(const QString &path)
{
    struct stat st = {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

QString withoutTrailingSlash(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace

InstanceChannel::InstanceChannel(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_programFolder(programFolder)
{
}

InstanceChannel::~InstanceChannel()
{
    if (m_server)
        m_server->close();
}

QString InstanceChannel::serverName(const QString &programFolder, QString *why)
{
    QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QByteArray key = folder.toUtf8() + '\0' + QByteArray::number(uint(::geteuid()));
    const QString name = QStringLiteral("korvalt-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));

    // Without a runtime folder of the session, a folder of our own in the temporary folder. It is
    // made 0700 and then looked at rather than trusted: another user may have made it (or a link
    // by that name) first, in which case it is passed over.
    const QString runtime = withoutTrailingSlash(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QString temporary
        = QDir::tempPath() + QStringLiteral("/korvalt-") + QString::number(uint(::geteuid()));
    if (!isPrivateFolder(runtime))
        ::mkdir(QFile::encodeName(temporary).constData(), 0700);
    for (const QString &candidate : { runtime, temporary, withoutTrailingSlash(programFolder) }) {
        if (isPrivateFolder(candidate))
            return candidate + QLatin1Char('/') + name;
    }
    if (why) {
        *why = QStringLiteral("no private folder for the instance socket (%1, %2 and %3 are missing, "
                              "shared or not the user's own); another copy started on this folder "
                              "cannot hand its project to this one")
                   .arg(runtime.isEmpty() ? QStringLiteral("$XDG_RUNTIME_DIR") : runtime, temporary,
                       withoutTrailingSlash(programFolder));
    }
    return QString();
}

bool InstanceChannel::peerIsSameUser(qintptr fd)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

bool InstanceChannel::listen()
{
    if (m_server)
        return true;
    m_name = serverName(m_programFolder, &m_error);
    if (m_name.isEmpty())
        return false;
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(m_name, server->errorString());
        delete server;
        return false;
    }
    m_error.clear();
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The folder keeps others out; should it ever fail to, another user's request is not heard.
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(m_requestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Bytes may have come with the connection itself.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceChannel::readRequest(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMaxLine) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray raw = socket->readLine(kMaxLine);
    // A line cut short at the limit would name another file than the one sent.
    if (!raw.endsWith('\n')) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QByteArray line = raw.trimmed();
    QString file;
    if (line.startsWith(kOpen)) {
        file = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kOpen.size())));
    } else if (line != kRaise) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // One request a connection: whatever follows is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(kReceipt);
    socket->flush();
    socket->disconnectFromServer();
    // Opening may ask about unsaved changes in a modal box: not from inside this slot.
    QMetaObject::invokeMethod(
        this, [this, file] { emit activationRequested(file); }, Qt::QueuedConnection);
}

bool InstanceChannel::handOver(const QString &programFolder, const QString &file, int timeoutMs, QString *why)
{
    const QString name = serverName(programFolder, why);
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        if (why)
            *why = QStringLiteral("%1 is held by another user's process; nothing was handed over").arg(name);
        socket.abort();
        return false;
    }
    const QByteArray line = file.isEmpty() ? kRaise : kOpen + file.toUtf8().toPercentEncoding("/");
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(16) == kReceipt;
}
