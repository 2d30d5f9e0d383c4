// The reply reader as a pure function of bytes. Every row is fed whole, one
// byte at a time and cut in two at every offset; all ways must give the same
// outcome, both once every byte is in and after the connection's end.

#include "core/http/replyreader.h"
#include "tests/net/printfailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ardvane {
namespace {

// Test names from the rows' own names.
template <class Row> std::string rowName(const ::testing::TestParamInfo<Row> &row)
{
    // gtest accepts only letters, digits and underscores in a parameterised test's name and needs
    // the names within one instantiation to differ, so a row's `name` must keep to both:
    // "CrLfHead" works, "CR-LF head" would not.
    return row.param.name;
}

using namespace std::string_literals;

// Stands for "this row does not check the status". It must differ from each status the rows
// expect, and -1 is taken: rows use it for a reply that gives no status code. readInPieces copies
// this value into the outcome in place of the reader's code, so both sides of the comparison hold
// -2 and agree.
constexpr int kAnyStatus = -2;

// All that one reading is judged by. It is built twice by position, from a row in
// expectSameWhateverTheSplit and from the reader in readInPieces, so a change of member order must
// be made in both. The first two members share a type, and swapping them would compile without a
// word.
struct Outcome
{
    ReplyState afterBytes; // once every byte is in, before the end is told
    // The state that Finish() returns. A reply still Reading after its last byte has to settle
    // here: a body that runs until the close goes Reading -> Complete, one cut short of its length
    // goes Reading -> Failed. A reply that was already Complete or Failed is expected to keep that
    // state.
    ReplyState final;
    // Empty whenever the reply failed, even if body bytes had come in. "Content-Length: 10"
    // followed by "abc" and a close is expected to give "" here, with the 3 received bytes
    // mentioned only in the failure.
    std::string body;
    FetchError failure;
    int status;
    // No value and an empty string are different results: no value means that the header was
    // absent or that the row does not look at it, "" means that the header was there with nothing
    // after its colon but blanks.
    std::optional<std::string> location{};
    std::optional<std::string> contentType{};

    // Compares member by member, so a new member takes part in the comparison at once, though
    // PrintTo below has to be extended by hand to show it. The `!=` used in the split loop is
    // derived from this operator by the language.
    bool operator==(const Outcome &) const = default;
};

const char *stateName(ReplyState state)
{
    // There is no default branch, so a compiler that checks switches over enums can warn when
    // ReplyState gains a value that has no name here.
    switch (state) {
    case ReplyState::Reading:
        return "Reading";
    case ReplyState::Complete:
        return "Complete";
    case ReplyState::Failed:
        return "Failed";
    }
    // Reached only by a value outside the three enumerators; it also gives every path through the
    // function a return value.
    return "?";
}

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// Outcome. The strings go through PrintToString because bodies here hold NULs and bare line ends:
// it writes them as escapes, where a plain `<<` would make "a\r\nb" and "a\nb" hard to tell apart
// in a failure.
void PrintTo(const Outcome &outcome, std::ostream *out)
{
    *out << "{" << stateName(outcome.afterBytes) << " -> " << stateName(outcome.final) << ", "
         << ::testing::PrintToString(outcome.body) << ", "
         << ::testing::PrintToString(outcome.failure) << ", status " << outcome.status
         << ", Location " << ::testing::PrintToString(outcome.location) << ", Content-Type "
         << ::testing::PrintToString(outcome.contentType) << "}";
}

// One reply with the outcome it must give. Rows are written with designated initialisers, which
// C++ demands in declaration order, so moving a member breaks the rows that name it. What a row
// leaves out takes the defaults, which describe a body that runs until the connection closes:
// {name, reply, body} alone means Reading after the last byte, then Complete.
struct ReplyRow
{
    const char *name;
    std::string reply;
    // How the connection ends, passed on to Finish(). It matters only while the reply is
    // unfinished: a close can complete a body that has no stated length, a time-out fails that
    // same body.
    ReplyEnd end = ReplyEnd::Closed;
    // Rows whose reply marks its own end, by a length, a last chunk or a status without body, set
    // Complete here. Rows that go past a limit set Failed, which requires Feed() itself to notice
    // the excess and not leave it to Finish().
    ReplyState afterBytes = ReplyState::Reading;
    ReplyState final = ReplyState::Complete;
    std::string body{};   // the body once the reply is complete
    FetchError failure{}; // why a failed reply failed
    // Left at the default, the status is not compared. -1 is a real expectation: the reader found
    // no usable code.
    int status = kAnyStatus;
    // Empty braces take the default limits of ReplyLimits; the SmallLimits rows replace them with
    // tiny ones.
    ReplyLimits limits = {};
    // The Location and Content-Type the reader keeps; looked at only when
    // `headers` is set.
    bool headers = false;
    // Set this and `contentType` only together with `headers`. Without that flag readInPieces
    // leaves its own two values unset, and a row that names one would then fail against an outcome
    // that never holds it.
    std::optional<std::string> location{};
    std::optional<std::string> contentType{};
};

// Without this overload gtest would describe a row by the raw bytes of the object. The name is
// enough, since the reply itself may be thousands of bytes long.
void PrintTo(const ReplyRow &row, std::ostream *out)
{
    *out << row.name;
}

// How the body is received.
enum class Receive {
    Collected, // in the reader, for Body()
    BySink,    // piece by piece through a body sink
};

// Feeds `reply` cut at `cuts` (ascending offsets), then tells the end. With a
// body sink the outcome's body is what the sink received, once the reply is
// complete.
Outcome readInPieces(const ReplyRow &row, const std::vector<std::size_t> &cuts,
                     Receive receive = Receive::Collected)
{
    // Declared before the reader because the sink captures it by reference: locals are destroyed
    // in reverse order, so the string outlives the reader that writes to it.
    std::string sunk;
    // Both arms of the conditional must have one type, hence the explicit BodySink around the
    // lambda. An empty BodySink() selects the other way of working, in which the reader collects
    // the body itself.
    ReplyReader reader(row.limits,
                       receive == Receive::BySink ? BodySink([&sunk](std::string_view bytes) {
                           // Checked inside the sink, because an empty piece would leave `sunk`
                           // unchanged and could not be noticed afterwards. Feeding an empty piece
                           // to the reader is allowed, handing one on is not.
                           EXPECT_FALSE(bytes.empty()) << "an empty piece handed over";
                           sunk += bytes;
                       })
                                                  : BodySink());
    // Start of the part not yet fed. With cuts {3, 7} and a reply of 10 bytes the pieces are
    // [0,3), [3,7) and, after the loop, [7,10); with no cuts the loop is skipped and the whole
    // reply goes in at once.
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // The cuts have to ascend: `cut - from` is unsigned, so a smaller cut after a larger one
        // would wrap to a huge count and feed the entire rest. A cut at 0 gives an empty piece,
        // which the reader must take without changing the outcome. The state returned here is
        // dropped, as only the one after the last byte is compared.
        reader.Feed(std::string_view(row.reply).substr(from, cut - from));
        from = cut;
    }
    // Made even when nothing is left, so that a state is returned for a cut at the very end and
    // for an empty reply. `from` may equal the size, where substr gives an empty view; beyond the
    // size it would throw.
    const ReplyState afterBytes = reader.Feed(std::string_view(row.reply).substr(from));
    // Called in every case, also when the reply is already Complete or Failed. That way each row
    // also checks that the end of the connection does not overturn a result already reached.
    const ReplyState final = reader.Finish(row.end);
    // The body is read as it stands, even after a failure, so a collecting reader that still
    // showed a partial body would fail the comparison.
    Outcome outcome{afterBytes, final, reader.Body(), reader.Failure(),
                    row.status == kAnyStatus ? kAnyStatus : reader.StatusCode()};
    if (receive == Receive::BySink) {
        EXPECT_EQ(reader.Body(), "") << "a body given to the sink is also kept";
        // This holds for failed replies as well: the count must match what really went to the
        // sink, up to the point of failure.
        EXPECT_EQ(reader.BodyBytes(), static_cast<std::int64_t>(sunk.size()));
        // A reply that turns out too long may have passed some of its body on before it fails, but
        // never more than the limit. With a limit of 10 and 11 body bytes, the sink may hold at
        // most 10.
        EXPECT_LE(static_cast<std::int64_t>(sunk.size()), row.limits.maxBodyBytes);
        // Pieces already sunk cannot be called back when the reply fails later. They are left out
        // of the outcome then, so that both ways of receiving compare equal to the row's empty
        // body.
        if (final == ReplyState::Complete)
            outcome.body = sunk;
    } else if (final == ReplyState::Complete) {
        // Compared only for a complete reply: after a failure Body() is expected to be empty
        // although body bytes may have arrived, so the two need not agree.
        EXPECT_EQ(reader.BodyBytes(), static_cast<std::int64_t>(reader.Body().size()));
    }
    // Otherwise both values stay unset, as they are in a row that does not set them. A reply such
    // as "RedirectBodyTaken" can thus carry a Location without its row having to name it.
    if (row.headers) {
        outcome.location = reader.Location();
        outcome.contentType = reader.ContentType();
    }
    return outcome;
}

