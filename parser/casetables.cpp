/*
 * Keeps one shared set of 256-entry tables that give the lower, upper and swapped case of a byte.
 * The set starts out knowing ASCII letters only; InitCaseTables rebuilds it from the C locale, and
 * SetCaseTables installs a ready-made one. Both overwrite the same object, so references already
 * handed out by caseTables() see the new contents.
 */
#include "parser/casetables.h"

#include <cctype>

namespace ardvane {

namespace {

constexpr CaseTables asciiCaseTables()
{
    CaseTables tables;
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool isUpper = c >= 'A' && c <= 'Z';
        const bool isLower = c >= 'a' && c <= 'z';
        // ASCII cases differ in bit 0x20 alone: 'A' 0x41 becomes 0x61, and clearing the bit turns
        // it back.
        tables.lower[c] = isUpper ? static_cast<std::uint8_t>(c | 0x20) : byte;
        tables.upper[c] = isLower ? static_cast<std::uint8_t>(c & ~0x20) : byte;
        tables.swapped[c] = isUpper ? tables.lower[c] : isLower ? tables.upper[c] : byte;
    }
    tables.foldsByBit5 = true;
    return tables;
}

// Constant-initialised, so the tables are valid before any constructor of
// another translation unit runs.
constinit CaseTables g_tables = asciiCaseTables();

} // namespace

const CaseTables &caseTables()
{
    return g_tables;
}

CaseTables BuildCaseTables(const std::array<std::uint8_t, 256> &lowerForms,
                           const std::array<std::uint8_t, 256> &upperForms,
                           const std::array<bool, 256> &isUpper,
                           const std::array<bool, 256> &isLower)
{
    CaseTables tables;
    tables.foldsByBit5 = true;
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        tables.lower[c] = lowerForms[c];
        tables.upper[c] = upperForms[c];
        // A byte classed as both cases counts as upper; one in neither class stays itself.
        tables.swapped[c] = isUpper[c] ? lowerForms[c] : isLower[c] ? upperForms[c] : byte;
        for (std::uint8_t form : {tables.lower[c], tables.swapped[c]}) {
            // Setting bit 0x20 on both sides ignores it: 0x41 to 0x61 passes, while 0xA8 to 0xB8
            // clears the flag for the whole set.
            if ((form | 0x20) != (byte | 0x20))
                tables.foldsByBit5 = false;
        }
    }
    return tables;
}

// Reads the locale in force at the call; a later setlocale changes nothing until this runs again.
void InitCaseTables()
{
    std::array<std::uint8_t, 256> lowerForms{};
    std::array<std::uint8_t, 256> upperForms{};
    std::array<bool, 256> isUpper{};
    std::array<bool, 256> isLower{};
    for (int c = 0; c < 256; ++c) {
        // The ctype functions take an unsigned char value; their results stay
        // within a byte for a byte-wide locale and are cut to one otherwise.
        lowerForms[c] = static_cast<std::uint8_t>(std::tolower(c));
        upperForms[c] = static_cast<std::uint8_t>(std::toupper(c));
        isUpper[c] = std::isupper(c) != 0;
        isLower[c] = std::islower(c) != 0;
    }
    g_tables = BuildCaseTables(lowerForms, upperForms, isUpper, isLower);
}

void SetCaseTables(const CaseTables &tables)
{
    g_tables = tables;
}

} // namespace ardvane
