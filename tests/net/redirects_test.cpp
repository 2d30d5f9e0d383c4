// Following redirections: the chain's rules against a table of made-up
// servers (every address each step asks for, every report, every way the
// chain ends), then real chains over loopback sockets, where the requests
// each server received show what went on the wire.

#include "qt/net/fetchpage.h"
#include "qt/net/redirects.h"
#include "tests/net/printfailure.h"
#include "tests/support/testserver.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ardvane {
namespace {

template <class Row> std::string rowName(const ::testing::TestParamInfo<Row> &row)
{
    return row.param.name;
}

// What a made-up server answers at one address.
struct Answer
{
    int status = 200;
    std::optional<std::string> location{};
    std::string body{};
};

// Addresses as the step is asked for them, each with its answer; an address
// that is not here fails as HostNotFound.
using Web = std::map<std::string, Answer>;

struct ChainRow
{
    const char *name;
    std::string address;
    Web web;
    // What the fetch is given and what it should ask for, in order.
    int follow = 10;
    std::vector<std::string> requested;
    // How it ends.
    FetchError failure{};
    int status = 200;
    std::string body{};
    // What onRedirect is told: "from -> to", one per redirection followed.
    std::vector<std::string> told{};
};

void PrintTo(const ChainRow &row, std::ostream *out)
{
    *out << row.name;
}

class Chains : public ::testing::TestWithParam<ChainRow>
{
};

TEST_P(Chains, RequestsReportsAndResult)
{
    const ChainRow &row = GetParam();
    std::vector<std::string> requested;
    const FetchStep step = [&](const std::string &address, const FetchOptions &) {
        requested.push_back(address);
        FetchResult result;
        const auto found = row.web.find(address);
        if (found == row.web.end()) {
            result.failure.kind = FetchFailure::HostNotFound;
            return result;
        }
        result.statusCode = found->second.status;
        result.location = found->second.location;
        result.body = found->second.body;
        return result;
    };
    std::vector<std::string> told;
    FetchOptions options;
    options.followRedirects = row.follow;
    options.onRedirect = [&](const std::string &from, const std::string &to) {
        told.push_back(from + " -> " + to);
    };

    const FetchResult result = FollowRedirects(row.address, options, step);

    EXPECT_EQ(requested, row.requested);
    EXPECT_EQ(told, row.told);
    EXPECT_EQ(result.failure, row.failure);
    EXPECT_EQ(result.statusCode, row.status);
    EXPECT_EQ(result.body, row.body);
    // The result names the address its reply came from: the last one asked.
    ASSERT_FALSE(requested.empty());
    EXPECT_EQ(result.address, requested.back());
}

Answer moved(int status, const std::string &location)
{
    return Answer{.status = status, .location = location, .body = "<a href=\"old\">"};
}

Answer page(const std::string &body)
{
    return Answer{.body = body};
}

FetchError loopTo(const std::string &address)
{
    return FetchError{.kind = FetchFailure::RedirectLoop, .target = address};
}

FetchError notHttp(const std::string &location)
{
    return FetchError{.kind = FetchFailure::RedirectNotHttp, .target = location};
}

// The chain's course: which replies are followed and how each Location is
// resolved.
INSTANTIATE_TEST_SUITE_P(
    Following, Chains,
    ::testing::Values(
        ChainRow{.name = "ChainOfTwo",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(301, "http://b.test/one")},
                         {"http://b.test/one", moved(302, "http://c.test/two")},
                         {"http://c.test/two", page("end")}},
                 .requested = {"http://a.test/", "http://b.test/one", "http://c.test/two"},
                 .body = "end",
                 .told = {"http://a.test/ -> http://b.test/one",
                          "http://b.test/one -> http://c.test/two"}},
        ChainRow{.name = "SeeOtherFollowed",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(303, "http://b.test/")},
                         {"http://b.test/", page("b")}},
                 .requested = {"http://a.test/", "http://b.test/"},
                 .body = "b",
                 .told = {"http://a.test/ -> http://b.test/"}},
        ChainRow{.name = "TemporaryFollowed",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(307, "http://b.test/")},
                         {"http://b.test/", page("b")}},
                 .requested = {"http://a.test/", "http://b.test/"},
                 .body = "b",
                 .told = {"http://a.test/ -> http://b.test/"}},
        ChainRow{.name = "PermanentFollowed",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(308, "http://b.test/")},
                         {"http://b.test/", page("b")}},
                 .requested = {"http://a.test/", "http://b.test/"},
                 .body = "b",
                 .told = {"http://a.test/ -> http://b.test/"}},
        // Other statuses are results even with a Location, as is a 3xx
        // without one: their bodies are the page.
        ChainRow{.name = "MultipleChoicesNotFollowed",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(300, "http://b.test/")}},
                 .requested = {"http://a.test/"},
                 .status = 300,
                 .body = "<a href=\"old\">"},
        ChainRow{.name = "NotModifiedNotFollowed",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(304, "http://b.test/")}},
                 .requested = {"http://a.test/"},
                 .status = 304,
                 .body = "<a href=\"old\">"},
        ChainRow{.name = "CreatedWithLocationNotFollowed",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(201, "http://b.test/")}},
                 .requested = {"http://a.test/"},
                 .status = 201,
                 .body = "<a href=\"old\">"},
        ChainRow{.name = "MovedWithoutLocationIsThePage",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", Answer{.status = 301, .body = "gone"}}},
                 .requested = {"http://a.test/"},
                 .status = 301,
                 .body = "gone"},
        ChainRow{.name = "RelativeLocations",
                 .address = "http://a.test/dir/page?q=1",
                 .web = {{"http://a.test/dir/page?q=1", moved(301, "next")},
                         {"http://a.test/dir/next", moved(301, "../up/?x=y#frag")},
                         {"http://a.test/up/?x=y", moved(301, "?z")},
                         {"http://a.test/up/?z", moved(301, "/root")},
                         {"http://a.test/root", moved(301, "//b.test")},
                         {"http://b.test/", page("done")}},
                 .requested = {"http://a.test/dir/page?q=1", "http://a.test/dir/next",
                               "http://a.test/up/?x=y", "http://a.test/up/?z", "http://a.test/root",
                               "http://b.test/"},
                 .body = "done",
                 .told = {"http://a.test/dir/page?q=1 -> http://a.test/dir/next",
                          "http://a.test/dir/next -> http://a.test/up/?x=y",
                          "http://a.test/up/?x=y -> http://a.test/up/?z",
                          "http://a.test/up/?z -> http://a.test/root",
                          "http://a.test/root -> http://b.test/"}},
        // An address typed without a scheme is http; the scheme's default
        // port is left out, another kept; blanks and raw bytes past ASCII in
        // a Location are sent percent-encoded.
        ChainRow{.name = "AddressForms",
                 .address = "a.test:8080/x",
                 .web = {{"a.test:8080/x", moved(302, "HTTPS://B.test:443/a b/\xC3\xBC")},
                         {"https://b.test/a%20b/%C3%BC", moved(302, "http://[::1]:80")},
                         {"http://[::1]/", moved(302, "http://c.test:81")},
                         {"http://c.test:81/", page("c")}},
                 .requested = {"a.test:8080/x", "https://b.test/a%20b/%C3%BC", "http://[::1]/",
                               "http://c.test:81/"},
                 .body = "c",
                 .told = {"a.test:8080/x -> https://b.test/a%20b/%C3%BC",
                          "https://b.test/a%20b/%C3%BC -> http://[::1]/",
                          "http://[::1]/ -> http://c.test:81/"}},
        ChainRow{.name = "FollowingNoneKeepsTheRedirect",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(301, "http://b.test/")}},
                 .follow = 0,
                 .requested = {"http://a.test/"},
                 .status = 301,
                 .body = "<a href=\"old\">"},
        ChainRow{
            .name = "ExactlyTheLimit",
            .address = "http://a.test/",
            .web = {{"http://a.test/", moved(301, "/1")},
                    {"http://a.test/1", moved(301, "/2")},
                    {"http://a.test/2", page("2")}},
            .follow = 2,
            .requested = {"http://a.test/", "http://a.test/1", "http://a.test/2"},
            .body = "2",
            .told = {"http://a.test/ -> http://a.test/1", "http://a.test/1 -> http://a.test/2"}},
        ChainRow{.name = "StepThatFailsEndsTheChain",
                 .address = "http://a.test/",
                 .web = {{"http://a.test/", moved(301, "http://nowhere.test/")}},
                 .requested = {"http://a.test/", "http://nowhere.test/"},
                 .failure = {.kind = FetchFailure::HostNotFound},
                 .status = -1,
                 .told = {"http://a.test/ -> http://nowhere.test/"}}),
    rowName<ChainRow>);