// Runs a row through each way of feeding and receiving it. `maxSplits` sets how closely the single
// cuts lie and must not be 0, since it divides the reply's size. It is a rough measure, not a cap:
// the division rounds down, so a reply of 127 bytes with 64 splits has a step of 1 and is cut at
// all 128 offsets.
void expectSameWhateverTheSplit(const ReplyRow &row, std::size_t maxSplits)
{
    // Taken from the row alone, in the member order of Outcome. No reading serves as the reference
    // for the others, so a mistake made the same way in all of them still shows.
    const Outcome expected{row.afterBytes, row.final,    row.body,       row.failure,
                           row.status,     row.location, row.contentType};
    for (const Receive receive : {Receive::Collected, Receive::BySink}) {
        // Names the way of receiving in each failure below, as the expectations are the same for
        // both rounds.
        SCOPED_TRACE(receive == Receive::BySink ? "body to a sink" : "body collected");
        EXPECT_EQ(readInPieces(row, {}, receive), expected) << "fed whole";

        // The cuts between neighbouring bytes, 1 to size - 1. A reply of 3 bytes gives {1, 2} and
        // so three pieces of one byte, the last of them fed after the loop in readInPieces.
        // Replies of 0 or 1 byte give no cuts and are simply fed whole once more.
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < row.reply.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(readInPieces(row, everyByte, receive), expected) << "fed byte by byte";

        // Every offset for small replies; evenly spread offsets for big ones.
        const std::size_t step = std::max<std::size_t>(1, row.reply.size() / maxSplits);
        // Starts at 0 and may reach the size itself, so an empty first piece and, where the step
        // allows, an empty last piece are tried too. With a step above 1 the last offset can be
        // passed over, because the cuts are multiples of the step.
        for (std::size_t cut = 0; cut <= row.reply.size(); cut += step) {
            const Outcome got = readInPieces(row, {cut}, receive);
            EXPECT_EQ(got, expected) << "cut at " << cut;
            if (got != expected)
                break; // one failing offset tells enough
        }
    }
}

// Holds no state: it only ties the single test below to the tables of ReplyRow. A row added to any
// of them is run in all the ways of feeding with no further code.
class ReplyTable : public ::testing::TestWithParam<ReplyRow>
{
};

TEST_P(ReplyTable, SameOutcomeWhateverTheSplit)
{
    // Far above the size of the table replies. The step stays 1 for replies shorter than 200000
    // bytes, so each table row is cut at every one of its offsets.
    expectSameWhateverTheSplit(GetParam(), 100000);
}

// Status line only, 17 bytes, without the empty line that ends a head; rows add their headers and
// that line themselves. It must stay above `kChunked`, which is built from it: within one file
// such constants are initialised in order of definition.
const std::string kOk = "HTTP/1.0 200 OK\r\n";
// Ends with the head's empty line, so whatever a row appends is already chunk framing. Rows that
// need a second header start from `kOk` instead.
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
// 26 letters, which is 1A in hexadecimal (1 * 16 + 10). The rows for hex lengths and hex chunk
// sizes rely on that count.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";

constexpr ReplyState Reading = ReplyState::Reading;
constexpr ReplyState Complete = ReplyState::Complete;
constexpr ReplyState Failed = ReplyState::Failed;

