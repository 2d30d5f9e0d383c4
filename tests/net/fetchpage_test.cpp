// Real fetches over loopback sockets against the test server: the request
// bytes on the wire, the page lines, and every way a fetch fails.

#include "core/base/stringlist.h"
#include "qt/net/fetchpage.h"
#include "tests/net/printfailure.h"
#include "tests/support/testserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ardvane {
namespace {

// Test names from the rows' own names.
template <class Row> std::string rowName(const ::testing::TestParamInfo<Row> &row)
{
    return row.param.name;
}

using namespace std::string_literals;

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; Ardvane)\r\n";

// Short enough that a test that goes wrong ends soon, long enough that a
// loaded machine never reaches it in a test that goes right.
constexpr int kTestWaitMs = 20000;

FetchOptions testOptions()
{
    FetchOptions options;
    options.waitMs = kTestWaitMs;
    return options;
}

// The body's lines as the scan takes them (TStringList::SetText).
std::vector<std::string> linesOf(const std::string &body)
{
    TStringList lines;
    lines.SetText(body);
    return lines.Lines();
}

std::string port(const TestServer &server)
{
    return std::to_string(server.port());
}

CannedReply okReply(const std::string &body)
{
    return CannedReply{
        {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body}};
}

TEST(FetchRequest, BytesOnTheWire)
{
    TestServer server(okReply("hi"));
    ASSERT_NE(server.port(), 0);
    struct Row
    {
        std::string address;
        std::string request;
    };
    const std::vector<Row> rows = {
        {"http://127.0.0.1:" + port(server) + "/dir/page?x=1&y=2#frag",
         "GET /dir/page?x=1&y=2#frag HTTP/1.0\r\nHost: 127.0.0.1:" + port(server) + "\r\n" +
             kAgentLine + "\r\n"},
        {"127.0.0.1:" + port(server),
         "GET / HTTP/1.0\r\nHost: 127.0.0.1:" + port(server) + "\r\n" + kAgentLine + "\r\n"},
        {"http://alice:s3cret@127.0.0.1:" + port(server) + "/*",
         "GET * HTTP/1.0\r\nHost: 127.0.0.1:" + port(server) +
             "\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n" + kAgentLine + "\r\n"},
        // Any scheme but https is spoken as plain HTTP.
        {"ftp://127.0.0.1:" + port(server) + "/pub",
         "GET /pub HTTP/1.0\r\nHost: 127.0.0.1:" + port(server) + "\r\n" + kAgentLine + "\r\n"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].address);
        const FetchResult result = Fetch(rows[i].address, testOptions());
        EXPECT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
        EXPECT_EQ(result.body, "hi");
        ASSERT_TRUE(server.waitForRequests(i + 1));
        EXPECT_EQ(server.requests().at(i), rows[i].request);
    }
}

struct PageRow
{
    const char *name;
    CannedReply reply;
    std::vector<std::string> lines;
};

void PrintTo(const PageRow &row, std::ostream *out)
{
    *out << row.name;
}

class FetchPages : public ::testing::TestWithParam<PageRow>
{
};

TEST_P(FetchPages, BodyBecomesLines)
{
    TestServer server(GetParam().reply);
    ASSERT_NE(server.port(), 0);
    const FetchResult result = Fetch(server.url("/page"), testOptions());
    ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(linesOf(result.body), GetParam().lines);
    // Redirections are not followed: one request only.
    EXPECT_EQ(server.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FetchPages,
    ::testing::Values(
        PageRow{"NotFoundPageTaken",
                {{"HTTP/1.0 404 Not Found\r\nContent-Length: 22\r\n\r\n<a href=\"/x\">gone</a>\n"}},
                {"<a href=\"/x\">gone</a>"}},
        PageRow{"RedirectPageTakenNotFollowed",
                {{"HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1:1/\r\n\r\n<a href=\"y\">"}},
                {"<a href=\"y\">"}},
        PageRow{"LfOnlyPage",
                {{"HTTP/1.0 200 OK\r\n\r\none\ntwo\n\nfour"}},
                {"one", "two", "", "four"}},
        PageRow{"NulEndsThePage", {{"HTTP/1.0 200 OK\r\n\r\nab\ncd\0ef\ngh"s}}, {"ab", "cd"}},
        PageRow{"NoStatusLine", {{"<html>\n<a href=\"z\">\n"}}, {"<html>", "<a href=\"z\">"}},
        PageRow{"ChunkedInPieces",
                {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab\r\n",
                  "\r\n3\r\ncd\n\r\n0\r\n\r\n"}},
                {"ab", "cd"}},
        // A server that keeps the connection open after a complete body.
        PageRow{"LengthEndsTheReplyWithoutClose",
                {{"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc"}, CannedReply::Then::Hang},
                {"abc"}},
        // A reset ends a body that runs until the connection closes.
        PageRow{"ResetEndsUntilCloseBody",
                {{"HTTP/1.0 200 OK\r\n\r\nline\n"}, CannedReply::Then::Reset},
                {"line"}},
        PageRow{"EmptyBody", {{"HTTP/1.0 204 No Content\r\n\r\n"}}, {}}),
    rowName<PageRow>);

