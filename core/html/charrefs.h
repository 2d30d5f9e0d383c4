#pragma once
// Character references ("&amp;", "&#38;", "&#x26;") decoded by the rules of
// the HTML tokenizer's character reference states, into UTF-8.
//
//   named:   "&" then the longest name in the table that the input starts
//            with. A legacy name without its ";" (such as "&amp" or "&not")
//            counts too, except inside an attribute value when the next
//            byte is "=" or an ASCII letter or digit: there the reference
//            stays as written, so "?a=1&copy=2" keeps its "&copy".
//   numeric: "&#" decimal digits or "&#x" / "&#X" hex digits, then an
//            optional ";". Zero, surrogates and values above U+10FFFF give
//            U+FFFD; 0x80-0x9F give the windows-1252 characters of the
//            table below; any other value is the code point itself.
//   else:    the "&" and what follows stay as written ("&#;", "&foo;").

#include <cstddef>
#include <string>
#include <string_view>

namespace ardvane {

enum class ReferencePlace {
    Text,      // in text between tags (or in RCDATA)
    Attribute, // in an attribute value: the legacy-name exception applies
};

// The reference whose "&" is at text[amp] (text[amp] must be '&'), read no
// further than the end of `text`: appends its meaning (or the bytes as
// written when it is none) to `out` and returns the index just past what it
// used. Always uses at least the "&".
std::size_t DecodeCharacterReference(std::string_view text, std::size_t amp, ReferencePlace place,
                                     std::string &out);

// Appends `text` with every character reference decoded and every NUL byte
// replaced by U+FFFD (as attribute values and RCDATA have them), or dropped
// when `dropNul` (as the text of the page's body has them).
void AppendDecoded(std::string_view text, ReferencePlace place, bool dropNul, std::string &out);

// Appends the UTF-8 form of `codePoint` (which must be at most 0x10FFFF).
void AppendUtf8(char32_t codePoint, std::string &out);

} // namespace ardvane
