// The page of an HTML-mode scan: fetched from a loopback server or read from
// a file, whole and byte for byte, with a scratch file only when one is named.

#include "core/base/exceptions.h"
#include "core/base/fileio.h"
#include "scan/htmlscan.h"
#include "tests/support/testserver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ardvane {
namespace {

using namespace std::string_literals;

class HtmlPageTest : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const
    {
        return (std::filesystem::path(m_folder.path().toStdString()) / name).string();
    }

    HtmlPageRequest addressRequest(const std::string &address)
    {
        HtmlPageRequest request;
        request.page = address;
        request.fetch.waitMs = 20000;
        return request;
    }

    QTemporaryDir m_folder;
};

TEST_F(HtmlPageTest, AFetchedBodyIsKeptByteForByteOnlyWhenAsked)
{
    const std::string body = "<a href=x>\nline\r\nnul\0end"s;
    TestServer server({{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body}});
    HtmlPageRequest request = addressRequest(server.url("/p"));
    const HtmlPage page = LoadHtmlPage(request);
    ASSERT_TRUE(page.outcome.PageCame());
    EXPECT_EQ(page.Bytes(), body);
    EXPECT_EQ(page.outcome.statusCode, 200);
    EXPECT_EQ(page.outcome.contentType, "text/html");
    EXPECT_EQ(page.outcome.address, server.url("/p"));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path().toStdString()));

    request.scratchPath = path("kept.html");
    const HtmlPage kept = LoadHtmlPage(request);
    EXPECT_EQ(kept.Bytes(), body);
    EXPECT_EQ(ReadWholeFile(request.scratchPath), body);
}

TEST_F(HtmlPageTest, AFailedFetchIsInTheOutcomeAndWritesNothing)
{
    std::uint16_t closedPort;
    {
        TestServer gone({{""}});
        closedPort = gone.port();
    }
    HtmlPageRequest request = addressRequest("http://127.0.0.1:" + std::to_string(closedPort));
    request.scratchPath = path("kept.html");
    const HtmlPage page = LoadHtmlPage(request);
    EXPECT_FALSE(page.outcome.PageCame());
    EXPECT_EQ(page.Bytes(), "");
    EXPECT_FALSE(std::filesystem::exists(request.scratchPath));
}

TEST_F(HtmlPageTest, AFileIsReadWholeOrItsFailureNamed)
{
    const std::string bytes = "<a href=a>\0<a href=b>"s;
    WriteNewFile(path("page.html"), bytes);
    HtmlPageRequest request;
    request.source = ScanSource::File;
    request.page = path("page.html");
    EXPECT_EQ(LoadHtmlPage(request).Bytes(), bytes);

    const struct
    {
        std::string page;
        std::string message;
    } rows[] = {
        {path("missing.html"),
         "Cannot open file \"" + path("missing.html") + "\". No such file or directory"},
        {m_folder.path().toStdString(),
         "Cannot open file \"" + m_folder.path().toStdString() + "\". Is a directory"},
    };
    for (const auto &row : rows) {
        request.page = row.page;
        try {
            LoadHtmlPage(request);
            ADD_FAILURE() << row.page << " was read";
        } catch (const EFOpenError &error) {
            EXPECT_EQ(error.Message(), row.message);
        }
    }
}

} // namespace
} // namespace ardvane
