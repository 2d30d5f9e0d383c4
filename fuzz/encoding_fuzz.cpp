// The character set functions on the fuzzer's bytes. The first byte picks a
// set, the rest is the page. Checked:
//   - every set decodes any bytes to valid UTF-8 (checked here by a plain
//     reading of the UTF-8 rules, not by the library's own check);
//   - a single-byte set gives one character per byte, and a page decoded in
//     two pieces gives the page decoded whole;
//   - AppendValidUtf8 agrees with a plain reference of its replacement rule
//     (one U+FFFD per maximal subpart), and keeps valid UTF-8 as it is;
//   - DetectCharset names a set by its own name, and a byte-order mark it
//     skips is that set's; the meta prescan reads no byte past the 1,024th;
//   - a label's set is named by its own name, in any ASCII case.

#include "core/encoding/charset.h"
#include "core/encoding/decode.h"
#include "core/encoding/sniff.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using ardvane::fuzz::check;
using namespace ardvane;

constexpr const char *kCharsets[] = {
    "UTF-8",          "UTF-16LE",     "UTF-16BE",     "IBM866",       "ISO-8859-2",
    "ISO-8859-3",     "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",
    "ISO-8859-8",     "ISO-8859-8-I", "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",
    "ISO-8859-15",    "ISO-8859-16",  "KOI8-R",       "KOI8-U",       "macintosh",
    "windows-874",    "windows-1250", "windows-1251", "windows-1252", "windows-1253",
    "windows-1254",   "windows-1255", "windows-1256", "windows-1257", "windows-1258",
    "x-user-defined", "GBK",          "gb18030",      "Big5",         "EUC-JP",
    "ISO-2022-JP",    "Shift_JIS",    "EUC-KR",       "replacement"};
constexpr std::size_t kCharsetCount = sizeof kCharsets / sizeof kCharsets[0];
constexpr std::size_t kFirstMultiByte = 31; // "GBK" and after

// The length of the UTF-8 character at text[at], or 0 when none starts
// there: the well-formed byte sequences as the Unicode standard tables them.
std::size_t wellFormedLength(std::string_view text, std::size_t at)
{
    struct Row
    {
        unsigned char first[2];
        unsigned char second[2];
        std::size_t length;
    };
    static const Row rows[] = {
        {{0x00, 0x7F}, {0, 0}, 1},       {{0xC2, 0xDF}, {0x80, 0xBF}, 2},
        {{0xE0, 0xE0}, {0xA0, 0xBF}, 3}, {{0xE1, 0xEC}, {0x80, 0xBF}, 3},
        {{0xED, 0xED}, {0x80, 0x9F}, 3}, {{0xEE, 0xEF}, {0x80, 0xBF}, 3},
        {{0xF0, 0xF0}, {0x90, 0xBF}, 4}, {{0xF1, 0xF3}, {0x80, 0xBF}, 4},
        {{0xF4, 0xF4}, {0x80, 0x8F}, 4},
    };
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (const Row &row : rows) {
        if (byte(at) < row.first[0] || byte(at) > row.first[1])
            continue;
        if (row.length == 1)
            return 1;
        if (at + row.length > text.size())
            return 0;
        if (byte(at + 1) < row.second[0] || byte(at + 1) > row.second[1])
            return 0;
        for (std::size_t k = 2; k < row.length; ++k) {
            if (byte(at + k) < 0x80 || byte(at + k) > 0xBF)
                return 0;
        }
        return row.length;
    }
    return 0;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = wellFormedLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The replacement rule the slow way: where no character starts, the
// maximal subpart is the longest prefix (of at most 3 bytes) that some
// well-formed sequence starts with, found by trying every completion of it.
std::string referenceValidUtf8(std::string_view bytes)
{
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = wellFormedLength(bytes, at);
        if (length != 0) {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        std::size_t subpart = 1;
        for (std::size_t prefix = 2; prefix <= 3 && at + prefix <= bytes.size(); ++prefix) {
            bool starts = false;
            for (int next = 0x80; next <= 0xBF && !starts; ++next) {
                std::string probe(bytes.substr(at, prefix));
                probe += static_cast<char>(next);
                probe += "\x80\x80";
                starts = wellFormedLength(probe, 0) > prefix;
            }
            if (!starts)
                break;
            subpart = prefix;
        }
        out += "\xEF\xBF\xBD";
        at += subpart;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t pick = data[0] % kCharsetCount;
    const std::string charset = kCharsets[pick];
    const std::string_view page(reinterpret_cast<const char *>(data) + 1, size - 1);

    const std::string text = DecodeToUtf8(page, charset);
    check(isValidUtf8(text), "any bytes decode to valid UTF-8");
    if (pick >= 3 && pick < kFirstMultiByte) {
        check(characterCount(text) == page.size(), "a single-byte set: a character per byte");
        const std::size_t split = page.size() / 2;
        std::string pieces;
        AppendDecodedUtf8(pieces, page.substr(0, split), charset);
        AppendDecodedUtf8(pieces, page.substr(split), charset);
        check(pieces == text, "a single-byte page decodes the same in pieces");
    }

    std::string checked = "<";
    AppendValidUtf8(checked, page);
    check(checked == "<" + referenceValidUtf8(page), "UTF-8 replaced by maximal subparts");
    if (isValidUtf8(page))
        check(checked == "<" + std::string(page), "valid UTF-8 is kept as it is");

    const CharsetChoice choice = DetectCharset(page, page.substr(0, 64));
    check(CharsetFromLabel(choice.name) == choice.name, "the set is named by its own name");
    check(choice.bomLength <= page.size(), "the byte-order mark lies in the page");
    if (choice.bomLength != 0)
        check(choice.source == CharsetSource::ByteOrderMark, "only a mark's set skips the mark");
    check(PrescanMetaCharset(page) == PrescanMetaCharset(page.substr(0, kPrescanBytes)),
          "the prescan reads the first 1,024 bytes only");
    if (const std::optional<std::string> meta = PrescanMetaCharset(page))
        check(*meta != "UTF-16LE" && *meta != "UTF-16BE" && *meta != "x-user-defined",
              "a <meta> never gives UTF-16 or x-user-defined");

    if (const std::optional<std::string> named = CharsetFromLabel(page)) {
        check(CharsetFromLabel(*named) == named, "a label's set is named by its own name");
        std::string upper(page);
        for (char &c : upper) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        check(CharsetFromLabel(upper) == named, "labels match in any ASCII case");
    }
    (void)CharsetFromContentType(page);
    return 0;
}