// A body sink gets the same bytes, piece by piece, and the result holds none.
TEST_P(FetchPages, ABodySinkGetsTheSameBytes)
{
    TestServer server(GetParam().reply);
    ASSERT_NE(server.port(), 0);
    FetchOptions options = testOptions();
    std::string sunk;
    options.onBody = [&sunk](std::string_view bytes) { sunk += bytes; };
    const FetchResult result = Fetch(server.url("/page"), options);
    ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(linesOf(sunk), GetParam().lines);
}

// Only the page at the end of a followed chain reaches the sink: the body of
// a redirection that is followed is dropped, as a collected one is.
TEST(FetchBodySink, OnlyThePageAtTheChainsEndArrives)
{
    TestServer last({{"HTTP/1.0 200 OK\r\n\r\nfinal page"}});
    TestServer first(
        {{"HTTP/1.0 302 Found\r\nLocation: " + last.url("/end") + "\r\n\r\nmoved here"}});
    const struct
    {
        int followRedirects;
        std::string page;
    } rows[] = {{0, "moved here"}, {1, "final page"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.followRedirects);
        FetchOptions options = testOptions();
        options.followRedirects = row.followRedirects;
        std::string sunk;
        options.onBody = [&sunk](std::string_view bytes) { sunk += bytes; };
        const FetchResult result = Fetch(first.url(), options);
        ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
        EXPECT_EQ(sunk, row.page);
    }
}

struct FailureRow
{
    const char *name;
    CannedReply reply;
    FetchError failure;
    int waitMs = kTestWaitMs;
};

void PrintTo(const FailureRow &row, std::ostream *out)
{
    *out << row.name;
}

class FetchFailures : public ::testing::TestWithParam<FailureRow>
{
};

TEST_P(FetchFailures, FailureGivenWithoutBody)
{
    TestServer server(GetParam().reply);
    ASSERT_NE(server.port(), 0);
    FetchOptions options;
    options.waitMs = GetParam().waitMs;
    const FetchResult result = Fetch(server.url(), options);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure, GetParam().failure);
    EXPECT_EQ(result.body, "");
}

FetchError closedIn(ReplyPart part, std::int64_t received = 0, std::int64_t expected = 0)
{
    return FetchError{.kind = FetchFailure::ClosedEarly,
                      .closedIn = part,
                      .received = received,
                      .expected = expected};
}

const FetchError kTimedOutAfter300Ms{.kind = FetchFailure::TimedOut, .waitMs = 300};

INSTANTIATE_TEST_SUITE_P(
    Replies, FetchFailures,
    ::testing::Values(
        FailureRow{"SilentServerTimesOut", {{}, CannedReply::Then::Hang}, kTimedOutAfter300Ms, 300},
        FailureRow{"StalledBodyTimesOut",
                   {{"HTTP/1.0 200 OK\r\n\r\npart"}, CannedReply::Then::Hang},
                   kTimedOutAfter300Ms,
                   300},
        FailureRow{"ClosedWithoutReply", {{}}, closedIn(ReplyPart::Nothing)},
        FailureRow{"HeadEndsEarly", {{"HTTP/1.0 200 OK\r\nContent-"}}, closedIn(ReplyPart::Head)},
        FailureRow{"ShortBody",
                   {{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"}},
                   closedIn(ReplyPart::Body, 3, 10)},
        FailureRow{"ResetInsideFixedBody",
                   {{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, CannedReply::Then::Reset},
                   closedIn(ReplyPart::Body, 3, 10)}),
    rowName<FailureRow>);

TEST(FetchFailure, ConnectionRefused)
{
    std::string address;
    {
        TestServer gone({});
        address = gone.url();
    } // nothing listens on that port any more
    const FetchResult result = Fetch(address, testOptions());
    EXPECT_EQ(result.failure,
              (FetchError{.kind = FetchFailure::Refused, .systemText = "Connection refused"}));
    EXPECT_EQ(result.body, "");
}

TEST(FetchFailure, PortThatIsNoNumber)
{
    for (const std::string port : {"http", "65536", "0", "00000", "-80", "+80", " 80",
                                   "0000000000000065536", "99999999999999999999"}) {
        const FetchResult result = Fetch("http://127.0.0.1:" + port + "/", testOptions());
        EXPECT_EQ(result.failure, (FetchError{.kind = FetchFailure::InvalidAddress, .port = port}));
    }
}

// A port is judged by its value: leading zeros make no port invalid,
// however many there are.
TEST(FetchRequest, PortWithLeadingZeros)
{
    TestServer server(okReply("zeros"));
    ASSERT_NE(server.port(), 0);
    const std::vector<std::string> ports = {"0" + port(server), "0000000" + port(server)};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i]);
        const FetchResult result = Fetch("http://127.0.0.1:" + ports[i] + "/z", testOptions());
        EXPECT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
        EXPECT_EQ(result.body, "zeros");
        ASSERT_TRUE(server.waitForRequests(i + 1));
        // The Host line carries the port as typed.
        EXPECT_EQ(server.requests().at(i),
                  "GET /z HTTP/1.0\r\nHost: 127.0.0.1:" + ports[i] + "\r\n" + kAgentLine + "\r\n");
    }
}

