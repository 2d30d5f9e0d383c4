#include "qt/net/fetchpage.h"

#include "core/base/memoryadvice.h"
#include "core/http/httprequest.h"
#include "core/http/replyreader.h"
#include "qt/net/redirects.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace ardvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kSocketBufferBytes = 256 * 1024;

// The port as a number, or nothing when it is not a decimal number in
// 1..65535. A port is judged by its value, not by how it is written: leading
// zeros are allowed in any number.
std::optional<quint16> portNumber(const std::string &port)
{
    if (port.empty())
        return std::nullopt;
    int value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Once past the largest port the number can only grow: stop counting
        // there, so that no run of digits can overflow.
        if (value <= 65535)
            value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

// The kind of a failure the socket layer reports.
FetchFailure failureOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return FetchFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return FetchFailure::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return FetchFailure::TimedOut;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return FetchFailure::Tls;
    default:
        return FetchFailure::Network;
    }
}

// One fetch: the socket, the reader and the bookkeeping of the waits.
class Fetcher
{
public:
    // `portMayBeSecret`: the typed address holds a stretch that messages hide
    // (see RedactAddress), and the port may have been cut from it.
    Fetcher(const HttpAddress &address, bool portMayBeSecret, const FetchOptions &options)
        : m_address(address), m_portMayBeSecret(portMayBeSecret), m_options(options),
          m_reader(options.limits,
                   options.onBody ? BodySink([this](std::string_view bytes) { passBody(bytes); })
                                  : BodySink())
    {}

    ~Fetcher()
    {
        // Closing must not call back into a half-destroyed fetcher.
        if (m_socket) {
            m_socket->disconnect();
            m_socket->abort();
        }
    }
    Fetcher(const Fetcher &) = delete;
    Fetcher &operator=(const Fetcher &) = delete;

    FetchResult run();

private:
    void openSocket(quint16 port);
    bool drain();
    void adviseBody();
    void passBody(std::string_view bytes);
    void noteError(QAbstractSocket::SocketError error, const QString &text);
    FetchResult failed(FetchError failure);
    FetchError socketFailure() const;

    const HttpAddress &m_address;
    const bool m_portMayBeSecret;
    const FetchOptions &m_options;
    std::unique_ptr<QTcpSocket> m_socket;
    ReplyReader m_reader;
    const char *m_advisedBody = nullptr;
    bool m_ready = false;     // connected, and for https the handshake is done
    bool m_inOwnWait = false; // inside one of our short waits for data
    bool m_hadError = false;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorText;
    QStringList m_sslErrors;
};

void Fetcher::openSocket(quint16 port)
{
    const QString host = QString::fromStdString(m_address.host);
    QObject::connect(
        m_socket.get(), &QAbstractSocket::errorOccurred,
        [this](QAbstractSocket::SocketError error) { noteError(error, m_socket->errorString()); });
    // The client connects directly to the host of the address, never through
    // a proxy.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // The socket's own buffer is kept small: unbounded, it takes in all that
    // the system holds at each wake-up, in fresh memory every time, before
    // the bytes are copied on to the reader; small, the same memory serves
    // every piece and the page flows through at the pace it arrives.
    m_socket->setReadBufferSize(kSocketBufferBytes);
    if (!m_address.Secure()) {
        QObject::connect(m_socket.get(), &QAbstractSocket::connected, [this] { m_ready = true; });
        m_socket->connectToHost(host, port);
        return;
    }
    auto *ssl = static_cast<QSslSocket *>(m_socket.get());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_options.caCertificates.isEmpty())
        configuration.setCaCertificates(m_options.caCertificates);
    ssl->setSslConfiguration(configuration);
    QObject::connect(ssl, &QSslSocket::encrypted, [this] { m_ready = true; });
    QObject::connect(ssl, &QSslSocket::sslErrors, [this](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            m_sslErrors.append(error.errorString());
    });
    // The host name the certificate must carry is the address's host.
    ssl->connectToHostEncrypted(host, port);
}

// The body of a large page is most of what the fetch touches: once the
// reader has made room for it (all of it for a known length, more and more
// for a body that runs until the close), that room gets the huge-page advice
// before the bytes arrive.
void Fetcher::adviseBody()
{
    const std::string &body = m_reader.Body();
    if (body.data() == m_advisedBody || body.capacity() < kLargeBufferBytes)
        return;
    m_advisedBody = body.data();
    AdviseHugePages(body.data(), body.capacity());
}

// The page's bytes go on to the receiver as they come, except those of a
// redirection that is followed: they are dropped, as a collected body is, so
// that only the page at the chain's end arrives. A reply's status and
// headers are known before its first body byte.
void Fetcher::passBody(std::string_view bytes)
{
    if (m_options.followRedirects > 0 && IsFollowedRedirect(m_reader.StatusCode()) &&
        m_reader.Location())
        return;
    m_options.onBody(bytes);
}

// Hands every byte the socket holds to the reader; true when any came.
bool Fetcher::drain()
{
    std::array<char, 64 * 1024> buffer;
    bool any = false;
    while (m_reader.State() == ReplyState::Reading && m_socket->bytesAvailable() > 0) {
        const qint64 count = m_socket->read(buffer.data(), buffer.size());
        if (count <= 0)
            break;
        any = true;
        m_reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        adviseBody();
    }
    return any;
}

