#pragma once
// What an attribute value becomes before it is reported as a link target:
// the clean-up the URL parser does first, and the split of a srcset into
// the URLs of its image candidates.

#include <cstddef>
#include <string>
#include <string_view>

namespace ardvane {

// `value` without its leading and trailing C0 control bytes and spaces
// (0x00-0x20), and with every tab, LF and CR inside it removed. Returns a
// view into `value` when nothing inside had to go, else a view of
// `scratch`, which it overwrites.
std::string_view CleanLinkTarget(std::string_view value, std::string &scratch);

// Reads the next image candidate of a srcset value from `position` on and
// sets `url` to its URL (a view into `value`); returns false, with
// `position` at the end, when no candidate is left. Start with position 0.
//
// By the srcset rules: candidates are separated by commas and ASCII white
// space; a URL is a run of bytes that are not white space, less the commas
// at its end; what follows a URL up to the next comma outside parentheses
// is its descriptors, which are skipped. Descriptors are not checked: a
// candidate with descriptors a browser would refuse ("a.png 2x 2x") still
// names an address of the page, so its URL is given all the same.
bool NextSrcsetUrl(std::string_view value, std::size_t &position, std::string_view &url);

} // namespace ardvane
