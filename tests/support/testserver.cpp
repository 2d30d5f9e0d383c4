/*
 * A worker thread owns the listener and its sockets, and handles accepted connections one after
 * another: TLS handshake if there is one, request, canned reply, ending. The constructor returns
 * only after the thread has tried to listen, so the port is settled before a caller can ask for
 * it. The request list is shared between threads under the mutex, and the condition variable
 * announces both the listening and each recorded request. The stop flag is looked at between short
 * waits, which lets the destructor join the thread even while a client is silent.
 */
#include "tests/support/testserver.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace ardvane {

namespace {

// Every blocking wait of the server is cut into slices this long, so that the
// server notices promptly when it is told to end.
constexpr int kSliceMs = 20;

// A listener that wraps each accepted connection in the server side of TLS.
class TlsListener : public QTcpServer
{
public:
    explicit TlsListener(const TlsIdentity &identity) : m_identity(identity) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The listener is the parent, so a socket still queued when serving stops is deleted with
        // it.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key must be in place before the handshake starts below. The handshake
        // itself is only begun here; answer() drives it to its end.
        socket->setLocalCertificate(m_identity.certificate);
        socket->setPrivateKey(m_identity.key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    TlsIdentity m_identity;
};

bool connected(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

TestServer::TestServer(CannedReply reply, std::optional<TlsIdentity> tls)
    : m_reply(std::move(reply)), m_tls(std::move(tls))
{
    // Started in the body, when all members exist. The wait below makes the later unlocked reads
    // of m_port sound, as the thread does not write it again.
    m_thread = std::thread([this] { serve(); });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_listening; });
}

TestServer::~TestServer()
{
    m_stop = true;
    m_thread.join();
}

std::string TestServer::url(const std::string &path) const
{
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

std::vector<std::string> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool TestServer::waitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping too, so requests recorded before the call count.
    // With a count of 0 it returns true at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void TestServer::record(std::string request)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_changed.notify_all();
}

void TestServer::serve()
{
    // The listener lives on this thread and is used only through blocking
    // waits: this thread runs no event loop.
    std::unique_ptr<QTcpServer> listener;
    if (m_tls)
        listener = std::make_unique<TlsListener>(*m_tls);
    else
        listener = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port, which serverPort() then tells.
    const bool listening = listener->listen(QHostAddress::LocalHost, 0);
    {
        std::lock_guard lock(m_mutex);
        m_port = listening ? listener->serverPort() : 0;
        m_listening = true;
    }
    m_changed.notify_all();
    if (!listening)
        return;
    while (!m_stop) {
        if (!listener->waitForNewConnection(kSliceMs))
            continue;
        // One wait may bring several connections, so the queue is emptied. A reply that hangs
        // keeps the later ones waiting until its client leaves or the server stops.
        while (QTcpSocket *socket = listener->nextPendingConnection()) {
            answer(*socket);
            delete socket;
        }
    }
}

void TestServer::answer(QTcpSocket &socket)
{
    if (auto *ssl = qobject_cast<QSslSocket *>(&socket)) {
        while (!m_stop && connected(*ssl) && !ssl->isEncrypted())
            ssl->waitForEncrypted(kSliceMs);
        if (!ssl->isEncrypted())
            return; // the client refused the handshake or went away
    }

    std::string received;
    const auto requestEnded = [&] {
        return m_reply.readRequest ? received.find("\r\n\r\n") != std::string::npos
                                   : !received.empty();
    };
    while (!m_stop && !requestEnded() && connected(socket)) {
        socket.waitForReadyRead(kSliceMs);
        received += socket.readAll().toStdString();
    }
    // A client that has already closed skips the loop above, yet its bytes may be buffered; this
    // picks them up.
    received += socket.readAll().toStdString();
    if (!received.empty())
        record(received);

    for (const std::string &piece : m_reply.pieces) {
        socket.write(piece.data(), static_cast<qint64>(piece.size()));
        while (!m_stop && socket.bytesToWrite() > 0 && connected(socket))
            socket.waitForBytesWritten(kSliceMs);
    }

    switch (m_reply.then) {
    case CannedReply::Then::Close:
        socket.disconnectFromHost();
        while (!m_stop && socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(kSliceMs);
        break;
    case CannedReply::Then::Hang:
        // Reading and dropping input lets the loop notice a client that leaves.
        while (!m_stop && connected(socket)) {
            socket.waitForReadyRead(kSliceMs);
            socket.readAll();
        }
        break;
    case CannedReply::Then::Reset: {
        // A zero linger time makes the close send a reset instead of a FIN.
        const linger noLinger{1, 0};
        ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                     sizeof noLinger);
        socket.abort();
        break;
    }
    }
    socket.abort();
}

} // namespace ardvane