// The byte counts are given only where a stated length was missed: "abc" after "Content-Length:
// 10" is closedIn(Body, 3, 10). Rows for a close within a chunk, a size line or the head leave
// both at 0, so no counts are expected from the reader there.
FetchError closedIn(ReplyPart part, std::int64_t received = 0, std::int64_t expected = 0)
{
    return FetchError{.kind = FetchFailure::ClosedEarly,
                      .closedIn = part,
                      .received = received,
                      .expected = expected};
}

// The failure names the limit that was passed, not how much arrived: 11 bytes against a limit of
// 10 report 10. The result therefore does not depend on how far beyond the limit a piece reached.
FetchError atLimit(FetchFailure kind, std::int64_t limit)
{
    return FetchError{.kind = kind, .limit = limit};
}

// A time-out told by the caller: the reader does not know the wait.
const FetchError kTimedOut{.kind = FetchFailure::TimedOut};

// CR LF, LF CR, a lone CR and a lone LF each count as one line end, paired from the left. In
// "MixedLineEnds" the bytes LF CR CR LF after "Y: b" are thus two: the end of that line, then the
// empty line. A reader that gets a CR or LF as the last byte of a piece cannot yet know whether a
// partner follows, and has to carry that question into the next Feed(). The closing rows separate
// a connection that sent nothing from one that sent at least some bytes of a head.
INSTANTIATE_TEST_SUITE_P(
    HeadLines, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "CrLfHead",
                 .reply = kOk + "Content-Length: 5\r\n\r\nhello",
                 .afterBytes = Complete,
                 .body = "hello",
                 .status = 200},
        ReplyRow{.name = "LfHead",
                 .reply = "HTTP/1.0 200 OK\nContent-Length: 5\n\nhello",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "LfCrHead",
                 .reply = "HTTP/1.0 200 OK\n\rContent-Length: 5\n\r\n\rhello",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "CrHead",
                 .reply = "HTTP/1.0 200 OK\rContent-Length: 5\r\rhello",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "MixedLineEnds",
                 .reply = "HTTP/1.0 200 OK\r\nX: a\nContent-Length: 5\rY: b\n\r\r\nhello",
                 .afterBytes = Complete,
                 .body = "hello"},
        // LF LF is two line ends: the second one is the empty line.
        ReplyRow{.name = "LfLfEndsTheHead",
                 .reply = "HTTP/1.0 200 OK\n\nContent-Length: 5\n\nhello",
                 .body = "Content-Length: 5\n\nhello"},
        ReplyRow{.name = "CrCrEndsTheHead", .reply = "HTTP/1.0 200 OK\r\rbody", .body = "body"},
        // The CR after the empty line's LF completes that line end.
        ReplyRow{.name = "LfCrPairTakesTheBodysFirstCr",
                 .reply = "HTTP/1.0 200 OK\n\n\rab",
                 .body = "ab"},
        ReplyRow{.name = "CrLfHeadKeepsBodysLeadingLf",
                 .reply = kOk + "Content-Length: 3\r\n\r\n\nab",
                 .afterBytes = Complete,
                 .body = "\nab"},
        ReplyRow{.name = "EmptyLinesBeforeStatusSkipped",
                 .reply = "\r\n\n\r\rHTTP/1.0 200 OK\r\n\r\nbody",
                 .body = "body",
                 .status = 200},
        ReplyRow{.name = "StatusLetterCaseIgnored",
                 .reply = "http/1.1 200 OK\r\n\r\nbody",
                 .body = "body",
                 .status = 200},
        ReplyRow{.name = "NulInHeadLine",
                 .reply = kOk + "X-Odd: a\0b\r\n"s + "Content-Length: 2\r\n\r\nhi",
                 .afterBytes = Complete,
                 .body = "hi"},
        ReplyRow{.name = "StatusLineOnlyThenClose",
                 .reply = kOk,
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Head)},
        ReplyRow{.name = "HeaderCutByClose",
                 .reply = kOk + "Content-Le",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Head)},
        ReplyRow{.name = "StatusLineCutByClose",
                 .reply = "HTTP/1.",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Head)},
        ReplyRow{.name = "NothingAtAll",
                 .reply = "",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Nothing)},
        ReplyRow{.name = "OnlyEmptyLines",
                 .reply = "\r\n\r\n\n",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Head)},
        ReplyRow{.name = "HeadTimesOut",
                 .reply = kOk + "Server: x\r\n",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut}),
    rowName<ReplyRow>);

// A reply that does not begin with "HTTP/", in any letter case, is a page from its first line on.
// "HTTPS 200" parts from it at the fifth letter, and "HTT" is too short to be one, while "HTTP/1."
// in the table above already counts as an unfinished head. Empty lines in front are dropped. The
// first line gets its CR LF even when the close comes before any line end, so "HTT" becomes
// "HTT\r\n". With no length known, only the close completes such a page.
INSTANTIATE_TEST_SUITE_P(
    NoStatusLine, ReplyTable,
    ::testing::Values(
        // The first line is given CR LF; the rest is taken as it comes.
        ReplyRow{.name = "PageWithoutHead",
                 .reply = "<html>\n<a href=\"x\">\n</html>",
                 .body = "<html>\r\n<a href=\"x\">\n</html>",
                 .status = -1},
        ReplyRow{.name = "ShortFirstLine", .reply = "ab\ncd", .body = "ab\r\ncd"},
        ReplyRow{.name = "FirstLineEndsLfCr", .reply = "abcdefg\n\rxyz", .body = "abcdefg\r\nxyz"},
        ReplyRow{.name = "FirstLineEndsCr", .reply = "abcdefg\rxyz", .body = "abcdefg\r\nxyz"},
        ReplyRow{.name = "EmptyLinesThenPage", .reply = "\r\n\r\n<p>\r\n", .body = "<p>\r\n"},
        ReplyRow{.name = "BeginningOfStatusOnly", .reply = "HTT", .body = "HTT\r\n"},
        ReplyRow{.name = "FirstLineCutByClose", .reply = "<html>", .body = "<html>\r\n"},
        ReplyRow{
            .name = "AlmostStatus", .reply = "HTTPS 200\r\n\r\nx", .body = "HTTPS 200\r\n\r\nx"},
        ReplyRow{.name = "TimesOut",
                 .reply = "<html>\n",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut}),
    rowName<ReplyRow>);

