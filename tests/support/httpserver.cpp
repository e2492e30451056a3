/*
 * Serves HTTP on loopback for tests. Each accepted socket is parented to the server, and its bytes
 * are gathered in a per-socket buffer until the header block and the Content-Length body have both
 * arrived. The request is then recorded, announced through requestReceived and answered once,
 * after which the connection closes. The handler is asked first and the page table by path second,
 * with a 404 page when neither supplies an answer. An answer can be delayed by a timer; the socket
 * is then held by QPointer, so a client that has gone away in the meantime is skipped.
 */
#include "httpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Gives the reason phrase for the statuses listed; any other status gets the word "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

HttpServer::Response HttpServer::Response::html(const QByteArray &body, int delayMs)
{
    Response response;
    response.body = body;
    response.delayMs = delayMs;
    return response;
}

HttpServer::Response HttpServer::Response::redirect(const QByteArray &location)
{
    Response response;
    // 303 rather than 302, so a client follows the redirect with a GET even after a POST.
    response.status = 303;
    response.headers.append({ "Location", location });
    return response;
}

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Parented to the server, so sockets still open are deleted along with it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer is dropped on disconnect so a half-read request leaves nothing
                // behind; deleteLater because this runs inside the socket's own signal.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

HttpServer::~HttpServer() = default;

bool HttpServer::start()
{
    return start(QHostAddress(QHostAddress::LocalHost));
}

bool HttpServer::start(const QHostAddress &address)
{
    // Port 0 asks the system for a free port, which port() reads back afterwards.
    return m_server.listen(address, 0);
}

QUrl HttpServer::url(const QString &pathAndQuery) const
{
    const QString host
        = m_server.isListening() ? m_server.serverAddress().toString() : QStringLiteral("127.0.0.1");
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(pathAndQuery));
}

QList<HttpServer::Request> HttpServer::requestsFor(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path() == path)
            found.append(request);
    }
    return found;
}

void HttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Until the blank line ending the headers arrives, the call returns and the buffer is kept for
    // the next readyRead.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Lines are split on '\n' and trimmed, which removes the '\r' of each CRLF.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // colon > 0 skips lines without a name; names are lower-cased so lookups ignore case.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length counts as 0. Example: with headers ending at offset 100 the body
    // starts at 104, so a length of 10 needs at least 114 buffered bytes.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - (headerEnd + 4) < length)
        return; // the rest of the body is still on its way
    request.body = buffer.mid(headerEnd + 4, length);
    m_buffers.remove(socket);
    // Later bytes on this socket are ignored, so each connection carries one request.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, request);
}

void HttpServer::answer(QTcpSocket *socket, const Request &request)
{
    Response response;
    // Status 0 is the marker for "no answer yet": with no handler, or a handler returning 0, the
    // page table decides.
    response.status = 0;
    if (m_handler)
        response = m_handler(request);
    if (response.status == 0) {
        // Pages are looked up by path alone, so the query string never changes which page is
        // served.
        const auto page = m_pages.constFind(request.path());
        if (page != m_pages.constEnd()) {
            response = *page;
        } else {
            response
                = Response::html("<html><head><title>Not found</title></head><body>Not found</body></html>");
            response.status = 404;
        }
    }
    QByteArray bytes
        = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    bytes += "Content-Type: " + response.contentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Connection: close matches the disconnect after sending; no-store keeps clients from
    // answering a repeated request from a cache.
    bytes += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto &header : response.headers)
        bytes += header.first + ": " + header.second + "\r\n";
    bytes += "\r\n" + response.body;

    // The QPointer makes a delayed send find null if the socket was deleted after its client
    // disconnected.
    QPointer<QTcpSocket> target(socket);
    const auto send = [target, bytes] {
        if (!target)
            return;
        target->write(bytes);
        target->disconnectFromHost();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}
