// Taking an address apart and the request bytes it gives, row by row.

#include "core/http/base64.h"
#include "core/http/httpaddress.h"
#include "core/http/httprequest.h"

#include <gtest/gtest.h>

#include <string>

namespace ardvane {
namespace {

// Test names from the rows' own names.
template <class Row> std::string rowName(const ::testing::TestParamInfo<Row> &row)
{
    return row.param.name;
}

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; Ardvane)\r\n";

struct AddressRow
{
    const char *name;
    std::string address;
    std::string user;
    std::string password;
    std::string host;
    std::string port;
    std::string target;
    std::string request; // the exact bytes sent for this address
};

void PrintTo(const AddressRow &row, std::ostream *out)
{
    *out << row.address;
}

class AddressTable : public ::testing::TestWithParam<AddressRow>
{
};

TEST_P(AddressTable, PartsAndRequestBytes)
{
    const AddressRow &row = GetParam();
    const HttpAddress parts = SplitAddress(row.address);
    EXPECT_EQ(parts.user, row.user);
    EXPECT_EQ(parts.password, row.password);
    EXPECT_EQ(parts.host, row.host);
    EXPECT_EQ(parts.port, row.port);
    EXPECT_EQ(parts.target, row.target);
    EXPECT_EQ(BuildRequest(parts), row.request);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTable,
    ::testing::Values(
        // The address box's default: no host at all.
        AddressRow{"DefaultHttpOnly", "http://", "", "", "localhost", "80", "/",
                   "GET / HTTP/1.0\r\nHost: localhost\r\n" + kAgentLine + "\r\n"},
        AddressRow{"NoSchemeWithPathAndQuery", "example.com/dir/page.php?id=7&x=a b", "", "",
                   "example.com", "80", "/dir/page.php?id=7&x=a b",
                   "GET /dir/page.php?id=7&x=a b HTTP/1.0\r\nHost: example.com\r\n" + kAgentLine +
                       "\r\n"},
        AddressRow{"FragmentIsSent", "http://example.com/a?b=c#part", "", "", "example.com", "80",
                   "/a?b=c#part",
                   "GET /a?b=c#part HTTP/1.0\r\nHost: example.com\r\n" + kAgentLine + "\r\n"},
        AddressRow{"UserPasswordAndPort", "http://alice:s3cret@example.com:8080/x", "alice",
                   "s3cret", "example.com", "8080", "/x",
                   "GET /x HTTP/1.0\r\nHost: example.com:8080\r\n"
                   "Authorization: Basic YWxpY2U6czNjcmV0\r\n" +
                       kAgentLine + "\r\n"},
        AddressRow{"UserWithoutPassword", "http://bob@host/", "bob", "", "host", "80", "/",
                   "GET / HTTP/1.0\r\nHost: host\r\nAuthorization: Basic Ym9iOg==\r\n" +
                       kAgentLine + "\r\n"},
        AddressRow{"PasswordHoldsColons", "http://u:p:q@h/", "u", "p:q", "h", "80", "/",
                   "GET / HTTP/1.0\r\nHost: h\r\nAuthorization: Basic dTpwOnE=\r\n" + kAgentLine +
                       "\r\n"},
        AddressRow{"UserInfoWithoutSlash", "a:@h", "a", "", "h", "80", "/",
                   "GET / HTTP/1.0\r\nHost: h\r\nAuthorization: Basic YTo=\r\n" + kAgentLine +
                       "\r\n"},
        // An "@" after the first "/" belongs to the path.
        AddressRow{"AtInPathIsNoUser", "http://h/p@q", "", "", "h", "80", "/p@q",
                   "GET /p@q HTTP/1.0\r\nHost: h\r\n" + kAgentLine + "\r\n"},
        AddressRow{"Ipv6WithPort", "http://[::1]:8080/p", "", "", "::1", "8080", "/p",
                   "GET /p HTTP/1.0\r\nHost: [::1]:8080\r\n" + kAgentLine + "\r\n"},
        AddressRow{"Ipv6DefaultPort", "http://[fe80::1]/", "", "", "fe80::1", "80", "/",
                   "GET / HTTP/1.0\r\nHost: [fe80::1]\r\n" + kAgentLine + "\r\n"},
        AddressRow{"StarTarget", "http://h/*", "", "", "h", "80", "*",
                   "GET * HTTP/1.0\r\nHost: h\r\n" + kAgentLine + "\r\n"},
        AddressRow{"StarDeeperIsPath", "http://h/*/x", "", "", "h", "80", "/*/x",
                   "GET /*/x HTTP/1.0\r\nHost: h\r\n" + kAgentLine + "\r\n"},
        AddressRow{"HttpsDefaultPort", "https://secure.example/", "", "", "secure.example", "443",
                   "/", "GET / HTTP/1.0\r\nHost: secure.example:443\r\n" + kAgentLine + "\r\n"},
        AddressRow{"SchemeLetterCaseIgnored", "HTTPS://h", "", "", "h", "443", "/",
                   "GET / HTTP/1.0\r\nHost: h:443\r\n" + kAgentLine + "\r\n"},
        AddressRow{"FtpDefaultPort", "ftp://files.example/pub", "", "", "files.example", "21",
                   "/pub", "GET /pub HTTP/1.0\r\nHost: files.example:21\r\n" + kAgentLine + "\r\n"},
        AddressRow{"OtherSchemePort80", "gopher://h/", "", "", "h", "80", "/",
                   "GET / HTTP/1.0\r\nHost: h\r\n" + kAgentLine + "\r\n"},
        AddressRow{"ExplicitPort80NotShown", "http://h:80/", "", "", "h", "80", "/",
                   "GET / HTTP/1.0\r\nHost: h\r\n" + kAgentLine + "\r\n"},
        AddressRow{"EmptyHostWithPort", "http://:8080/", "", "", "localhost", "8080", "/",
                   "GET / HTTP/1.0\r\nHost: localhost:8080\r\n" + kAgentLine + "\r\n"},
        AddressRow{"PathOnly", "/index.html", "", "", "localhost", "80", "/index.html",
                   "GET /index.html HTTP/1.0\r\nHost: localhost\r\n" + kAgentLine + "\r\n"},
        // Found by fuzzing: a line break in the address must not end a
        // request line and start a header line of the typist's choosing.
        AddressRow{"LineBreakInTargetCannotAddAHeader", "http://h/a\r\nCookie: x=1\r\n\r\n", "", "",
                   "h", "80", "/a\r\nCookie: x=1\r\n\r\n",
                   "GET /a%0D%0ACookie: x=1%0D%0A%0D%0A HTTP/1.0\r\nHost: h\r\n" + kAgentLine +
                       "\r\n"},
        AddressRow{"LineBreakInHostCannotAddAHeader", "http://h\nX-Evil:81/", "", "", "h\nX-Evil",
                   "81", "/", "GET / HTTP/1.0\r\nHost: h%0AX-Evil:81\r\n" + kAgentLine + "\r\n"},
        AddressRow{"LineBreakInPortCannotAddAHeader", "http://h:8\r0/", "", "", "h", "8\r0", "/",
                   "GET / HTTP/1.0\r\nHost: h:8%0D0\r\n" + kAgentLine + "\r\n"},
        AddressRow{"LineBreakInUserInfoStaysInsideBase64", "http://a\r\nb:c\nd@h/", "a\r\nb",
                   "c\nd", "h", "80", "/",
                   "GET / HTTP/1.0\r\nHost: h\r\nAuthorization: Basic YQ0KYjpjCmQ=\r\n" +
                       kAgentLine + "\r\n"}),
    rowName<AddressRow>);

TEST(AddressSchemes, HttpsAloneIsSecure)
{
    EXPECT_TRUE(SplitAddress("https://h/").Secure());
    EXPECT_TRUE(SplitAddress("HttpS://h/").Secure());
    EXPECT_FALSE(SplitAddress("http://h/").Secure());
    EXPECT_FALSE(SplitAddress("h/https://x").Secure());
}

struct RedactRow
{
    const char *name;
    std::string address;
    std::string shown;
};

void PrintTo(const RedactRow &row, std::ostream *out)
{
    *out << row.address;
}

class RedactTable : public ::testing::TestWithParam<RedactRow>
{
};

TEST_P(RedactTable, MessagesShowNoSecret)
{
    EXPECT_EQ(RedactAddress(GetParam().address), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RedactTable,
    ::testing::Values(
        RedactRow{"Password", "http://alice:s3cret@example.com:8080/x",
                  "http://alice:****@example.com:8080/x"},
        RedactRow{"PasswordWithoutScheme", "alice:s3cret@example.com", "alice:****@example.com"},
        RedactRow{"PasswordHoldsColons", "http://u:p:q@h/", "http://u:****@h/"},
        // A "/" in the password ends the host part there: nothing is sent
        // as a password, but the typist's secret still stands in the text.
        RedactRow{"PasswordHoldsSlash", "http://al:s3/cr3t@127.0.0.1:1/",
                  "http://al:****@127.0.0.1:1/"},
        // The first "@" ends the password: the rest of it is sent as part
        // of the host name.
        RedactRow{"PasswordHoldsAt", "http://al:s3@cr3t@127.0.0.1:1/",
                  "http://al:****@127.0.0.1:1/"},
        RedactRow{"PasswordHoldsSlashAndAt", "http://al:a/b@c/d@h/p", "http://al:****@h/p"},
        RedactRow{"UpperCaseScheme", "HTTPS://al:x/y@h", "HTTPS://al:****@h"},
        // Hiding more than the password is the price of never hiding less.
        RedactRow{"AtInPathHidesFromThePort", "http://h:8080/a@b", "http://h:****@b"},
        RedactRow{"ColonAndAtInPath", "http://h/a:b@c", "http://h/a:****@c"},
        // Nothing that could be secret: unchanged.
        RedactRow{"UserWithoutPassword", "http://bob@host/", "http://bob@host/"},
        RedactRow{"EmptyPassword", "http://u:@h/", "http://u:@h/"},
        RedactRow{"PortWithoutAt", "http://h:8080/a:b", "http://h:8080/a:b"},
        RedactRow{"ColonAfterTheLastAt", "http://u@h:81/", "http://u@h:81/"},
        RedactRow{"DefaultAddress", "http://", "http://"}),
    rowName<RedactRow>);

TEST(Base64Encode, StandardVectors)
{
    // RFC 4648, section 10, and bytes above 0x7F.
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64Encode("fooba"), "Zm9vYmE=");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("\xff\xfe\xfd"), "//79");
    EXPECT_EQ(Base64Encode(std::string("\0\0", 2)), "AAA=");
}

} // namespace
} // namespace ardvane