// A value is decimal, or hexadecimal after "$" or "0x", and counts only if it fits a signed 32-bit
// integer. A negative one means an empty body. What is no number leaves the choice as it was:
// after "3" then "x" the length is still 3, while "x" alone leaves the body running until the
// close. Among several numbers the last decides. Bytes beyond the length are dropped, so "$1A"
// takes 26 of the 28 bytes sent.
INSTANTIATE_TEST_SUITE_P(
    ContentLength, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "DecimalRestIgnored",
                 .reply = kOk + "Content-Length: 3\r\n\r\nabcdef",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "HexDollar",
                 .reply = kOk + "Content-Length: $1A\r\n\r\n" + kAlphabet + "!!",
                 .afterBytes = Complete,
                 .body = kAlphabet},
        ReplyRow{.name = "Hex0x",
                 .reply = kOk + "Content-Length: 0x1a\r\n\r\n" + kAlphabet + "!!",
                 .afterBytes = Complete,
                 .body = kAlphabet},
        ReplyRow{.name = "NameLetterCaseIgnored",
                 .reply = kOk + "content-LENGTH:   5  \r\n\r\nhelloworld",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "NoIntegerMeansUntilClose",
                 .reply = kOk + "Content-Length: abc\r\n\r\nhello",
                 .body = "hello"},
        // The value is the text after the line's first blank.
        ReplyRow{.name = "NoBlankMeansNoValue",
                 .reply = kOk + "Content-Length:5\r\n\r\nhelloworld",
                 .body = "helloworld"},
        ReplyRow{.name = "NegativeIsEmpty",
                 .reply = kOk + "Content-Length: -5\r\n\r\nabc",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "ZeroIsEmpty",
                 .reply = kOk + "Content-Length: 0\r\n\r\nabc",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "TwiceLastDecides",
                 .reply = kOk + "Content-Length: 10\r\nContent-Length: 3\r\n\r\nabcdefghij",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "NoIntegerLaterChoosesNothing",
                 .reply = kOk + "Content-Length: 3\r\nContent-Length: x\r\n\r\nabcdef",
                 .afterBytes = Complete,
                 .body = "abc"},
        // 2^32 + 3 must not wrap to 3: it is no number.
        ReplyRow{.name = "Beyond32BitsIsNoNumber",
                 .reply = kOk + "Content-Length: 4294967299\r\n\r\nabcdef",
                 .body = "abcdef"},
        ReplyRow{.name = "LargestNumberIsALength",
                 .reply = kOk + "Content-Length: 2147483647\r\n\r\nabc",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Body, 3, 2147483647)},
        ReplyRow{.name = "OnePastLargestIsNoNumber",
                 .reply = kOk + "Content-Length: 2147483648\r\n\r\nabc",
                 .body = "abc"},
        ReplyRow{.name = "ShortBodyThenClose",
                 .reply = kOk + "Content-Length: 10\r\n\r\nabc",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Body, 3, 10)},
        ReplyRow{.name = "ShortBodyTimesOut",
                 .reply = kOk + "Content-Length: 10\r\n\r\nabc",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut},
        ReplyRow{.name = "NulInBodyKept",
                 .reply = kOk + "Content-Length: 5\r\n\r\nab\0cd"s,
                 .afterBytes = Complete,
                 .body = "ab\0cd"s},
        ReplyRow{.name = "ConnectionCloseHeaderChangesNothing",
                 .reply = kOk + "Connection: close\r\n\r\nabc",
                 .body = "abc"}),
    rowName<ReplyRow>);

