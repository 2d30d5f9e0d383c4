/*
 * Parses text in one pass from left to right (blanks, sign, base prefix, digits); StrToInt relies
 * on TryStrToInt and turns its false into an exception.
 */
#include "core/base/intconvert.h"

#include "core/base/exceptions.h"

#include <limits>

namespace ardvane {

namespace {

// Gives -1 for a character that is no digit in `base`: 'a' becomes 10, which passes for base 16
// but not for base 10.
int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

bool TryStrToInt(std::string_view text, std::int32_t &value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix without digits such as "-" or "0x", is refused here.
    if (i == text.size())
        return false;
    // Accumulate the magnitude in 64 bits and stop as soon as it leaves the
    // 32-bit range, so that no number of digits can wrap.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return false;
        // The magnitude is at most 2^31 before this step, so times 16 plus 15 still fits in 64
        // bits.
        magnitude = magnitude * base + d;
        if (magnitude > limit)
            return false;
    }
    // Negated before narrowing: 2147483648, allowed after a minus, fits 32 bits only as a
    // negative.
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw InvalidInteger(text);
    return value;
}

} // namespace ardvane
