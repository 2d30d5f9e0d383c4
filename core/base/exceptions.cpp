#include "core/base/exceptions.h"

#include <cstring>

namespace ardvane {

// The constructor is kept out of line so that its return address is the code
// that raised the failure, which the failure box reports.
__attribute__((noinline)) Exception::Exception(std::string message)
    : m_message(std::move(message)), m_address(__builtin_return_address(0))
{}

std::string SystemErrorText(int errorNumber)
{
    std::string text = std::strerror(errorNumber);
    while (!text.empty()) {
        const char last = text.back();
        if (last != ' ' && last != '\r' && last != '\n' && last != '.')
            break;
        text.pop_back();
    }
    return text;
}

EFCreateError CannotCreateFile(const std::string &path, int errorNumber)
{
    return EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(errorNumber));
}

EFOpenError CannotOpenFile(const std::string &path, int errorNumber)
{
    return EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(errorNumber));
}

EWriteError StreamWriteError()
{
    return EWriteError("Stream write error");
}

EStringListError ListIndexError(long long index)
{
    return EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

EConvertError InvalidInteger(std::string_view text)
{
    std::string message;
    message.reserve(text.size() + 32);
    message.append(1, '\'').append(text).append("' is not a valid integer value");
    return EConvertError(std::move(message));
}

std::string WithFullStop(const std::string &message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

} // namespace ardvane