// A "/" in a password ends the host part there, and the password's first
// part becomes the port: the failure must not give it on.
TEST(FetchFailure, PortCutFromAPasswordIsNotRepeated)
{
    for (const char *address : {"http://al:s3/cr3t@127.0.0.1:1/", "al:x9/y@127.0.0.1:1/"}) {
        const FetchResult result = Fetch(address, testOptions());
        EXPECT_EQ(result.failure, FetchError{.kind = FetchFailure::InvalidAddress}) << address;
    }
}

// A loopback port where a connection never comes about: its listening
// socket's queue holds one connection that is never accepted, and with the
// queue full the system drops every further connection request unanswered,
// as a host that never answers does.
class UnansweredPort
{
public:
    UnansweredPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto *generic = reinterpret_cast<sockaddr *>(&address);
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 || m_queued < 0 || ::bind(m_listener, generic, length) != 0 ||
            ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, generic, &length) != 0 ||
            ::connect(m_queued, generic, length) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~UnansweredPort()
    {
        for (const int descriptor : {m_queued, m_listener}) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }
    UnansweredPort(const UnansweredPort &) = delete;
    UnansweredPort &operator=(const UnansweredPort &) = delete;

    // 0 when the port could not be set up; error() says why.
    std::uint16_t port() const { return m_port; }
    const std::string &error() const { return m_error; }

private:
    int m_listener = -1;
    int m_queued = -1;
    std::uint16_t m_port = 0;
    std::string m_error;
};

// A host that never answers: the failure says what happened, in the socket
// layer's own words, not as an unknown failure. The socket layer gives up by
// itself after about a minute; the fetch's own connect limit stands in for it
// here.
TEST(FetchFailure, HostThatNeverAnswersTimesOut)
{
    UnansweredPort unanswered;
    ASSERT_NE(unanswered.port(), 0) << unanswered.error();
    FetchOptions options = testOptions();
    options.connectWaitMs = 300;
    const FetchResult result =
        Fetch("http://127.0.0.1:" + std::to_string(unanswered.port()) + "/", options);
    EXPECT_EQ(result.failure,
              (FetchError{.kind = FetchFailure::TimedOut, .systemText = "Connection timed out"}));
    EXPECT_EQ(result.body, "");
}

// The wait limit alone would keep this fetch for 90 s; the stop request must
// end it at once.
TEST(FetchStop, StopBreaksOffAHungFetch)
{
    TestServer server({{}, CannedReply::Then::Hang});
    ASSERT_NE(server.port(), 0);
    std::stop_source stopSource;
    std::thread stopper([&] {
        server.waitForRequests(1);
        stopSource.request_stop();
    });
    FetchOptions options;
    options.stop = stopSource.get_token();
    const FetchResult result = Fetch(server.url(), options);
    stopper.join();
    EXPECT_EQ(result.failure, FetchError{.kind = FetchFailure::Stopped});
}

// A body that runs until the server closes, from a server that never closes
// but keeps sending: the body limit ends the fetch, not the wait.
TEST(FetchLimits, NeverClosingBodyIsEndedByTheBodyLimit)
{
    TestServer server(
        {{"HTTP/1.0 200 OK\r\n\r\n", std::string(4096, 'x')}, CannedReply::Then::Hang});
    FetchOptions options;
    options.limits.maxBodyBytes = 1000;
    const FetchResult result = Fetch(server.url(), options);
    EXPECT_EQ(result.failure, (FetchError{.kind = FetchFailure::PageTooLong, .limit = 1000}));
    EXPECT_EQ(result.body, "");
}

