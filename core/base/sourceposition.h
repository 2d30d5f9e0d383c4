#pragma once
// Where in the source a piece of code stands: a file name and a line.
//
// The same idea as std::source_location, on the compiler built-ins that both
// GCC and Clang have: the fuzz build's Clang cannot compile the standard
// library's own <source_location>. Used as a default argument, current() is
// the position of the caller.

#include <concepts>

namespace ardvane {

class SourcePosition
{
public:
    // The position of the expression that calls this (as a default argument:
    // of the caller of the function that has it).
    static constexpr SourcePosition current(const char *file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept
    {
        return SourcePosition(file, line);
    }

    constexpr SourcePosition() noexcept = default;
    // Takes over any position that tells a file name and a line, such as a
    // std::source_location.
    template <class Location>
    requires requires(const Location &location)
    {
        {
            location.file_name()
            } -> std::convertible_to<const char *>;
        {
            location.line()
            } -> std::convertible_to<unsigned>;
    }
    constexpr SourcePosition(const Location &location) noexcept
        : m_file(location.file_name()), m_line(location.line())
    {}

    // The file as the compiler named it (with its folders); never null.
    constexpr const char *file_name() const noexcept { return m_file; }
    // From 1; 0 for a position made without one.
    constexpr unsigned line() const noexcept { return m_line; }

private:
    constexpr SourcePosition(const char *file, unsigned line) noexcept : m_file(file), m_line(line)
    {}

    const char *m_file = "";
    unsigned m_line = 0;
};

} // namespace ardvane