// The chain's own failures: judged before a request is sent, with the
// status of the redirection that was not followed and no body.
INSTANTIATE_TEST_SUITE_P(
    Failing, Chains,
    ::testing::Values(ChainRow{.name = "OneMoreThanAllowed",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(301, "/1")},
                                       {"http://a.test/1", moved(302, "/2")},
                                       {"http://a.test/2", moved(307, "/3")}},
                               .follow = 2,
                               .requested = {"http://a.test/", "http://a.test/1",
                                             "http://a.test/2"},
                               .failure = {.kind = FetchFailure::TooManyRedirects, .limit = 2},
                               .status = 307,
                               .told = {"http://a.test/ -> http://a.test/1",
                                        "http://a.test/1 -> http://a.test/2"}},
                      ChainRow{.name = "LoopBackToTheFirst",
                               .address = "http://a.test/x#top",
                               .web = {{"http://a.test/x#top", moved(301, "http://b.test/")},
                                       {"http://b.test/", moved(302, "http://A.TEST:80/x")}},
                               .requested = {"http://a.test/x#top", "http://b.test/"},
                               .failure = loopTo("http://a.test/x"),
                               .status = 302,
                               .told = {"http://a.test/x#top -> http://b.test/"}},
                      ChainRow{.name = "LoopToItself",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(301, "")}},
                               .requested = {"http://a.test/"},
                               .failure = loopTo("http://a.test/"),
                               .status = 301},
                      // A loop is told as a loop even where the limit would end it too.
                      ChainRow{.name = "LoopAtTheLimit",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(301, "/1")},
                                       {"http://a.test/1", moved(301, "/")}},
                               .follow = 1,
                               .requested = {"http://a.test/", "http://a.test/1"},
                               .failure = loopTo("http://a.test/"),
                               .status = 301,
                               .told = {"http://a.test/ -> http://a.test/1"}},
                      ChainRow{.name = "OtherScheme",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(302, "ftp://b.test/file")}},
                               .requested = {"http://a.test/"},
                               .failure = notHttp("ftp://b.test/file"),
                               .status = 302},
                      ChainRow{.name = "MailAddress",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(302, "mailto:me@a.test")}},
                               .requested = {"http://a.test/"},
                               .failure = notHttp("mailto:me@a.test"),
                               .status = 302},
                      ChainRow{.name = "HttpWithoutHost",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(302, "http:///path")}},
                               .requested = {"http://a.test/"},
                               .failure = notHttp("http:///path"),
                               .status = 302},
                      ChainRow{.name = "NoAddressAtAll",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(302, "http://b.test:99999/")}},
                               .requested = {"http://a.test/"},
                               .failure = notHttp("http://b.test:99999/"),
                               .status = 302}),
    rowName<ChainRow>);