TEST(FetchStop, StopRequestedBeforehandSendsNothing)
{
    TestServer server(okReply("x"));
    std::stop_source stopSource;
    stopSource.request_stop();
    FetchOptions options = testOptions();
    options.stop = stopSource.get_token();
    const FetchResult result = Fetch(server.url(), options);
    EXPECT_EQ(result.failure, FetchError{.kind = FetchFailure::Stopped});
    EXPECT_TRUE(server.requests().empty());
}

// The scan calls the fetch on a worker thread that runs no event loop.
TEST(FetchThread, WorksOnAThreadWithoutEventLoop)
{
    TestServer server(okReply("<a href=\"w\">"));
    FetchResult result;
    std::thread worker([&] { result = Fetch(server.url(), testOptions()); });
    worker.join();
    EXPECT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(result.body, "<a href=\"w\">");
    EXPECT_EQ(result.statusCode, 200);
}

// A host name is looked up while the worker waits; "localhost" may name ::1
// first, where nothing listens, and the next address is tried then.
TEST(FetchThread, HostNameLookedUpOnAWorkerThread)
{
    TestServer server(okReply("named"));
    FetchResult result;
    std::thread worker(
        [&] { result = Fetch("http://localhost:" + port(server) + "/n", testOptions()); });
    worker.join();
    EXPECT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(result.body, "named");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().front(),
              "GET /n HTTP/1.0\r\nHost: localhost:" + port(server) + "\r\n" + kAgentLine + "\r\n");
}

// A server identity whose certificate expired long ago, issued by a
// throwaway authority (returned in *authority) that the fetch may trust.
// "openssl req -x509 -days" cannot date a certificate in the past; "openssl
// ca" can, given a minimal configuration of its own.
std::optional<TlsIdentity> makeExpiredIdentity(QSslCertificate *authority, std::string *error)
{
    QTemporaryDir dir;
    const auto run = [&](const QStringList &arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.start(QStringLiteral("openssl"), arguments);
        const bool ok = openssl.waitForFinished(60000) &&
                        openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
        if (!ok)
            *error = "openssl " + arguments.first().toStdString() +
                     " failed: " + openssl.readAllStandardError().toStdString();
        return ok;
    };
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!dir.isValid() ||
        !write("ca.cnf", "[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\n"
                         "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                         "policy = anything\ncopy_extensions = copy\nunique_subject = no\n"
                         "[anything]\ncommonName = supplied\n") ||
        !write("index.txt", "") || !write("serial", "01\n") ||
        !run(QStringList{"req", "-x509"} + ecKey +
             QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                         "/CN=Ardvane test authority"}) ||
        !run(QStringList{"req", "-new"} + ecKey +
             QStringList{"-keyout", "key.pem", "-out", "request.pem", "-subj", "/CN=127.0.0.1",
                         "-addext", "subjectAltName=IP:127.0.0.1"}) ||
        !run({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
              "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-in", "request.pem",
              "-out", "certificate.pem"})) {
        if (error->empty())
            *error = "no temporary folder for openssl";
        return std::nullopt;
    }
    const auto authorities = QSslCertificate::fromPath(dir.filePath("ca.pem"));
    const auto certificates = QSslCertificate::fromPath(dir.filePath("certificate.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    if (authorities.isEmpty() || certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *error = "openssl wrote no certificate";
        return std::nullopt;
    }
    *authority = authorities.front();
    return TlsIdentity{certificates.front(), QSslKey(keyFile.readAll(), QSsl::Ec)};
}

// https against a local TLS server whose throwaway certificate is made now.
class FetchTls : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QSslSocket::supportsSsl())
            return;
        std::string error;
        s_identity = MakeTlsIdentity("127.0.0.1", "IP:127.0.0.1,DNS:localhost", 2, &error);
        s_otherHost = MakeTlsIdentity("other.example", "DNS:other.example", 2, &error);
        s_error = error;
    }
    static void TearDownTestSuite()
    {
        s_identity.reset();
        s_otherHost.reset();
    }
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "Qt has no TLS backend here";
        if (!s_identity || !s_otherHost)
            GTEST_SKIP() << "no throwaway certificate: " << s_error;
    }

    static FetchOptions trusting(const TlsIdentity &identity)
    {
        FetchOptions options = testOptions();
        options.caCertificates = {identity.certificate};
        return options;
    }

    static inline std::optional<TlsIdentity> s_identity;
    static inline std::optional<TlsIdentity> s_otherHost;
    static inline std::string s_error;
};

