#pragma once
// Page bytes in a character set turned into UTF-8, as browsers decode them:
// a byte or sequence that is no character of the set becomes U+FFFD, never
// an error, so any bytes give valid UTF-8.
//
//   UTF-8          copied; each invalid sequence becomes one U+FFFD per
//                  maximal subpart (the longest start of a valid sequence,
//                  or one byte): "\xE2\x82" then "A" is U+FFFD "A", "\xC0\xAF"
//                  is two U+FFFD, a surrogate "\xED\xA0\x80" is three.
//   UTF-16LE/BE    pairs of bytes; an unpaired surrogate, or a last odd
//                  byte, is U+FFFD.
//   single-byte    (IBM866, ISO-8859-x, KOI8-R/U, macintosh, windows-874,
//                  windows-125x) by table: bytes below 0x80 are ASCII, a
//                  byte without a character is U+FFFD. windows-1252's five
//                  vendor-undefined bytes are the C1 controls of the same
//                  number (0x81 is U+0081), as in browsers.
//   x-user-defined bytes 0x80-0xFF are U+F780-U+F7FF.
//   multi-byte     (GBK, gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS,
//                  EUC-KR) through the C library's iconv with the tables
//                  browsers follow (GB18030, BIG5-HKSCS, EUC-JP, ISO-2022-JP,
//                  CP932, CP949), and a lone 0x80 as browsers read it
//                  (U+0080 in Shift_JIS, the euro sign in GBK and gb18030);
//                  a byte the C library cannot decode is U+FFFD and the
//                  next byte is tried afresh, so an ASCII byte after a bad
//                  lead byte is kept; a sequence cut off by the end is U+FFFD.
//   replacement    anything but nothing is one U+FFFD.
//
// A byte-order mark is not removed here: DetectCharset gives its length.

#include <string>
#include <string_view>

namespace ardvane {

// `bytes` in `charset` (a name CharsetFromLabel gives; any other counts as
// windows-1252) as UTF-8.
std::string DecodeToUtf8(std::string_view bytes, const std::string &charset);

// Appends `bytes` in `charset` to `out` as UTF-8, as DecodeToUtf8 does. For
// a piece of a page (one attribute value) of an ASCII-compatible set: a
// multi-byte set's characters must not be cut by the piece's ends.
void AppendDecodedUtf8(std::string &out, std::string_view bytes, std::string_view charset);

// True when every byte of a page in `charset` decodes on its own (the
// single-byte sets, x-user-defined, and any name counted as windows-1252):
// such a page may be decoded piece by piece, cut anywhere.
bool DecodesByteByByte(std::string_view charset);

// Appends `bytes` to `out` as UTF-8: valid sequences as they are, each
// invalid one as U+FFFD (maximal subparts, as above). Runs of ASCII are
// checked eight bytes at a time.
void AppendValidUtf8(std::string &out, std::string_view bytes);

} // namespace ardvane