// A size is hexadecimal text without prefix, ended by a blank or ";": "1a ignored" means 26. Zero
// and text that is no number both end the body, and the reply is Complete, not Failed. The line
// end after a chunk's data is skipped like any empty line, so extra ones do no harm. Data is taken
// by count alone: the 4 bytes of "a\r\nb" include a line end. If length and chunked headers both
// appear, the later one decides. A close after a bare "0" still completes the body, but a close
// where a size line is due fails.
INSTANTIATE_TEST_SUITE_P(
    Chunked, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "TwoChunks",
                 .reply = kChunked + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                 .afterBytes = Complete,
                 .body = "hello world"},
        ReplyRow{.name = "ExtensionsAndJunkAfterBlank",
                 .reply = kChunked + "5;name=val\r\nhello\r\n1a ignored\r\n" + kAlphabet +
                          "\r\n0;last\r\n\r\n",
                 .afterBytes = Complete,
                 .body = "hello" + kAlphabet},
        // Trailer lines are never read: the body ends at the "0" line.
        ReplyRow{.name = "TrailersNotRead",
                 .reply = kChunked + "3\r\nabc\r\n0\r\nX-Trailer: yes\r\n\r\n",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "IllegalSizeEndsBody",
                 .reply = kChunked + "5\r\nhello\r\nILLEGAL\r\nmore",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "SizeBeyond32BitsIsNoNumber",
                 .reply = kChunked + "2\r\nab\r\n100000005\r\nhello\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "ab"},
        ReplyRow{.name = "LargestSizeIsASize",
                 .reply = kChunked + "7FFFFFFF\r\nabc",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Chunk)},
        ReplyRow{.name = "OnePastLargestSizeIsNoNumber",
                 .reply = kChunked + "80000000\r\nabc",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "NegativeSizeIsNoNumber",
                 .reply = kChunked + "-5\r\nhello",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "ChunkCutByClose",
                 .reply = kChunked + "5\r\nhel",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Chunk)},
        ReplyRow{.name = "MissingLastChunk",
                 .reply = kChunked + "5\r\nhello\r\n",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::ChunkSize)},
        ReplyRow{.name = "LastChunkLineCutByClose",
                 .reply = kChunked + "5\r\nhello\r\n0",
                 .body = "hello"},
        ReplyRow{.name = "ChunkedTimesOut",
                 .reply = kChunked + "5\r\nhello\r\n",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut},
        ReplyRow{.name = "ValueLetterCaseIgnored",
                 .reply = kOk + "transfer-encoding: gzip, Chunked\r\n\r\n2\r\nok\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "ok"},
        ReplyRow{.name = "OtherEncodingIsUntilClose",
                 .reply = kOk + "Transfer-Encoding: gzip\r\n\r\n2\r\nok\r\n0\r\n",
                 .body = "2\r\nok\r\n0\r\n"},
        ReplyRow{.name = "LengthAfterChunkedDecides",
                 .reply = kOk + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabcdef",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "ChunkedAfterLengthDecides",
                 .reply = kOk + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "4\r\nabcd\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "abcd"},
        ReplyRow{.name = "LfOnlyFraming",
                 .reply = kChunked + "5\nhello\n0\n",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "LfCrFraming",
                 .reply = kChunked + "5\n\rhello\n\r0\n\r",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "EmptyLinesBetweenChunksSkipped",
                 .reply = kChunked + "\r\n\r\n5\r\nhello\r\n\r\n\n2\r\n!!\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "hello!!"},
        ReplyRow{.name = "LeadingBlankMeansNoNumber",
                 .reply = kChunked + " 5\r\nhello\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "LeadingTabTrimmed",
                 .reply = kChunked + "\t5\r\nhello\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "hello"},
        ReplyRow{.name = "DataHoldsLineEnds",
                 .reply = kChunked + "4\r\na\r\nb\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "a\r\nb"},
        ReplyRow{.name = "OverlongSizeTextIsNoNumber",
                 .reply = kChunked + std::string(2000, '0') + "5\r\nhello\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "LeadingZerosWithinLimit",
                 .reply = kChunked + std::string(100, '0') + "5\r\nhello\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "hello"}),
    rowName<ReplyRow>);

// 204 and 304 end the reply at the head's empty line, whatever length or bytes follow: the 204 row
// states 5 bytes and sends them, and still has no body. Other codes, errors and redirects
// included, have their body read as usual. A status line without a code gives -1 and does not stop
// the reading. The last row is the counterpart of the until-close rows: the same kind of body
// fails when the wait ends by time-out.
INSTANTIATE_TEST_SUITE_P(
    StatusCodes, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "NoContentHasNoBody",
                 .reply = "HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\nhello",
                 .afterBytes = Complete,
                 .body = "",
                 .status = 204},
        ReplyRow{.name = "NotModifiedHasNoBody",
                 .reply = "HTTP/1.1 304 Not Modified\r\n\r\nhello",
                 .afterBytes = Complete,
                 .body = "",
                 .status = 304},
        ReplyRow{.name = "NoContentWithoutReasonText",
                 .reply = "HTTP/1.0 204\r\n\r\nxyz",
                 .afterBytes = Complete,
                 .body = "",
                 .status = 204},
        ReplyRow{.name = "ErrorPageBodyTaken",
                 .reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
                 .afterBytes = Complete,
                 .body = "not found",
                 .status = 404},
        ReplyRow{.name = "RedirectBodyTaken",
                 .reply = "HTTP/1.0 301 Moved\r\nLocation: http://elsewhere/\r\n\r\n<a href=\"x\">",
                 .body = "<a href=\"x\">",
                 .status = 301},
        ReplyRow{.name = "NoCodeInStatusLine",
                 .reply = "HTTP/1.0\r\n\r\nbody",
                 .body = "body",
                 .status = -1},
        ReplyRow{.name = "UntilCloseTimesOut",
                 .reply = kOk + "\r\nabc",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut}),
    rowName<ReplyRow>);

// The Location and Content-Type a scan reports when it finds nothing: the
// first header of each name, in any letter case, blanks around the value
// removed; other headers that merely contain the name are not taken.
INSTANTIATE_TEST_SUITE_P(
    HeadValues, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "AnyCaseBlanksRemoved",
                 .reply = "HTTP/1.0 301 Moved\r\nlOCATION:\t /next?a=b c \r\n"
                          "CONTENT-type:text/html; charset=utf-8  \r\n\r\n<p>",
                 .body = "<p>",
                 .headers = true,
                 .location = "/next?a=b c",
                 .contentType = "text/html; charset=utf-8"},
        ReplyRow{.name = "FirstOfTwoWins",
                 .reply = kOk + "Content-Type: application/pdf\r\nLocation: http://a/\r\n"
                                "Location: http://b/\r\nContent-Type: text/html\r\n\r\n",
                 .headers = true,
                 .location = "http://a/",
                 .contentType = "application/pdf"},
        ReplyRow{.name = "EmptyValueIsKept",
                 .reply = "HTTP/1.0 302 Found\r\nLocation:   \r\nContent-Type:\r\n\r\n",
                 .headers = true,
                 .location = "",
                 .contentType = ""},
        ReplyRow{.name = "LookalikeHeadersNotTaken",
                 .reply = kOk + "Content-Location: /other\r\nX-Content-Type: text/html\r\n"
                                "Locations: /x\r\n\r\nLocation: /in-body\r\n",
                 .body = "Location: /in-body\r\n",
                 .headers = true},
        ReplyRow{.name = "PageWithoutHeadHasNone",
                 .reply = "Location: /x\r\nContent-Type: text/html\r\n\r\n",
                 .body = "Location: /x\r\nContent-Type: text/html\r\n\r\n",
                 .headers = true},
        ReplyRow{.name = "KeptWhenTheBodyFails",
                 .reply = "HTTP/1.0 302 Found\r\nLocation: /next\r\n"
                          "Content-Type: text/plain\r\nContent-Length: 10\r\n\r\nabc",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Body, 3, 10),
                 .headers = true,
                 .location = "/next",
                 .contentType = "text/plain"}),
    rowName<ReplyRow>);

