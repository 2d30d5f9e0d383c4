#pragma once
// The failure kinds of our class library. Every failure carries its finished
// user-facing message; the kind's name and the code position where it was
// raised serve the failure box of the thread component.

#include <exception>
#include <string>
#include <string_view>

namespace ardvane {

// Base of every failure kind. `what()` is the message.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message);
    const char *what() const noexcept override { return m_message.c_str(); }
    const std::string &Message() const { return m_message; }
    // The kind's name, as in "EFOpenError".
    virtual const char *ClassName() const { return "Exception"; }
    // The code position at which the failure was made (the caller of the
    // constructor); never null.
    const void *ExceptAddr() const { return m_address; }

private:
    std::string m_message;
    const void *m_address;
};

#define ARDVANE_FAILURE_KIND(Name, Base)                                                           \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char *ClassName() const override { return #Name; }                                   \
    }

ARDVANE_FAILURE_KIND(EStreamError, Exception);
ARDVANE_FAILURE_KIND(EFileStreamError, EStreamError);
ARDVANE_FAILURE_KIND(EFCreateError, EFileStreamError);
ARDVANE_FAILURE_KIND(EFOpenError, EFileStreamError);
ARDVANE_FAILURE_KIND(EWriteError, EStreamError);
ARDVANE_FAILURE_KIND(EReadError, EStreamError);
ARDVANE_FAILURE_KIND(EStringListError, Exception);
ARDVANE_FAILURE_KIND(EConvertError, Exception);

#undef ARDVANE_FAILURE_KIND

// The system's description of an errno value (strerror), with blanks, line
// breaks and full stops at its end removed.
std::string SystemErrorText(int errorNumber);

// "Cannot create file "<path>". <system text>"
EFCreateError CannotCreateFile(const std::string &path, int errorNumber);
// "Cannot open file "<path>". <system text>"
EFOpenError CannotOpenFile(const std::string &path, int errorNumber);
// "Stream write error"
EWriteError StreamWriteError();
// "List index out of bounds (<index>)"
EStringListError ListIndexError(long long index);
// "'<text>' is not a valid integer value"
EConvertError InvalidInteger(std::string_view text);

// A message as the error boxes show it: a full stop is appended when the
// message is not empty and its last character's code is above that of '.'.
std::string WithFullStop(const std::string &message);

} // namespace ardvane
