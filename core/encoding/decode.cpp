#include "core/encoding/decode.h"

#include "core/encoding/singlebytetables.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ardvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// True when none of the eight bytes at `p` has its high bit set.
bool eightAscii(const char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// A code point's UTF-8 form, padded to four bytes, and its length.
struct Utf8Form
{
    char bytes[4];
    std::uint8_t length;
};

Utf8Form utf8Form(char32_t code)
{
    Utf8Form form{};
    if (code < 0x80) {
        form.bytes[0] = static_cast<char>(code);
        form.length = 1;
    } else if (code < 0x800) {
        form.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        form.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        form.length = 2;
    } else if (code < 0x10000) {
        form.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        form.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        form.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        form.length = 3;
    } else {
        form.bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        form.bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        form.bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        form.bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        form.length = 4;
    }
    return form;
}

void appendCodePoint(std::string &out, char32_t code)
{
    const Utf8Form form = utf8Form(code);
    out.append(form.bytes, form.length);
}

// The UTF-8 forms of the bytes 0x80-0xFF of one single-byte set.
using HighForms = std::array<Utf8Form, 128>;

// Built once from the generated code point tables: one per table, then one
// for x-user-defined.
const std::vector<HighForms> &highForms()
{
    static const std::vector<HighForms> forms = [] {
        std::vector<HighForms> all(kSingleByteTableCount + 1);
        for (std::size_t t = 0; t < kSingleByteTableCount; ++t) {
            for (std::size_t b = 0; b < 128; ++b)
                all[t][b] = utf8Form(kSingleByteTables[t].high[b]);
        }
        for (std::size_t b = 0; b < 128; ++b)
            all[kSingleByteTableCount][b] = utf8Form(0xF780 + b);
        return all;
    }();
    return forms;
}

// The UTF-8 length of `bytes` in a single-byte set: counted first, so that
// the text is written into memory of its exact size (fresh memory costs
// more than a second read of the bytes).
std::size_t singleByteLength(std::string_view bytes, const HighForms &forms)
{
    std::size_t length = bytes.size();
    const char *read = bytes.data();
    const char *const end = read + bytes.size();
    while (read < end) {
        while (end - read >= 8 && eightAscii(read))
            read += 8;
        if (read == end)
            break;
        const auto byte = static_cast<unsigned char>(*read++);
        if (byte >= 0x80)
            length += forms[byte - 0x80].length - 1;
    }
    return length;
}

void appendSingleByte(std::string &out, std::string_view bytes, const HighForms &forms)
{
    // Three bytes more than the text, for the padded four-byte copy of the
    // last character.
    const std::size_t start = out.size();
    const std::size_t length = singleByteLength(bytes, forms);
    out.resize(start + length + 3);
    char *write = out.data() + start;
    const char *read = bytes.data();
    const char *const end = read + bytes.size();
    while (read < end) {
        while (end - read >= 8 && eightAscii(read)) {
            std::memcpy(write, read, 8);
            read += 8;
            write += 8;
        }
        if (read == end)
            break;
        const auto byte = static_cast<unsigned char>(*read++);
        if (byte < 0x80) {
            *write++ = static_cast<char>(byte);
        } else {
            const Utf8Form &form = forms[byte - 0x80];
            std::memcpy(write, form.bytes, 4);
            write += form.length;
        }
    }
    out.resize(start + length);
}

void appendUtf16(std::string &out, std::string_view bytes, bool bigEndian)
{
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    char16_t lead = 0; // a leading surrogate waiting for its trail
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const auto unit =
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
        const bool isLead = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isTrail = unit >= 0xDC00 && unit <= 0xDFFF;
        if (lead != 0) {
            if (isTrail) {
                appendCodePoint(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
                lead = 0;
                continue;
            }
            out += kReplacement; // the lead without its trail; this unit counts anew
            lead = 0;
        }
        if (isLead)
            lead = unit;
        else if (isTrail)
            out += kReplacement;
        else
            appendCodePoint(out, unit);
    }
    // A lead surrogate or a lone byte at the end: one U+FFFD for both.
    if (lead != 0 || at < bytes.size())
        out += kReplacement;
}

// One conversion descriptor per thread, kept for the set used last, since
// opening one costs far more than converting an attribute value.
class IconvCache
{
public:
    ~IconvCache()
    {
        if (m_open)
            iconv_close(m_descriptor);
    }

    // A descriptor from `name` to UTF-8 in its initial state; none when the
    // C library cannot convert from `name`.
    std::optional<iconv_t> get(const char *name)
    {
        if (m_open && m_name == name) {
            iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
            return m_descriptor;
        }
        if (m_open)
            iconv_close(m_descriptor);
        m_open = false;
        m_descriptor = iconv_open("UTF-8", name);
        if (m_descriptor == reinterpret_cast<iconv_t>(-1))
            return std::nullopt;
        m_open = true;
        m_name = name;
        return m_descriptor;
    }

private:
    bool m_open = false;
    std::string m_name;
    iconv_t m_descriptor{};
};

// The multi-byte sets and the C library's names for the tables browsers
// use. Byte 0x80 alone is a character in two of them where the C library
// has none: U+0080 in Shift_JIS (as in the vendor's table), the euro sign in
// GBK and gb18030 (as in the vendor's GBK).
struct IconvName
{
    std::string_view charset;
    const char *iconvName;
    char32_t byte80; // the meaning of a lone 0x80, or 0 for none
};
constexpr IconvName kIconvNames[] = {
    {"GBK", "GB18030", 0x20AC}, {"gb18030", "GB18030", 0x20AC},    {"Big5", "BIG5-HKSCS", 0},
    {"EUC-JP", "EUC-JP", 0},    {"ISO-2022-JP", "ISO-2022-JP", 0}, {"Shift_JIS", "CP932", 0x80},
    {"EUC-KR", "CP949", 0},
};

void appendIconv(std::string &out, std::string_view bytes, const IconvName &name)
{
    thread_local IconvCache cache;
    const std::optional<iconv_t> descriptor = cache.get(name.iconvName);
    if (!descriptor) {
        // A C library without the module: keep the ASCII, lose the rest.
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += kReplacement;
        }
        return;
    }
    const std::size_t start = out.size();
    // Two bytes of most of these sets are three of UTF-8; more grows the room.
    std::size_t room = bytes.size() + bytes.size() / 2 + 16;
    out.resize(start + room);
    char *in = const_cast<char *>(bytes.data()); // iconv's signature; it only reads
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    // Makes room for at least `need` more bytes after `written`.
    const auto ensure = [&](std::size_t need) {
        if (room - written < need) {
            room = room * 2 + need;
            out.resize(start + room);
        }
    };
    for (;;) {
        char *write = out.data() + start + written;
        std::size_t outLeft = room - written;
        // With all bytes read, a last call writes what the shift state holds back.
        const bool flushing = inLeft == 0;
        const std::size_t result = flushing ? iconv(*descriptor, nullptr, nullptr, &write, &outLeft)
                                            : iconv(*descriptor, &in, &inLeft, &write, &outLeft);
        const int error = errno;
        written = room - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            continue;
        }
        if (error == E2BIG) {
            ensure(room);
        } else if (error == EILSEQ) {
            const Utf8Form form = utf8Form(
                static_cast<unsigned char>(*in) == 0x80 && name.byte80 != 0 ? name.byte80 : 0xFFFD);
            ensure(form.length);
            std::memcpy(out.data() + start + written, form.bytes, form.length);
            written += form.length;
            ++in;
            --inLeft;
        } else {
            // EINVAL: a sequence cut off by the end of the bytes.
            ensure(kReplacement.size());
            std::memcpy(out.data() + start + written, kReplacement.data(), kReplacement.size());
            written += kReplacement.size();
            break;
        }
    }
    out.resize(start + written);
}

