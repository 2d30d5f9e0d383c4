#pragma once
// The parser's case tables: for each of the 256 byte values its lower-case,
// upper-case and swapped-case form under the user's locale. Searching reads
// only these tables and never calls into the locale.

#include <array>
#include <cstdint>

namespace ardvane {

struct CaseTables
{
    std::array<std::uint8_t, 256> lower{};
    std::array<std::uint8_t, 256> upper{};
    // The lower-case form of a byte the locale classes as upper case, the
    // upper-case form of one it classes as lower case, the byte otherwise.
    std::array<std::uint8_t, 256> swapped{};
    // True when every lower-case and swapped-case form differs from its byte
    // in bit 0x20 at most (ASCII, and the Latin-1 letters too). Then folding bytes with OR 0x20
    // never separates two bytes that the search would match, and the vector search may use it as a
    // prefilter.
    bool foldsByBit5 = true;
};

// The tables in force. Before InitCaseTables() runs they are those of the
// "C" locale (ASCII letters only), so code that never initialises them (a
// test, a tool) still searches correctly.
const CaseTables &caseTables();

// Rebuilds the tables for the current LC_CTYPE locale. The 26 ASCII letters
// pair with their other case in every locale, also where the locale would
// pair "I" with the dotless i and "i" with the dotted capital I (Turkish,
// Azeri). The bytes 0x80 to 0xFF take the forms and classes of the C
// library's ctype functions, one byte at a time, where the locale's
// characters are single bytes (ISO-8859-1, ISO-8859-9, ...), and are no
// letters in a multibyte locale such as UTF-8. The program calls it once at
// start-up, after setlocale(LC_CTYPE, "") and before it starts any thread.
void InitCaseTables();

// Builds tables from given lower-case and upper-case forms and classes
// (isUpper/isLower per byte); InitCaseTables uses it with the locale's.
CaseTables BuildCaseTables(const std::array<std::uint8_t, 256> &lowerForms,
                           const std::array<std::uint8_t, 256> &upperForms,
                           const std::array<bool, 256> &isUpper,
                           const std::array<bool, 256> &isLower);

// Puts `tables` in force. For start-up and for tests that model another
// code page; never while a search runs.
void SetCaseTables(const CaseTables &tables);

} // namespace ardvane
