#pragma once
// Integer conversion in the class library's textual form.

#include <cstdint>
#include <string_view>

namespace ardvane {

// Reads a 32-bit signed integer: optional leading blanks (spaces), an
// optional '+' or '-', then decimal digits, or hexadecimal digits after "$",
// "x", "X", "0x" or "0X". Nothing may follow the digits, and a value outside
// the 32-bit signed range is no integer. Returns false for anything that is
// no integer and leaves `value` unchanged then.
bool TryStrToInt(std::string_view text, std::int32_t &value);

// As TryStrToInt; throws EConvertError "'<text>' is not a valid integer
// value" when the text is no integer.
std::int32_t StrToInt(std::string_view text);

} // namespace ardvane