// The forms of a single-byte set, or null when `charset` is not one.
const HighForms *singleByteForms(std::string_view charset)
{
    if (charset == "x-user-defined")
        return &highForms()[kSingleByteTableCount];
    if (charset == "ISO-8859-8-I")
        charset = "ISO-8859-8"; // the same bytes, read in logical order
    for (std::size_t t = 0; t < kSingleByteTableCount; ++t) {
        if (charset == kSingleByteTables[t].name)
            return &highForms()[t];
    }
    return nullptr;
}

const HighForms &windows1252Forms()
{
    static const HighForms *forms = singleByteForms("windows-1252");
    return *forms;
}

// The length of the maximal subpart at bytes[at], whose lead byte is not
// ASCII: the whole sequence's length when it is valid (`valid` set), else
// the bytes to replace by one U+FFFD (at least 1).
std::size_t utf8Sequence(std::string_view bytes, std::size_t at, bool &valid)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        valid = false;
        return 1;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= bytes.size()) {
            valid = false;
            return k;
        }
        const auto byte = static_cast<unsigned char>(bytes[at + k]);
        if (byte < low || byte > high) {
            valid = false;
            return k;
        }
        low = 0x80;
        high = 0xBF;
    }
    valid = true;
    return need + 1;
}

} // namespace

void AppendValidUtf8(std::string &out, std::string_view bytes)
{
    const char *const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t runStart = 0; // the valid bytes not yet appended start here
    std::size_t at = 0;
    while (at < size) {
        while (size - at >= 8 && eightAscii(data + at))
            at += 8;
        if (at == size)
            break;
        if (static_cast<unsigned char>(data[at]) < 0x80) {
            ++at;
            continue;
        }
        bool valid = false;
        const std::size_t length = utf8Sequence(bytes, at, valid);
        if (!valid) {
            out.append(data + runStart, at - runStart);
            out += kReplacement;
            runStart = at + length;
        }
        at += length;
    }
    out.append(data + runStart, size - runStart);
}

void AppendDecodedUtf8(std::string &out, std::string_view bytes, std::string_view charset)
{
    if (charset == "UTF-8") {
        AppendValidUtf8(out, bytes);
        return;
    }
    if (const HighForms *forms = singleByteForms(charset)) {
        appendSingleByte(out, bytes, *forms);
        return;
    }
    if (charset == "UTF-16LE" || charset == "UTF-16BE") {
        appendUtf16(out, bytes, charset == "UTF-16BE");
        return;
    }
    if (charset == "replacement") {
        if (!bytes.empty())
            out += kReplacement;
        return;
    }
    for (const IconvName &name : kIconvNames) {
        if (charset == name.charset) {
            appendIconv(out, bytes, name);
            return;
        }
    }
    appendSingleByte(out, bytes, windows1252Forms());
}

bool DecodesByteByByte(std::string_view charset)
{
    if (singleByteForms(charset))
        return true;
    if (charset == "UTF-8" || charset == "UTF-16LE" || charset == "UTF-16BE" ||
        charset == "replacement")
        return false;
    for (const IconvName &name : kIconvNames) {
        if (charset == name.charset)
            return false;
    }
    return true; // decoded as windows-1252
}

std::string DecodeToUtf8(std::string_view bytes, const std::string &charset)
{
    std::string out;
    AppendDecodedUtf8(out, bytes, charset);
    return out;
}

} // namespace ardvane