// The first address's user name and password go along only while the chain
// stays on its scheme, host and port; the reports hide the password.
INSTANTIATE_TEST_SUITE_P(
    Credentials, Chains,
    ::testing::Values(ChainRow{.name = "KeptOnTheSameServer",
                               .address = "http://al:pw@a.test/x",
                               .web = {{"http://al:pw@a.test/x", moved(301, "y")},
                                       {"http://al:pw@a.test/y", moved(301, "http://a.test:80/z")},
                                       {"http://al:pw@a.test/z", page("z")}},
                               .requested = {"http://al:pw@a.test/x", "http://al:pw@a.test/y",
                                             "http://al:pw@a.test/z"},
                               .body = "z",
                               .told = {"http://al:****@a.test/x -> http://al:****@a.test/y",
                                        "http://al:****@a.test/y -> http://al:****@a.test/z"}},
                      ChainRow{.name = "DroppedForAnotherHostForGood",
                               .address = "http://al:pw@a.test/",
                               .web = {{"http://al:pw@a.test/", moved(302, "http://b.test/")},
                                       {"http://b.test/", moved(302, "http://a.test/back")},
                                       {"http://a.test/back", page("back")}},
                               .requested = {"http://al:pw@a.test/", "http://b.test/",
                                             "http://a.test/back"},
                               .body = "back",
                               .told = {"http://al:****@a.test/ -> http://b.test/",
                                        "http://b.test/ -> http://a.test/back"}},
                      ChainRow{.name = "DroppedForAnotherPort",
                               .address = "http://al:pw@a.test:8080/",
                               .web = {{"http://al:pw@a.test:8080/", moved(302, "//a.test:8081/")},
                                       {"http://a.test:8081/", page("8081")}},
                               .requested = {"http://al:pw@a.test:8080/", "http://a.test:8081/"},
                               .body = "8081",
                               .told = {"http://al:****@a.test:8080/ -> http://a.test:8081/"}},
                      ChainRow{.name = "DroppedForPlainHttp",
                               .address = "https://al:pw@a.test/",
                               .web = {{"https://al:pw@a.test/", moved(302, "http://a.test/")},
                                       {"http://a.test/", page("plain")}},
                               .requested = {"https://al:pw@a.test/", "http://a.test/"},
                               .body = "plain",
                               .told = {"https://al:****@a.test/ -> http://a.test/"}},
                      // A password given by a Location is the server's, not the user's:
                      // it is not used, and a report does not show it.
                      ChainRow{.name = "LocationsOwnNotUsed",
                               .address = "http://a.test/",
                               .web = {{"http://a.test/", moved(302, "http://eve:pw@b.test/")},
                                       {"http://b.test/", page("b")}},
                               .requested = {"http://a.test/", "http://b.test/"},
                               .body = "b",
                               .told = {"http://a.test/ -> http://b.test/"}},
                      ChainRow{.name = "UserWithoutPassword",
                               .address = "http://al@a.test/",
                               .web = {{"http://al@a.test/", moved(302, "/in")},
                                       {"http://al@a.test/in", page("in")}},
                               .requested = {"http://al@a.test/", "http://al@a.test/in"},
                               .body = "in",
                               .told = {"http://al@a.test/ -> http://al@a.test/in"}}),
    rowName<ChainRow>);

