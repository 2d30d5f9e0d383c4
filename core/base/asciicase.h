#pragma once
// Letter case of ASCII alone: 'A' to 'Z' pair with 'a' to 'z', and every
// other byte (a letter of any other code page included) stands for itself,
// whatever the user's locale. For the texts of protocols, such as schemes and
// header names, whose letter case is ASCII's.

#include <string_view>

namespace ardvane {

// `c` in lower case when it is an ASCII capital letter, otherwise `c` itself.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `a` and `b` are of one length and each pair of their bytes is
// equal once both are in ASCII lower case.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// True when `text` begins with `prefix`, letter case of ASCII aside.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// True when `part` stands anywhere in `text`, letter case of ASCII aside; an
// empty `part` stands in every text.
constexpr bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (StartsWithIgnoringAsciiCase(text.substr(i), part))
            return true;
    }
    return false;
}

} // namespace ardvane
