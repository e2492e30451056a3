#include "app/instancechannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// One line each way: "OPEN <path>" or "RAISE" from the later copy, "OK" back from the owner. The
// path is sent as UTF-8 percent-encoded so that no file name can break the line.
const QByteArray kOpen = QByteArrayLiteral("OPEN ");
const QByteArray kRaise = QByteArrayLiteral("RAISE");
const QByteArray kReceipt = QByteArrayLiteral("OK\n");
constexpr qint64 kMaxLine = 64 * 1024;

} // namespace

InstanceChannel::InstanceChannel(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_name(serverName(programFolder))
{
}

InstanceChannel::~InstanceChannel()
{
    if (m_server)
        m_server->close();
}

QString InstanceChannel::serverName(const QString &programFolder)
{
    QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QByteArray key = folder.toUtf8() + '\0' + QByteArray::number(uint(::getuid()));
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QStringLiteral("korvalt-") + hash;
    // A full path keeps the socket in the user's own runtime folder rather than in /tmp.
    return runtime.isEmpty() ? name : runtime + QLatin1Char('/') + name;
}

bool InstanceChannel::listen()
{
    if (m_server)
        return true;
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxLine).trimmed();
            QString file;
            if (line.startsWith(kOpen))
                file = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kOpen.size())));
            else if (line != kRaise) {
                socket->abort();
                return;
            }
            socket->write(kReceipt);
            socket->flush();
            socket->disconnectFromServer();
            // Opening may ask about unsaved changes in a modal box: not from inside this slot.
            QMetaObject::invokeMethod(
                this, [this, file] { emit activationRequested(file); }, Qt::QueuedConnection);
        });
    }
}

bool InstanceChannel::handOver(const QString &programFolder, const QString &file, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(programFolder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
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