// The body of each redirection followed is gone before the next request is
// sent.
TEST(RedirectBodies, DroppedBeforeTheNextStep)
{
    bool first = true;
    std::vector<std::string> requested;
    const FetchStep step = [&](const std::string &address, const FetchOptions &) {
        requested.push_back(address);
        FetchResult result;
        if (first) {
            first = false;
            result.statusCode = 301;
            result.location = "/next";
            result.body = std::string(1 << 20, 'x');
        } else {
            result.statusCode = 200;
            result.body = "page";
        }
        return result;
    };
    FetchOptions options;
    options.followRedirects = 1;
    const FetchResult result = FollowRedirects("http://a.test/", options, step);
    EXPECT_EQ(result.body, "page");
    EXPECT_EQ(requested, (std::vector<std::string>{"http://a.test/", "http://a.test/next"}));
}

// ---- Real chains over loopback sockets ----

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; Ardvane)\r\n";

FetchOptions following(int count)
{
    FetchOptions options;
    options.waitMs = 20000;
    options.followRedirects = count;
    return options;
}

CannedReply redirectTo(int status, const std::string &location)
{
    return CannedReply{{"HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " + location +
                        "\r\nContent-Length: 13\r\n\r\n<a href=\"x\">\n"}};
}

std::string hostLine(const TestServer &server, const std::string &host = "127.0.0.1")
{
    return "Host: " + host + ":" + std::to_string(server.port()) + "\r\n";
}

// A chain of two through Fetch, for each status followed: each server gets
// the one request meant for it, and the page is the last one's.
TEST(RedirectChain, EachStatusThroughTwoServers)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        TestServer last({{"HTTP/1.0 200 OK\r\n\r\n<a href=\"end\">\n"}});
        TestServer middle(redirectTo(status, last.url("/end?x=1")));
        TestServer first(redirectTo(status, middle.url("/mid")));
        ASSERT_TRUE(last.port() != 0 && middle.port() != 0 && first.port() != 0);

        std::vector<std::string> told;
        FetchOptions options = following(10);
        options.onRedirect = [&](const std::string &from, const std::string &to) {
            told.push_back(from + " -> " + to);
        };
        const FetchResult result = Fetch(first.url("/start"), options);

        ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
        EXPECT_EQ(result.statusCode, 200);
        EXPECT_EQ(result.body, "<a href=\"end\">\n");
        EXPECT_EQ(result.address, last.url("/end?x=1"));
        EXPECT_EQ(told,
                  (std::vector<std::string>{first.url("/start") + " -> " + middle.url("/mid"),
                                            middle.url("/mid") + " -> " + last.url("/end?x=1")}));
        EXPECT_EQ(first.requests(),
                  (std::vector<std::string>{"GET /start HTTP/1.0\r\n" + hostLine(first) +
                                            kAgentLine + "\r\n"}));
        EXPECT_EQ(middle.requests(),
                  (std::vector<std::string>{"GET /mid HTTP/1.0\r\n" + hostLine(middle) +
                                            kAgentLine + "\r\n"}));
        EXPECT_EQ(last.requests(),
                  (std::vector<std::string>{"GET /end?x=1 HTTP/1.0\r\n" + hostLine(last) +
                                            kAgentLine + "\r\n"}));
    }
}

