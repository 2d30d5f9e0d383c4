#pragma once
// A loopback HTTP server for tests: it listens on 127.0.0.1 on a free port,
// records the bytes of every request it receives and answers each connection
// with the same canned reply, plain or over TLS. It serves on its own thread,
// so a test can call a blocking fetch on its own thread meanwhile.

#include "tests/support/tlsidentity.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QTcpSocket;

namespace ardvane {

// What the server does with each connection.
struct CannedReply
{
    // What the server does after sending the reply.
    enum class Then {
        Close, // closes the connection in order
        Hang,  // keeps the connection open, sending nothing, until the server ends
        Reset, // aborts the connection with a reset
    };

    // The reply's bytes, sent in this order; each piece is written out in
    // full before the next one is started.
    std::vector<std::string> pieces;
    Then then = Then::Close;
    // Reads the request up to its empty line before replying. When false the
    // server answers (or closes) as soon as the first request bytes arrive.
    bool readRequest = true;
};

class TestServer
{
public:
    // Starts serving `reply` on 127.0.0.1, over TLS when `tls` is given.
    explicit TestServer(CannedReply reply, std::optional<TlsIdentity> tls = std::nullopt);
    // Stops serving, breaks off every connection and waits for the thread.
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // The port listened on; 0 when the server could not listen.
    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path (or "https://..." for a TLS server).
    std::string url(const std::string &path = "/") const;

    // The bytes of every request received so far, in order.
    std::vector<std::string> requests() const;
    // Waits until `count` requests have been received; false if that takes
    // longer than `timeoutMs`.
    bool waitForRequests(std::size_t count, int timeoutMs = 10000) const;

private:
    void serve();
    void answer(QTcpSocket &socket);
    void record(std::string request);

    CannedReply m_reply;
    std::optional<TlsIdentity> m_tls;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    bool m_listening = false; // the thread has tried to listen (m_port tells how it went)
    std::thread m_thread;
};

} // namespace ardvane