// Hostile replies beyond the rules' own examples: values that look like
// numbers but are none, line ends that meet at a read boundary, bytes where
// no server should put them.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "LengthWithPlusSign",
                 .reply = kOk + "Content-Length: +3\r\n\r\nabcdef",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "LengthWithoutValue",
                 .reply = kOk + "Content-Length: \r\n\r\nabc",
                 .body = "abc"},
        ReplyRow{.name = "LengthWithTrailingLetters",
                 .reply = kOk + "Content-Length: 3abc\r\n\r\nabcdef",
                 .body = "abcdef"},
        ReplyRow{.name = "LengthAfterTabOnly",
                 .reply = kOk + "Content-Length:\t3\r\n\r\nabcdef",
                 .body = "abcdef"},
        ReplyRow{.name = "HexLengthBeyond32BitsIsNoNumber",
                 .reply = kOk + "Content-Length: 0x100000003\r\n\r\nabcdef",
                 .body = "abcdef"},
        // All bits set is -1 only to a reader that wraps; it is no 32-bit value.
        ReplyRow{.name = "HexLengthAllBitsIsNoNumber",
                 .reply = kOk + "Content-Length: $FFFFFFFF\r\n\r\nabcdef",
                 .body = "abcdef"},
        ReplyRow{.name = "NegativeLengthThenLength",
                 .reply = kOk + "Content-Length: -1\r\nContent-Length: 2\r\n\r\nabc",
                 .afterBytes = Complete,
                 .body = "ab"},
        // Control bytes at either end of the value are trimmed, NUL too.
        ReplyRow{.name = "NulAfterLengthTrimmed",
                 .reply = kOk + "Content-Length: 3\0\r\n\r\nabcdef"s,
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "NulInsideLengthIsNoNumber",
                 .reply = kOk + "Content-Length: 3\0"
                                "9\r\n\r\nabcdef"s,
                 .body = "abcdef"},
        ReplyRow{.name = "LengthOfOneThenClose",
                 .reply = kOk + "Content-Length: 1\r\n\r\n",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Body, 0, 1)},
        ReplyRow{.name = "NulInStatusLine",
                 .reply = "HTTP/1.0 2\0"
                          "00 OK\r\n\r\nbody"s,
                 .body = "body",
                 .status = -1},
        ReplyRow{.name = "StatusCodeTooLongIsNone",
                 .reply = "HTTP/1.0 99999999999 OK\r\n\r\nbody",
                 .body = "body",
                 .status = -1},
        ReplyRow{.name = "NulBeforeStatusMakesItPage",
                 .reply = "\0HTTP/1.0 200 OK\r\n\r\nx"s,
                 .body = "\0HTTP/1.0 200 OK\r\n\r\nx"s,
                 .status = -1},
        ReplyRow{.name = "StatusPrefixOnlyThenClose",
                 .reply = "HTTP/",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Head)},
        // CR CR LF: the second CR is an empty line of its own and ends the
        // head; the LF completes it.
        ReplyRow{.name = "CrCrLfEndsTheHead", .reply = kOk + "X: a\r\r\nbody", .body = "body"},
        // LF CR LF: LF CR is one line end, the LF after it the empty line.
        ReplyRow{.name = "LfCrLfEndsTheHead", .reply = kOk + "X: a\n\r\nbody", .body = "body"},
        ReplyRow{.name = "ManyHeaderLines",
                 .reply = kOk +
                          [] {
                              // Built by a lambda called on the spot, because an initialiser has
                              // no room for a loop. The 400 lines come to 3890 bytes, far below
                              // the head limit in force, so the row tests the number of lines and
                              // not the head's size.
                              std::string lines;
                              for (int i = 0; i < 400; ++i)
                                  lines += "X-" + std::to_string(i) + ": y\r\n";
                              return lines;
                          }() +
                          "Content-Length: 2\r\n\r\nok",
                 .afterBytes = Complete,
                 .body = "ok"},
        ReplyRow{.name = "NotModifiedWithChunkedBody",
                 .reply = "HTTP/1.0 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nhello\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "",
                 .status = 304},
        ReplyRow{.name = "NoContentWithLfHeadAndBody",
                 .reply = "HTTP/1.0 204 No Content\nContent-Length: 3\n\nabc",
                 .afterBytes = Complete,
                 .body = "",
                 .status = 204},
        ReplyRow{.name = "ChunkedThenCloseAtOnce",
                 .reply = kChunked,
                 .final = Failed,
                 .failure = closedIn(ReplyPart::ChunkSize)},
        ReplyRow{.name = "ChunkSizeOnlyExtensionIsNoNumber",
                 .reply = kChunked + "3\r\nabc\r\n;ext\r\nmore",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "ChunkSize0xIsNoNumber",
                 .reply = kChunked + "0x3\r\nabc\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "ChunkSizeHexLetters",
                 .reply = kChunked + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "0123456789abcdefghijk"},
        ReplyRow{.name = "ChunkDataTimesOut",
                 .reply = kChunked + "5\r\nhe",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut},
        // Data past a chunk's size is read as the next size line: "def"
        // is a size, "xyz" is none and ends the body.
        ReplyRow{.name = "DataPastTheChunkIsASizeLine",
                 .reply = kChunked + "3\r\nabcdef\r\n",
                 .final = Failed,
                 .failure = closedIn(ReplyPart::Chunk)},
        ReplyRow{.name = "DataPastTheChunkThatIsNoSize",
                 .reply = kChunked + "3\r\nabcxyz\r\n0\r\n",
                 .afterBytes = Complete,
                 .body = "abc"},
        ReplyRow{.name = "ChunkedWithLengthZeroLaterIsEmpty",
                 .reply = kOk + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n5\r\nhello",
                 .afterBytes = Complete,
                 .body = ""},
        ReplyRow{.name = "HeadlessPageTimesOutInFirstLine",
                 .reply = "<html",
                 .end = ReplyEnd::TimedOut,
                 .final = Failed,
                 .failure = kTimedOut}),
    rowName<ReplyRow>);

// The limits, shrunk so that "at the limit" and "one past it" stay small.
const ReplyLimits kTenByteBody{kMaxHeadBytes, 10};
// Members are set by position: head, body, then chunk framing. The last is left out here and keeps
// its default.
const ReplyLimits kSmallHead{40, kMaxBodyBytes};     // kOk (17) + a pad line (21) + CR LF
// States no length, so the body runs until the close and the body limit is the only thing that can
// stop it early.
const std::string kPage = "HTTP/1.0 200 OK\r\n\r\n"; // 19 bytes of head
// The first two limits keep their full values, so that in these rows only the framing can run out.
const ReplyLimits kSixteenFramingBytes{kMaxHeadBytes, kMaxBodyBytes, 16};

