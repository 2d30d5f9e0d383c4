#pragma once
// A page server that is never the slow part of a measurement: it sends one
// file from the page cache with sendfile, so that a client reading from it
// runs at the speed of the loopback and of its own reading.
//
// It listens on 127.0.0.1 at a port the system picks and serves every
// request on its own thread, one connection at a time: whatever the request
// asks for, the reply is "HTTP/1.0 200 OK" with the file's Content-Length and
// the file, and the connection is closed after it. A server made with
// BodyEnd::Close leaves the Content-Length out, as HTTP/1.0 allows: the body
// then ends where the server closes the connection, so a client cannot know
// the size beforehand and has to read until the end.

#include <atomic>
#include <string>
#include <thread>

namespace ardvane::bench {

class PageServer
{
public:
    // How a reply tells where its body ends.
    enum class BodyEnd {
        ContentLength, // a Content-Length header with the file's size
        Close,         // no length: the closed connection ends the body
    };

    // Serves the file at `path`, which must exist and not change while the
    // server runs. Throws std::runtime_error when it cannot listen.
    explicit PageServer(const std::string &path, BodyEnd end = BodyEnd::ContentLength);
    // Stops listening and waits for the thread.
    ~PageServer();
    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;

    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string &path) const;
    int port() const { return m_port; }
    // The replies sent in full so far.
    int served() const { return m_served.load(); }

private:
    void serve();
    void answer(int connection);

    std::string m_path;
    BodyEnd m_end;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_served{0};
    std::thread m_thread;
};

} // namespace ardvane::bench