// Without following, a redirection is a page like any other: one request,
// its body and headers as they came.
TEST(RedirectChain, NotFollowedByDefault)
{
    TestServer next({{"HTTP/1.0 200 OK\r\n\r\nnext"}});
    TestServer first(redirectTo(301, next.url()));
    const FetchResult result = Fetch(first.url("/a"), following(0));
    ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(result.statusCode, 301);
    EXPECT_EQ(result.location, next.url());
    EXPECT_EQ(result.body, "<a href=\"x\">\n");
    EXPECT_EQ(result.address, first.url("/a"));
    EXPECT_EQ(first.requests().size(), 1u);
    EXPECT_TRUE(next.requests().empty());
}

// The password typed for one server is not sent to another: the second
// server's request has no Authorization line.
TEST(RedirectChain, PasswordNotSentToAnotherHost)
{
    TestServer other({{"HTTP/1.0 200 OK\r\n\r\nother"}});
    const std::string otherAddress = "http://localhost:" + std::to_string(other.port()) + "/o";
    TestServer first(redirectTo(302, otherAddress));
    const std::string address = "http://al:s3cret@127.0.0.1:" + std::to_string(first.port()) + "/";

    std::vector<std::string> told;
    FetchOptions options = following(5);
    options.onRedirect = [&](const std::string &from, const std::string &to) {
        told.push_back(from + " -> " + to);
    };
    const FetchResult result = Fetch(address, options);

    ASSERT_TRUE(result.ok()) << ::testing::PrintToString(result.failure);
    EXPECT_EQ(result.body, "other");
    EXPECT_EQ(first.requests(), (std::vector<std::string>{"GET / HTTP/1.0\r\n" + hostLine(first) +
                                                          "Authorization: Basic YWw6czNjcmV0\r\n" +
                                                          kAgentLine + "\r\n"}));
    EXPECT_EQ(other.requests(),
              (std::vector<std::string>{"GET /o HTTP/1.0\r\n" + hostLine(other, "localhost") +
                                        kAgentLine + "\r\n"}));
    EXPECT_EQ(told,
              (std::vector<std::string>{"http://al:****@127.0.0.1:" + std::to_string(first.port()) +
                                        "/ -> " + otherAddress}));
}

// A relative Location stays on the server, and the password goes along; a
// server that sends every request to the same place is a loop.
TEST(RedirectChain, RelativeLocationKeepsThePasswordUntilTheLoop)
{
    TestServer server(redirectTo(307, "/again"));
    const std::string address = "http://al:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/";
    const FetchResult result = Fetch(address, following(10));

    EXPECT_EQ(result.failure,
              (FetchError{.kind = FetchFailure::RedirectLoop, .target = server.url("/again")}));
    EXPECT_EQ(result.statusCode, 307);
    EXPECT_EQ(result.body, "");
    const std::string rest =
        hostLine(server) + "Authorization: Basic YWw6czNjcmV0\r\n" + kAgentLine + "\r\n";
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET / HTTP/1.0\r\n" + rest,
                                                           "GET /again HTTP/1.0\r\n" + rest}));
}

TEST(RedirectChain, MoreThanAllowedSendsNoFurtherRequest)
{
    TestServer third({{"HTTP/1.0 200 OK\r\n\r\nthird"}});
    TestServer second(redirectTo(301, third.url()));
    TestServer first(redirectTo(301, second.url()));
    const FetchResult result = Fetch(first.url(), following(1));
    EXPECT_EQ(result.failure, (FetchError{.kind = FetchFailure::TooManyRedirects, .limit = 1}));
    EXPECT_EQ(result.address, second.url());
    EXPECT_EQ(result.location, third.url());
    EXPECT_TRUE(third.requests().empty());
}

} // namespace
} // namespace ardvane
