#pragma once
// The failure kinds of our class library. Every failure carries its finished
// user-facing message; the kind's name and the code position where it was
// raised serve the failure box of the thread component.
//
// Where a failure was raised is the source position of the expression that
// made it: the constructors and the helpers below take a SourcePosition
// whose default is their caller's position, so a helper such as
// StreamWriteError() reports the line that called it, not a line of its own.
//
// The failure box shows that position as an address (ExceptAddr): a number of
// a pointer's width whose upper half is a hash of the raising file's name and
// whose lower half is the line. With 64-bit pointers it reads as 16 hexadecimal
// digits: the first eight name the file (the 32-bit FNV-1a hash of its name
// without folders, so that it does not depend on where the tree or the build
// lies), the last eight are the line number. The same place always shows the
// same address, in every run and every build of the same source; two lines
// show two addresses (unless two files' names share a hash). It is not a
// machine address: a code address would change with every build and, with the
// program loaded at a random place, with every run; nor would a return address
// name the raising line once the raising code is inlined.

#include "core/base/sourceposition.h"
#include <exception>
#include <string>
#include <string_view>

namespace ardvane {

// Base of every failure kind. `what()` is the message.
class Exception : public std::exception
{
public:
    // `where` is left to its default by the code that raises the failure:
    // then it is the position of the expression that constructs it.
    explicit Exception(std::string message, SourcePosition where = SourcePosition::current());
    const char *what() const noexcept override { return m_message.c_str(); }
    const std::string &Message() const { return m_message; }
    // The kind's name, as in "EFOpenError".
    virtual const char *ClassName() const { return "Exception"; }
    // Where the failure was raised.
    const SourcePosition &RaisedAt() const { return m_raisedAt; }
    // RaisedAt as the failure box shows it: CodePosition(RaisedAt()); never null.
    const void *ExceptAddr() const;

private:
    std::string m_message;
    SourcePosition m_raisedAt;
};

// The address that stands for a source position (see the top of this file):
// the hash of the file's name without folders in the upper half of a
// pointer's width, the line in the lower half.
const void *CodePosition(const SourcePosition &where);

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

// The helpers make the failures that several places raise, with the message
// worded once. Each is raised where it is called: `where` keeps its default.

// "Cannot create file "<path>". <system text>"
EFCreateError CannotCreateFile(const std::string &path, int errorNumber,
                               SourcePosition where = SourcePosition::current());
// "Cannot open file "<path>". <system text>"
EFOpenError CannotOpenFile(const std::string &path, int errorNumber,
                           SourcePosition where = SourcePosition::current());
// "Stream write error"
EWriteError StreamWriteError(SourcePosition where = SourcePosition::current());
// "List index out of bounds (<index>)"
EStringListError ListIndexError(long long index, SourcePosition where = SourcePosition::current());
// "'<text>' is not a valid integer value"
EConvertError InvalidInteger(std::string_view text,
                             SourcePosition where = SourcePosition::current());

// A message as the error boxes show it: a full stop is appended when the
// message is not empty and its last character's code is above that of '.'.
std::string WithFullStop(const std::string &message);

} // namespace ardvane
