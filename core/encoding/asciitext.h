#pragma once
// The ASCII character classes that labels and markup are read with, shared
// by the files of this folder.

namespace ardvane::encoding {

// Tab, line feed, form feed, carriage return and space.
inline bool IsAsciiWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace ardvane::encoding
