#include "core/parser/casetables.h"

#include <cctype>
#include <cstdlib>

namespace ardvane {

namespace {

constexpr CaseTables asciiCaseTables()
{
    CaseTables tables;
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool isUpper = c >= 'A' && c <= 'Z';
        const bool isLower = c >= 'a' && c <= 'z';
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
        tables.swapped[c] = isUpper[c] ? lowerForms[c] : isLower[c] ? upperForms[c] : byte;
        for (std::uint8_t form : {tables.lower[c], tables.swapped[c]}) {
            if ((form | 0x20) != (byte | 0x20))
                tables.foldsByBit5 = false;
        }
    }
    return tables;
}

void InitCaseTables()
{
    std::array<std::uint8_t, 256> lowerForms{};
    std::array<std::uint8_t, 256> upperForms{};
    std::array<bool, 256> isUpper{};
    std::array<bool, 256> isLower{};
    // Only a locale whose characters are one byte each says what a byte
    // above 0x7F is; in a multibyte one (UTF-8) such a byte is no character.
    const bool singleByte = MB_CUR_MAX == 1;
    const auto asByte = [](int form, int byte) {
        return static_cast<std::uint8_t>(form >= 0 && form <= 0xFF ? form : byte);
    };
    for (int c = 0; c < 256; ++c) {
        if (c < 0x80) {
            // The 26 ASCII letters pair in every locale. The locale's own
            // forms may not: a Turkish one lowers "I" to the dotless i, and
            // where that is no single byte (UTF-8) it leaves "I" as it is;
            // either way "I" would no longer match "i".
            isUpper[c] = c >= 'A' && c <= 'Z';
            isLower[c] = c >= 'a' && c <= 'z';
            lowerForms[c] = static_cast<std::uint8_t>(isUpper[c] ? c | 0x20 : c);
            upperForms[c] = static_cast<std::uint8_t>(isLower[c] ? c & ~0x20 : c);
        } else if (singleByte) {
            // The ctype functions take an unsigned char value; in a
            // single-byte locale their forms are bytes too.
            lowerForms[c] = asByte(std::tolower(c), c);
            upperForms[c] = asByte(std::toupper(c), c);
            isUpper[c] = std::isupper(c) != 0;
            isLower[c] = std::islower(c) != 0;
        } else {
            lowerForms[c] = static_cast<std::uint8_t>(c);
            upperForms[c] = static_cast<std::uint8_t>(c);
        }
    }
    g_tables = BuildCaseTables(lowerForms, upperForms, isUpper, isLower);
}

void SetCaseTables(const CaseTables &tables)
{
    g_tables = tables;
}

} // namespace ardvane
