/*
 * Turns raw attribute values into link targets, handing out views and copying only when bytes
 * inside a value must go. The srcset walk keeps no state but the caller's position, so it is
 * called again with the same value and position until it returns false. Its URLs are not passed
 * through the clean-up here.
 */
#include "core/html/linktarget.h"

namespace ardvane {

namespace {

// ASCII white space: tab, LF, FF, CR and space.
bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isTabOrNewline(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string_view CleanLinkTarget(std::string_view value, std::string &scratch)
{
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && static_cast<unsigned char>(value[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 0x20)
        --end;
    value = value.substr(begin, end - begin);
    std::size_t i = 0;
    while (i < value.size() && !isTabOrNewline(static_cast<unsigned char>(value[i])))
        ++i;
    if (i == value.size())
        return value;
    // Everything before the first tab or line break is copied at once; only the rest is filtered
    // byte by byte.
    scratch.assign(value.substr(0, i));
    for (; i < value.size(); ++i) {
        if (!isTabOrNewline(static_cast<unsigned char>(value[i])))
            scratch += value[i];
    }
    return scratch;
}

bool NextSrcsetUrl(std::string_view value, std::size_t &position, std::string_view &url)
{
    const std::size_t size = value.size();
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
    std::size_t i = position;
    while (i < size && (isSpace(at(i)) || at(i) == ','))
        ++i;
    if (i == size) {
        position = size;
        return false;
    }
    const std::size_t start = i;
    while (i < size && !isSpace(at(i)))
        ++i;
    std::size_t end = i;
    // `start` is neither white space nor a comma, so `end - 1` is in range and the URL keeps at
    // least one byte. A comma inside the run does not split it: "a.png,b.png 2x" is one URL.
    if (at(end - 1) == ',') {
        // A URL that ends in commas has no descriptors.
        while (end > start && at(end - 1) == ',')
            --end;
        url = value.substr(start, end - start);
        position = i;
        return true;
    }
    url = value.substr(start, end - start);
    // The descriptors: up to a comma that is not inside parentheses.
    bool inParentheses = false;
    // For "a.png 2x, b.png" this stops past the comma, at position 9. An unclosed parenthesis
    // takes the rest of the value.
    while (i < size) {
        const unsigned char c = at(i++);
        if (inParentheses) {
            inParentheses = c != ')';
        } else if (c == '(') {
            inParentheses = true;
        } else if (c == ',') {
            break;
        }
    }
    position = i;
    return true;
}

} // namespace ardvane
