#include "platform/base/stringlist.h"

#include "platform/base/exceptions.h"
#include "platform/base/fileio.h"

#include <cstring>

namespace ardvane {

namespace {

// Calls `emit(line)` for every line of `bytes` by the loading rules: a line
// ends at CR, LF or CR LF; LF CR is two line ends; a NUL ends the text; a
// last line without a line end still counts.
template <typename Emit> void forEachLine(std::string_view bytes, Emit emit)
{
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        emit(std::string_view(p, static_cast<std::size_t>(q - p)));
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n')
            q += 2;
        else if (q < end)
            ++q;
        p = q;
    }
}

} // namespace

const std::string &TStringList::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return m_lines[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, std::string line)
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    m_lines[static_cast<std::size_t>(index)] = std::move(line);
}

std::string TStringList::Text() const
{
    std::size_t size = 0;
    for (const std::string &line : m_lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string &line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text)
{
    m_lines.clear();
    forEachLine(text, [this](std::string_view line) { m_lines.emplace_back(line); });
}

std::string TStringList::NormalizedText(std::string_view bytes)
{
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    // Every line end becomes CR LF, so the text grows by at most one byte per
    // line end; count them first to allocate once.
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lineEnds;
    }
    std::string text;
    text.resize(bytes.size() + lineEnds + 2);
    char *out = text.data();
    forEachLine(bytes, [&out](std::string_view line) {
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    });
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

void TStringList::LoadFromFile(const std::string &path)
{
    SetText(ReadWholeFile(path));
}

void TStringList::SaveToFile(const std::string &path) const
{
    WriteNewFile(path, Text());
}

} // namespace ardvane
