/*
 * Answers HTTP requests on loopback from one background thread, with the same file for each. The
 * constructor binds and listens before it starts the thread, so a URL works as soon as
 * construction returns. serve() then accepts connections in turn, and answer() reads a request,
 * sends header and body and counts the reply. The destructor ends that loop through the stop flag
 * and the listening socket, then joins.
 */
#include "bench/support/pageserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ardvane::bench {

namespace {

// A request is read only up to its blank line; one larger than this is not
// a client of ours.
constexpr std::size_t kMaxRequest = 64 * 1024;

// send may take fewer bytes than offered, so the loop moves past what was taken. MSG_NOSIGNAL
// turns a vanished client into an error return, where SIGPIPE would by default end the process.
bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

PageServer::PageServer(const std::string &path, BodyEnd end) : m_path(path), m_end(end)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error(std::string("page server cannot listen: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // Started last, because the thread reads m_listener at once.
    m_thread = std::thread([this] { serve(); });
}

PageServer::~PageServer()
{
    // Set before the shutdown, so that a thread woken from accept finds it at the loop's test.
    m_stopping = true;
    // Wakes the thread from accept.
    ::shutdown(m_listener, SHUT_RDWR);
    // The socket is closed only after the join; closed earlier, its number could be reused while
    // the thread still accepts on it.
    m_thread.join();
    ::close(m_listener);
}

std::string PageServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void PageServer::serve()
{
    while (!m_stopping) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        answer(connection);
        ::close(connection);
    }
}

void PageServer::answer(int connection)
{
    // A client that neither asks nor closes does not hold the server up.
    const timeval patience{10, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is a client that closed early, and a negative value includes the receive timeout;
        // neither gets a reply.
        if (n <= 0)
            return;
        request.append(buffer, std::size_t(n));
    }
    const int file = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    if (file < 0 || ::fstat(file, &info) != 0) {
        if (file >= 0)
            ::close(file);
        return;
    }
    std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
    if (m_end == BodyEnd::ContentLength)
        head += "Content-Length: " + std::to_string(info.st_size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    bool complete = sendAll(connection, head.data(), head.size());
    off_t offset = 0;
    while (complete && offset < info.st_size) {
        // sendfile advances offset itself, so a short transfer goes round again with the
        // remainder.
        const ssize_t n = ::sendfile(connection, file, &offset, std::size_t(info.st_size - offset));
        if (n < 0 && errno == EINTR)
            continue;
        complete = n > 0;
    }
    ::close(file);
    if (complete) {
        // Counted before the end of the stream is signalled, so a client that has read to that end
        // finds its reply in served().
        ++m_served;
        // The client reads to the end before it closes; a lingering close
        // makes sure it sees every byte.
        ::shutdown(connection, SHUT_WR);
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
    }
}

} // namespace ardvane::bench