// Keeps the first failure of the connection with the socket layer's own words
// for it: later errors follow from the first.
void Fetcher::noteError(QAbstractSocket::SocketError error, const QString &text)
{
    // A short wait of ours that ends without data is no failure: the wait
    // limit is judged by the fetch's own deadline. Every other time-out is
    // one, above all the socket layer's own when a host never answers the
    // connection.
    if (m_hadError || (m_inOwnWait && error == QAbstractSocket::SocketTimeoutError))
        return;
    m_hadError = true;
    m_error = error;
    m_errorText = text;
}

// The first failure of the connection, in the socket layer's own words. A
// certificate that does not verify ends the handshake with a failure of its
// own, but the complaints about the certificate say what went wrong.
FetchError Fetcher::socketFailure() const
{
    if (!m_sslErrors.isEmpty())
        return FetchError{.kind = FetchFailure::Tls,
                          .systemText = m_sslErrors.join(QStringLiteral("; ")).toStdString()};
    return FetchError{.kind = failureOf(m_error), .systemText = m_errorText.toStdString()};
}

FetchResult Fetcher::failed(FetchError failure)
{
    FetchResult result;
    result.failure = std::move(failure);
    result.statusCode = m_reader.StatusCode();
    result.location = m_reader.Location();
    result.contentType = m_reader.ContentType();
    return result;
}

FetchResult Fetcher::run()
{
    const std::optional<quint16> port = portNumber(m_address.port);
    if (!port) {
        // A "/" typed into a password ends the host part early, and what
        // follows the password's ":" becomes the port: such a port is not
        // given on, as the address in a message hides it too.
        return failed(FetchError{.kind = FetchFailure::InvalidAddress,
                                 .port = m_portMayBeSecret ? std::string() : m_address.port});
    }
    if (m_address.Secure())
        m_socket = std::make_unique<QSslSocket>();
    else
        m_socket = std::make_unique<QTcpSocket>();

    // The socket works through this thread's events; the fetch waits in a
    // local loop that a short timer wakes, so that the stop request and the
    // wait limit are looked at even while nothing arrives.
    QEventLoop loop;
    QTimer wake;
    wake.start(kStopPollMs);
    openSocket(*port);

    const auto waitLimit = std::chrono::milliseconds(m_options.waitMs);
    std::optional<Clock::time_point> deadline; // none while connecting
    std::optional<Clock::time_point> connectDeadline;
    if (m_options.connectWaitMs > 0)
        connectDeadline = Clock::now() + std::chrono::milliseconds(m_options.connectWaitMs);
    bool sent = false;
    for (;;) {
        if (m_options.stop.stop_requested())
            return failed(FetchError{.kind = FetchFailure::Stopped});
        // From the moment the connection stands, every wait for data is
        // limited, the TLS handshake included.
        if (!deadline && m_socket->state() == QAbstractSocket::ConnectedState)
            deadline = Clock::now() + waitLimit;
        if (m_ready && !sent) {
            const std::string request = BuildRequest(m_address);
            m_socket->write(request.data(), static_cast<qint64>(request.size()));
            sent = true;
            deadline = Clock::now() + waitLimit;
        }
        if (sent && drain())
            deadline = Clock::now() + waitLimit;
        if (sent && m_options.onProgress)
            m_options.onProgress(
                FetchProgress{.received = m_reader.BodyBytes(), .total = m_reader.BodyLength()});
        if (m_reader.State() != ReplyState::Reading)
            break; // complete or failed: anything after it is not read
        if (m_hadError || m_socket->state() == QAbstractSocket::UnconnectedState) {
            // A close by the server, orderly or by a reset, ends the reply; the
            // reader judges whether it was complete. Any other error is the
            // fetch's failure.
            const bool closed = !m_hadError || m_error == QAbstractSocket::RemoteHostClosedError;
            if (!sent || !closed)
                return failed(socketFailure());
            drain();
            m_reader.Finish(ReplyEnd::Closed);
            break;
        }
        if (deadline && Clock::now() >= *deadline)
            return failed(FetchError{.kind = FetchFailure::TimedOut, .waitMs = m_options.waitMs});
        if (!deadline && connectDeadline && Clock::now() >= *connectDeadline) {
            // Our own connect limit ends the attempt as the socket layer's
            // own would, and in its words.
            noteError(QAbstractSocket::SocketTimeoutError,
                      QCoreApplication::translate("QAbstractSocket", "Connection timed out"));
            return failed(socketFailure());
        }
        if (sent && m_socket->state() == QAbstractSocket::ConnectedState) {
            // Once the request is out, wait on the socket itself: it reads
            // as soon as data comes, where the event loop would leave the
            // socket's read notifications off until the next wake-up and
            // throttle a large page to one kernel buffer per wake.
            m_inOwnWait = true;
            m_socket->waitForReadyRead(kStopPollMs);
            m_inOwnWait = false;
        } else {
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    if (m_reader.State() != ReplyState::Complete)
        return failed(m_reader.Failure());
    FetchResult result;
    result.statusCode = m_reader.StatusCode();
    result.location = m_reader.Location();
    result.contentType = m_reader.ContentType();
    result.body = m_reader.TakeBody();
    return result;
}

// One request; FollowRedirects asks for each further one.
FetchResult fetchOnce(const std::string &address, const FetchOptions &options)
{
    const HttpAddress parts = SplitAddress(address);
    Fetcher fetcher(parts, RedactAddress(address) != address, options);
    FetchResult result = fetcher.run();
    result.address = address;
    return result;
}

} // namespace

FetchResult Fetch(const std::string &address, const FetchOptions &options)
{
    return FollowRedirects(address, options, fetchOnce);
}

} // namespace ardvane
