/*
 * Builds failures with their finished messages and turns the place they were raised into a
 * pointer-sized number. The helpers that word common failures pass their caller's position on to
 * the constructor; left to its default there, it would name a line of this file instead.
 */
#include "core/base/exceptions.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace ardvane {

Exception::Exception(std::string message, SourcePosition where)
    : m_message(std::move(message)), m_raisedAt(where)
{}

const void *Exception::ExceptAddr() const
{
    return CodePosition(m_raisedAt);
}

const void *CodePosition(const SourcePosition &where)
{
    std::string_view file = where.file_name();
    if (const std::size_t slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    // FNV-1a, 32 bits: short, well spread for short names, and written down
    // everywhere, so a reader can recompute it for a file name.
    std::uint32_t hash = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended, which would change the hash's upper
    // bits.
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    constexpr int halfBits = sizeof(std::uintptr_t) * CHAR_BIT / 2;
    constexpr std::uintptr_t lowerHalf = (std::uintptr_t(1) << halfBits) - 1;
    const std::uintptr_t position =
        (std::uintptr_t(hash & lowerHalf) << halfBits) | (where.line() & lowerHalf);
    // A file whose hash is 0 at line 0 would give null, which means "no position".
    return reinterpret_cast<const void *>(position != 0 ? position : 1);
}

std::string SystemErrorText(int errorNumber)
{
    // Copied at once, since a later strerror call may overwrite its buffer.
    std::string text = std::strerror(errorNumber);
    while (!text.empty()) {
        const char last = text.back();
        if (last != ' ' && last != '\r' && last != '\n' && last != '.')
            break;
        text.pop_back();
    }
    return text;
}

EFCreateError CannotCreateFile(const std::string &path, int errorNumber, SourcePosition where)
{
    return EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(errorNumber),
                         where);
}

EFOpenError CannotOpenFile(const std::string &path, int errorNumber, SourcePosition where)
{
    return EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(errorNumber), where);
}

EWriteError StreamWriteError(SourcePosition where)
{
    return EWriteError("Stream write error", where);
}

EStringListError ListIndexError(long long index, SourcePosition where)
{
    return EStringListError("List index out of bounds (" + std::to_string(index) + ")", where);
}

EConvertError InvalidInteger(std::string_view text, SourcePosition where)
{
    std::string message;
    // The fixed wording takes 31 bytes, so the appends need no second allocation.
    message.reserve(text.size() + 32);
    message.append(1, '\'').append(text).append("' is not a valid integer value");
    return EConvertError(std::move(message), where);
}

std::string WithFullStop(const std::string &message)
{
    // "Stream write error" gains a full stop, but a message ending in ')' (41), as
    // ListIndexError's does, stays as it is, being below '.' (46). Unsigned comparison puts bytes
    // above 127, such as the end of a UTF-8 letter, among those that gain one.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

} // namespace ardvane