// For texts of several bytes, where std::string(count, c) can repeat only a single character. A
// count of 0 or less gives an empty string.
std::string repeated(const std::string &text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Most limits are tried in pairs, exactly reached and then passed by as little as a byte. In
// "FramingPastLimit" 2 + 13 + 2 = 17 framing bytes go against 16; in "HeadlessPageAtLimit" 8
// letters and the added CR LF make exactly 10. Since the rows are also fed in pieces, a limit has
// to be counted over all pieces and not within one. "FramingLimitIsPerRun" sends more than 16
// framing bytes in total and still completes, because neither run of empty lines and size line
// gets beyond 15.
INSTANTIATE_TEST_SUITE_P(
    SmallLimits, ReplyTable,
    ::testing::Values(
        ReplyRow{.name = "UntilCloseBodyAtLimit",
                 .reply = kPage + "0123456789",
                 .body = "0123456789",
                 .limits = kTenByteBody},
        ReplyRow{.name = "UntilCloseBodyPastLimit",
                 .reply = kPage + "0123456789X",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::PageTooLong, 10),
                 .limits = kTenByteBody},
        ReplyRow{.name = "LengthAtLimit",
                 .reply = kOk + "Content-Length: 10\r\n\r\n0123456789",
                 .afterBytes = Complete,
                 .body = "0123456789",
                 .limits = kTenByteBody},
        ReplyRow{.name = "LengthPastLimit",
                 .reply = kOk + "Content-Length: 11\r\n\r\n0123456789X",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::PageTooLong, 10),
                 .limits = kTenByteBody},
        // The first line of a page without head counts with the CR LF it gets.
        ReplyRow{.name = "HeadlessPageAtLimit",
                 .reply = "01234567\n",
                 .body = "01234567\r\n",
                 .limits = kTenByteBody},
        ReplyRow{.name = "HeadlessPagePastLimit",
                 .reply = "01234567\nXY",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::PageTooLong, 10),
                 .limits = kTenByteBody},
        // Chunk framing is no page text: it counts toward a
        // limit of its own, not toward the page's.
        ReplyRow{.name = "FramingIsNoPageText",
                 .reply = kChunked + "5\r\nhello\r\n\r\n\r\n\n\n" +
                          "5;name=value\r\nworld\r\n0\r\n\r\n",
                 .afterBytes = Complete,
                 .body = "helloworld",
                 .limits = kTenByteBody},
        ReplyRow{.name = "ChunkedPagePastLimit",
                 .reply = kChunked + "5\r\nhello\r\n6\r\nworld!\r\n0\r\n\r\n",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::PageTooLong, 10),
                 .limits = kTenByteBody},
        // A run of framing: the CR LF after a chunk's data,
        // the empty lines and the next size line with its line
        // end (2 + 12 + 2 bytes here).
        ReplyRow{.name = "FramingAtLimit",
                 .reply = kChunked + "5\r\nhello\r\n" + std::string(12, '\n') + "0\r\n",
                 .afterBytes = Complete,
                 .body = "hello",
                 .limits = kSixteenFramingBytes},
        ReplyRow{.name = "FramingPastLimit",
                 .reply = kChunked + "5\r\nhello\r\n" + std::string(13, '\n') + "0\r\n",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::FramingTooLong, 16),
                 .limits = kSixteenFramingBytes},
        // Both bytes of a CR LF count.
        ReplyRow{.name = "CrLfFramingAtLimit",
                 .reply = kChunked + "5\r\nhello" + repeated("\r\n", 7) + "0\r\n",
                 .afterBytes = Complete,
                 .body = "hello",
                 .limits = kSixteenFramingBytes},
        ReplyRow{.name = "CrLfFramingPastLimit",
                 .reply = kChunked + "5\r\nhello" + repeated("\r\n", 7) + "\n0\r\n",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::FramingTooLong, 16),
                 .limits = kSixteenFramingBytes},
        // Each chunk's data starts a new run.
        ReplyRow{.name = "FramingLimitIsPerRun",
                 .reply = kChunked + "1\r\na" + std::string(12, '\n') + "1\r\nb" +
                          std::string(12, '\n') + "0\r\n",
                 .afterBytes = Complete,
                 .body = "ab",
                 .limits = kSixteenFramingBytes},
        ReplyRow{.name = "EndlessEmptyChunkLines",
                 .reply = kChunked + std::string(20, '\n'),
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::FramingTooLong, 16),
                 .limits = kSixteenFramingBytes},
        ReplyRow{.name = "EndlessChunkExtension",
                 .reply = kChunked + "5;" + std::string(20, 'e'),
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::FramingTooLong, 16),
                 .limits = kSixteenFramingBytes},
        ReplyRow{.name = "HeadAtLimit",
                 .reply = kOk + "X-Pad: 123456789012\r\n\r\nok",
                 .body = "ok",
                 .limits = kSmallHead},
        ReplyRow{.name = "HeadPastLimit",
                 .reply = kOk + "X-Pad: 1234567890123\r\n\r\nok",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::HeadTooLong, 40),
                 .limits = kSmallHead},
        ReplyRow{.name = "EmptyLinesCountAsHead",
                 .reply = std::string(41, '\n') + "HTTP/1.0 200 OK\r\n\r\n",
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::HeadTooLong, 40),
                 .limits = kSmallHead}),
    rowName<ReplyRow>);

// A head of exactly `size` bytes, ended by its empty line, then "ok".
std::string replyWithHeadOf(std::size_t size)
{
    const std::string start = kOk + "X-Pad: ";
    const std::string end = "\r\n\r\n";
    // `size` must be at least 28, the 17 + 7 bytes of `start` plus the 4 of `end`. Anything
    // smaller would wrap the unsigned subtraction and ask for an impossibly long string. For 1 MiB
    // the padding is 1048576 - 28 = 1048548 letters.
    return start + std::string(size - start.size() - end.size(), 'p') + end + "ok";
}

// Uses the default limits, unlike the SmallLimits rows, and so ties the constant to the size it
// has in use. With 64 splits the step is 1048578 / 64 = 16384, which gives 65 single cuts in place
// of a million.
TEST(ReplyLimitsInForce, HeadOfOneMebibyteIsRead)
{
    expectSameWhateverTheSplit(ReplyRow{.name = "HeadAtOneMebibyte",
                                        .reply = replyWithHeadOf(kMaxHeadBytes),
                                        .body = "ok"},
                               64);
}

// One more padding letter than in the test above is the whole difference. The failure has to show
// by the last byte, before the end is told.
TEST(ReplyLimitsInForce, HeadOneBytePastOneMebibyteFails)
{
    expectSameWhateverTheSplit(
        ReplyRow{.name = "HeadPastOneMebibyte",
                 .reply = replyWithHeadOf(kMaxHeadBytes + 1),
                 .afterBytes = Failed,
                 .final = Failed,
                 .failure = atLimit(FetchFailure::HeadTooLong, kMaxHeadBytes)},
        64);
}