TEST_F(FetchTls, TrustedCertificateGivesThePage)
{
    TestServer server(okReply("<a href=\"secure\">\n"), *s_identity);
    ASSERT_NE(server.port(), 0);
    const FetchResult result = Fetch(server.url("/p"), trusting(*s_identity));
    ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(result.body, "<a href=\"secure\">\n");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().front(),
              "GET /p HTTP/1.0\r\nHost: 127.0.0.1:" + port(server) + "\r\n" + kAgentLine + "\r\n");
}

TEST_F(FetchTls, UntrustedCertificateFailsBeforeAnythingIsSent)
{
    TestServer server(okReply("secret"), *s_identity);
    const FetchResult result = Fetch(server.url(), testOptions());
    EXPECT_EQ(result.failure.kind, FetchFailure::Tls);
    EXPECT_NE(result.failure.systemText.find("certificate"), std::string::npos)
        << result.failure.systemText;
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchTls, CertificateForAnotherHostFails)
{
    TestServer server(okReply("secret"), *s_otherHost);
    const FetchResult result = Fetch(server.url(), trusting(*s_otherHost));
    EXPECT_EQ(result.failure.kind, FetchFailure::Tls);
    EXPECT_NE(result.failure.systemText.find("host name"), std::string::npos)
        << result.failure.systemText;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchTls, ExpiredCertificateFailsBeforeAnythingIsSent)
{
    QSslCertificate authority;
    std::string error;
    const std::optional<TlsIdentity> expired = makeExpiredIdentity(&authority, &error);
    ASSERT_TRUE(expired) << error;
    ASSERT_LT(expired->certificate.expiryDate(), QDateTime::currentDateTimeUtc());
    TestServer server(okReply("secret"), *expired);
    FetchOptions options = testOptions();
    options.caCertificates = {authority};
    const FetchResult result = Fetch(server.url(), options);
    EXPECT_EQ(result.failure.kind, FetchFailure::Tls);
    EXPECT_NE(result.failure.systemText.find("expired"), std::string::npos)
        << result.failure.systemText;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchTls, ServerThatStopsMidHandshake)
{
    // A plain server that closes as soon as the client's first bytes arrive.
    CannedReply closeAtOnce;
    closeAtOnce.readRequest = false;
    TestServer server(closeAtOnce);
    const FetchResult result =
        Fetch("https://127.0.0.1:" + port(server) + "/", trusting(*s_identity));
    EXPECT_EQ(result.failure.kind, FetchFailure::Network);
    EXPECT_FALSE(result.failure.systemText.empty());
}

TEST_F(FetchTls, StopBreaksOffAHungSecureFetch)
{
    TestServer server({{}, CannedReply::Then::Hang}, *s_identity);
    std::stop_source stopSource;
    std::thread stopper([&] {
        server.waitForRequests(1);
        stopSource.request_stop();
    });
    FetchOptions options = trusting(*s_identity);
    options.waitMs = kReplyWaitMs;
    options.stop = stopSource.get_token();
    const FetchResult result = Fetch(server.url(), options);
    stopper.join();
    EXPECT_EQ(result.failure, FetchError{.kind = FetchFailure::Stopped});
}

// A redirection from plain http to https is verified as any https fetch: to
// a server whose certificate verifies, the page comes; to one whose does not
// (named for another host), the fetch fails before anything is sent there.
TEST_F(FetchTls, RedirectionToHttpsIsVerified)
{
    TestServer good(okReply("<a href=\"secure\">\n"), *s_identity);
    TestServer bad(okReply("secret"), *s_otherHost);
    const struct
    {
        TestServer *server;
        const TlsIdentity *trusted;
        bool verifies;
    } rows[] = {{&good, &*s_identity, true}, {&bad, &*s_otherHost, false}};
    for (const auto &[server, trusted, verifies] : rows) {
        SCOPED_TRACE(server->url());
        TestServer plain({{"HTTP/1.0 301 Moved\r\nLocation: " + server->url("/p") + "\r\n\r\n"}});
        FetchOptions options = trusting(*trusted);
        options.followRedirects = 1;
        const FetchResult result = Fetch(plain.url(), options);
        EXPECT_EQ(result.address, server->url("/p"));
        if (verifies) {
            ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
            EXPECT_EQ(result.body, "<a href=\"secure\">\n");
            EXPECT_EQ(server->requests().size(), 1u);
        } else {
            EXPECT_EQ(result.failure.kind, FetchFailure::Tls);
            EXPECT_EQ(result.body, "");
            EXPECT_TRUE(server->requests().empty());
        }
    }
}

} // namespace
} // namespace ardvane
