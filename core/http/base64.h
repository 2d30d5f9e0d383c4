#pragma once
// Base64 in its standard form (RFC 4648, section 4), as Basic authorization
// carries the user name and password.

#include <string>
#include <string_view>

namespace ardvane {

// The standard Base64 form of `bytes`: alphabet A-Z a-z 0-9 + /, padded with
// "=" to a multiple of four characters, no line breaks. Empty in, empty out.
std::string Base64Encode(std::string_view bytes);

} // namespace ardvane