// Unlike the padded heads above, this one has no line end after its status line, so the limit must
// act in the middle of a header line and not wait for the line to finish.
TEST(ReplyLimitsInForce, HeadThatNeverEndsFailsAtOneMebibyte)
{
    ReplyReader reader;
    const std::string block(64 * 1024, 'h');
    // These 28 bytes matter to the count below. After 15 blocks the head has 28 + 983040 bytes,
    // still under 1048576; the 16th takes it 28 bytes past. Without them 16 blocks would fill the
    // limit exactly.
    EXPECT_EQ(reader.Feed(kOk + "X-Endless: "), ReplyState::Reading);
    int blocks = 0;
    // Counts only the blocks after which the reader still wants more; the one that fails is not
    // included. The limit is what ends this loop: a reader that never failed would keep it
    // running.
    while (reader.Feed(block) == ReplyState::Reading)
        ++blocks;
    EXPECT_EQ(reader.State(), ReplyState::Failed);
    EXPECT_EQ(reader.Failure(), atLimit(FetchFailure::HeadTooLong, kMaxHeadBytes));
    EXPECT_EQ(blocks, 15); // the 16th block of 64 KiB passes 1 MiB
}

// The issue that gave framing its own limit: a short page followed by
// endless empty lines was reported as a page larger than 2 GiB.
TEST(ReplyLimitsInForce, EndlessEmptyChunkLinesFailAt64KiBOfFraming)
{
    ReplyReader reader;
    // Stops right after the chunk's data, so the run of framing starts at zero with the first
    // block. Were the earlier size line part of that run, the 16th block would already go past the
    // limit.
    EXPECT_EQ(reader.Feed(kChunked + "5\r\nhello"), ReplyState::Reading);
    const std::string block(4096, '\n');
    int blocks = 0;
    while (reader.Feed(block) == ReplyState::Reading)
        ++blocks;
    EXPECT_EQ(reader.State(), ReplyState::Failed);
    EXPECT_EQ(reader.Failure(), atLimit(FetchFailure::FramingTooLong, kMaxChunkFramingBytes));
    EXPECT_EQ(blocks, 16); // 16 blocks of 4 KiB are 64 KiB: the next byte passes
}

// The framing adds up to some 5 million bytes, 5 for each chunk, against a limit of 64 KiB. The
// reply passes only because the count starts afresh with each chunk's data.
TEST(ReplyLimitsInForce, MillionOneByteChunks)
{
    std::string reply = kChunked;
    std::string expected;
    for (int i = 0; i < 1000000; ++i) {
        // The letters cycle through a to z, so a byte lost, doubled or out of place shifts the
        // pattern; a body of one repeated letter would reveal only a wrong length.
        const char c = static_cast<char>('a' + i % 26);
        reply += "1\r\n";
        reply += c;
        reply += "\r\n";
        expected += c;
    }
    reply += "0\r\n\r\n";
    // 2 splits keep the run short: the reply has 6000052 bytes, the step is 3000026, and the
    // single cuts fall at 0, in the middle and at the end. The byte-by-byte feeding still covers
    // every boundary.
    expectSameWhateverTheSplit(ReplyRow{.name = "MillionOneByteChunks",
                                        .reply = reply,
                                        .afterBytes = ReplyState::Complete,
                                        .body = expected},
                               2);
}

TEST(ReplyReaderUse, BytesAfterTheEndAreIgnored)
{
    ReplyReader reader;
    EXPECT_EQ(reader.Feed(kOk + "Content-Length: 2\r\n\r\nok"), ReplyState::Complete);
    // A server may send more than it announced. The state stays Complete, and the body check below
    // shows that "more" was not appended.
    EXPECT_EQ(reader.Feed("more"), ReplyState::Complete);
    // A time-out told after the reply is complete must not turn it into a failure: the body was
    // whole before the wait ran out.
    EXPECT_EQ(reader.Finish(ReplyEnd::TimedOut), ReplyState::Complete);
    EXPECT_EQ(reader.Body(), "ok");
    // Comes last, after the check of Body(), as it takes the body out of the reader.
    EXPECT_EQ(reader.TakeBody(), "ok");
}

// A sink is what lets a page of any size pass without being held: each piece
// goes on as soon as it is read, not when the reply ends.
TEST(ReplyReaderUse, ABodySinkGetsEachPieceAsItArrives)
{
    // The three ways a body's end is found, each of which passes its bytes on separately. The
    // length and the chunk both promise 9 bytes while the test sends 6, so the reply is still
    // Reading when the sink is looked at.
    const struct
    {
        const char *name;
        std::string head;
    } rows[] = {
        {"length", kOk + "Content-Length: 9\r\n\r\n"},
        {"chunked", kChunked + "9\r\n"},
        {"until the close", kOk + "\r\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string sunk;
        ReplyReader reader({}, [&sunk](std::string_view bytes) { sunk += bytes; });
        // Head and first body bytes arrive in one piece. The sink must get "abc" from this very
        // call, and none of the head or the chunk's size line with it.
        EXPECT_EQ(reader.Feed(row.head + "abc"), ReplyState::Reading);
        EXPECT_EQ(sunk, "abc");
        EXPECT_EQ(reader.Feed("def"), ReplyState::Reading);
        EXPECT_EQ(sunk, "abcdef");
        // The count goes on while the reply is unfinished and covers what has been handed over,
        // although the reader itself holds none of it, as the next line checks.
        EXPECT_EQ(reader.BodyBytes(), 6);
        EXPECT_EQ(reader.Body(), "");
    }
}

// What the sink throws (a scratch file that cannot be written) ends the
// reading at the caller.
TEST(ReplyReaderUse, WhatTheSinkThrowsReachesTheCaller)
{
    ReplyReader reader({}, [](std::string_view) { throw std::runtime_error("disk full"); });
    // The head alone brings no body bytes, so the sink is not called yet. Were it called with an
    // empty piece, the exception would already come out here.
    EXPECT_EQ(reader.Feed(kOk + "\r\n"), ReplyState::Reading);
    // The sink runs inside Feed(), so its exception passes straight through that call. It is not
    // turned into a Failed state with a FetchError, and a caller that uses a sink has to be ready
    // for both.
    EXPECT_THROW(reader.Feed("page"), std::runtime_error);
}

} // namespace
} // namespace ardvane
