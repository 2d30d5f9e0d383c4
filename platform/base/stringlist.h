#pragma once
// An ordered list of byte strings with the class library's text rules.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

class TStringList
{
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(m_lines.size()); }
    bool Empty() const { return m_lines.empty(); }

    // The line at `index`; throws EStringListError "List index out of bounds
    // (index)" when index is not in 0..Count()-1.
    const std::string &Strings(int index) const;
    // Replaces the line at `index`; same failure as Strings.
    void Put(int index, std::string line);

    void Add(std::string line) { m_lines.push_back(std::move(line)); }
    void Clear() { m_lines.clear(); }
    void Assign(const TStringList &other) { m_lines = other.m_lines; }

    // Text form: every line followed by CR LF, the last one too; an empty
    // list gives the empty text.
    std::string Text() const;
    // Replaces the lines by those of `text`: a line ends at CR, at LF or at
    // CR LF (LF followed by CR is two line ends); a last line without a line
    // end is kept; a NUL byte ends the text and what follows it is dropped.
    void SetText(std::string_view text);

    // Hands Text() to `write` in order, in blocks of about a megabyte, so
    // that a large list is written without building its whole text.
    template <typename Write> void WriteText(Write write) const
    {
        constexpr std::size_t kBlock = 1 << 20;
        std::string block;
        block.reserve(kBlock);
        for (const std::string &line : m_lines) {
            if (block.size() + line.size() + 2 > kBlock && !block.empty()) {
                write(std::string_view(block));
                block.clear();
            }
            if (line.size() + 2 > kBlock) {
                write(std::string_view(line));
                write(std::string_view("\r\n", 2));
                continue;
            }
            block += line;
            block += "\r\n";
        }
        if (!block.empty())
            write(std::string_view(block));
    }

    // Reads the whole file and loads it as SetText does. Throws EFOpenError
    // "Cannot open file ..." when it cannot be opened or read.
    void LoadFromFile(const std::string &path);
    // Creates the file anew (an existing one is replaced) and writes Text().
    // Throws EFCreateError when it cannot be created, EWriteError "Stream
    // write error" when the system stores less than asked.
    void SaveToFile(const std::string &path) const;

    // The same as loading `bytes` with SetText and taking Text(), in one pass
    // and without building the lines.
    static std::string NormalizedText(std::string_view bytes);

    const std::vector<std::string> &Lines() const { return m_lines; }
    std::vector<std::string>::const_iterator begin() const { return m_lines.begin(); }
    std::vector<std::string>::const_iterator end() const { return m_lines.end(); }

private:
    std::vector<std::string> m_lines;
};

} // namespace ardvane
