#include "core/html/charrefs.h"

#include "core/html/namedreferences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace ardvane {

namespace {

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isAlnum(unsigned char c)
{
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

int hexValue(unsigned char c)
{
    if (isDigit(c))
        return c - '0';
    const unsigned char lower = c | 0x20;
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// What a numeric reference's value stands for: the code points 0x80-0x9F
// are read as windows-1252 (the table of the numeric character reference
// end state; the five holes of that code page keep their value).
char32_t numericMeaning(std::uint32_t value)
{
    static constexpr char16_t kWindows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return kWindows1252[value - 0x80];
    return value;
}

// The entry whose name is the longest prefix of `input`, or nullptr. The
// table is sorted, so the names that share the first k bytes of the input
// form one run; each step narrows the run by one more byte.
const NamedReference *longestNamedReference(std::string_view input)
{
    // The run of names of each first byte, found once.
    struct FirstByteRuns
    {
        std::array<std::pair<std::uint16_t, std::uint16_t>, 128> runs{};
    };
    static const FirstByteRuns index = [] {
        FirstByteRuns built;
        for (std::size_t i = kNamedReferenceCount; i-- > 0;) {
            auto &run = built.runs[static_cast<unsigned char>(kNamedReferences[i].name[0]) & 127];
            if (run.second == 0)
                run.second = static_cast<std::uint16_t>(i + 1);
            run.first = static_cast<std::uint16_t>(i);
        }
        return built;
    }();
    if (input.empty() || static_cast<unsigned char>(input[0]) >= 128)
        return nullptr;
    const auto &run = index.runs[static_cast<unsigned char>(input[0])];
    const NamedReference *first = kNamedReferences + run.first;
    const NamedReference *last = kNamedReferences + run.second;
    const NamedReference *best = first != last && first->name.size() == 1 ? first : nullptr;
    const std::size_t limit = std::min(input.size(), kLongestReferenceName);
    for (std::size_t k = 1; k < limit && first != last; ++k) {
        const char c = input[k];
        // Within the run every name is at least k bytes long and shares the
        // first k; a name of exactly k bytes sorts first and has no byte k.
        const auto byteAt = [k](const NamedReference &entry) {
            return k < entry.name.size()
                       ? static_cast<int>(static_cast<unsigned char>(entry.name[k]))
                       : -1;
        };
        first = std::lower_bound(first, last, c, [&](const NamedReference &entry, char value) {
            return byteAt(entry) < static_cast<unsigned char>(value);
        });
        last = std::upper_bound(first, last, c, [&](char value, const NamedReference &entry) {
            return static_cast<unsigned char>(value) < byteAt(entry);
        });
        if (first != last && first->name.size() == k + 1)
            best = first;
    }
    return best;
}

} // namespace

void AppendUtf8(char32_t codePoint, std::string &out)
{
    const auto c = static_cast<std::uint32_t>(codePoint);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t DecodeCharacterReference(std::string_view text, std::size_t amp, ReferencePlace place,
                                     std::string &out)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t size = text.size();
    std::size_t i = amp + 1;
    if (i < size && at(i) == '#') {
        ++i;
        const bool hex = i < size && (at(i) | 0x20) == 'x';
        if (hex)
            ++i;
        const std::size_t digits = i;
        std::uint32_t value = 0;
        for (; i < size; ++i) {
            const int digit = hex ? hexValue(at(i)) : (isDigit(at(i)) ? at(i) - '0' : -1);
            if (digit < 0)
                break;
            // Past U+10FFFF the value only has to stay too large.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (i == digits) { // "&#" or "&#x" without a digit stays as written
            out.append(text.substr(amp, i - amp));
            return i;
        }
        if (i < size && at(i) == ';')
            ++i;
        AppendUtf8(numericMeaning(value), out);
        return i;
    }
    if (i < size && isAlnum(at(i))) {
        // The most common reference by far, in addresses above all.
        if (text.compare(i, 4, "amp;") == 0) {
            out += '&';
            return i + 4;
        }
        const NamedReference *match = longestNamedReference(text.substr(i));
        if (match != nullptr) {
            const std::size_t end = i + match->name.size();
            const bool legacy = match->name.back() != ';';
            if (legacy && place == ReferencePlace::Attribute && end < size &&
                (at(end) == '=' || isAlnum(at(end)))) {
                out.append(text.substr(amp, end - amp));
                return end;
            }
            out.append(match->text);
            return end;
        }
    }
    out += '&';
    return amp + 1;
}

void AppendDecoded(std::string_view text, ReferencePlace place, bool dropNul, std::string &out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs without '&' or NUL are copied whole.
        std::size_t run = i;
        while (run < text.size() && text[run] != '&' && text[run] != '\0')
            ++run;
        out.append(text.substr(i, run - i));
        if (run == text.size())
            break;
        if (text[run] == '&') {
            i = DecodeCharacterReference(text, run, place, out);
        } else {
            if (!dropNul)
                out += "\xEF\xBF\xBD";
            i = run + 1;
        }
    }
}

} // namespace ardvane
