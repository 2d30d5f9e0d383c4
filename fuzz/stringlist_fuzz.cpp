// Any bytes loaded as a string list's text. Its text form must then have CR
// LF after every line and nowhere else, hold no NUL, agree with the one-pass
// normalisation and with a plain reference of the loading rules, and load
// back to the same lines. The streaming CR LF writer, fed the bytes cut at
// any point (and byte by byte), must write the same text, also into the room
// a text offers it.

#include "core/base/crlfwriter.h"
#include "core/base/stringlist.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ardvane::TStringList;
using ardvane::fuzz::check;

// The loading rules, one byte at a time: a line ends at CR, at LF or at CR
// LF (LF CR is two line ends); a NUL ends the text; a last line without a
// line end is kept.
std::vector<std::string> referenceLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false; // a line has begun and not yet ended
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0')
            break;
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        line += c;
        open = true;
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// The bytes through the CR LF writer in the given pieces, with a small block
// so that block ends fall everywhere too. With `roomBytes`, the writer
// writes its blocks into room of that size that the text offers (as the
// page's text does), and the text takes a block found there as it lies.
std::string streamed(std::string_view bytes, const std::vector<std::size_t> &cuts,
                     std::size_t roomBytes = 0)
{
    std::string text;
    // Room for every byte the text can come to (each line end at most
    // doubles), so that the room never moves while a block is in it.
    std::string memory(2 * bytes.size() + 2, '\0');
    std::size_t kept = 0;
    const auto room = [&]() -> std::span<char> {
        return {memory.data() + kept, std::min(roomBytes, memory.size() - kept)};
    };
    const auto take = [&](std::string_view block) {
        if (roomBytes > 0) {
            if (block.data() != memory.data() + kept) {
                check(block.size() <= memory.size() - kept, "a copied block fits");
                std::copy(block.begin(), block.end(), memory.begin() + std::ptrdiff_t(kept));
            }
            kept += block.size();
            text.assign(memory.data(), kept);
        } else {
            text += block;
        }
    };
    ardvane::CrLfWriter writer(
        take, roomBytes > 0 ? ardvane::CrLfWriter::Room(room) : ardvane::CrLfWriter::Room(), 5);
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        writer.Write(bytes.substr(from, cut - from));
        from = cut;
    }
    writer.Write(bytes.substr(from));
    writer.Finish();
    check(writer.Written() == text.size(), "the writer counts what it wrote");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TStringList list;
    list.SetText(bytes);
    const std::string text = list.Text();

    check(text.find('\0') == std::string::npos, "no NUL in the text");
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            check(i + 1 < text.size() && text[i + 1] == '\n', "every CR starts a CR LF");
            ++lineEnds;
        } else if (text[i] == '\n') {
            check(i > 0 && text[i - 1] == '\r', "every LF ends a CR LF");
        }
    }
    check(text.empty() || text.ends_with("\r\n"), "the last line has its CR LF too");
    check(static_cast<int>(lineEnds) == list.Count(), "one CR LF per line");
    check(list.Lines() == referenceLines(bytes), "the lines follow the loading rules");
    check(TStringList::NormalizedText(bytes) == text, "the one-pass text is the same");
    std::string joined(bytes);
    joined.reserve(2 * bytes.size() + 2);
    TStringList::NormalizeText(joined);
    check(joined == text, "the text joined in its own storage is the same");

    check(streamed(bytes, {}) == text, "the streamed text is the same");
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        check(streamed(bytes, {cut}) == text, "the streamed text is the same whatever the cut");
        if (cut > 0 && cut < bytes.size())
            everyByte.push_back(cut);
    }
    check(streamed(bytes, everyByte) == text, "the text streamed byte by byte is the same");
    // Into the room the text offers: rooms smaller than a line end, than the
    // block and larger than it.
    for (const std::size_t roomBytes : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        check(streamed(bytes, {}, roomBytes) == text,
              "the text streamed into its room is the same");
        check(streamed(bytes, everyByte, roomBytes) == text,
              "the text streamed byte by byte into its room is the same");
    }

    TStringList again;
    again.SetText(text);
    check(again.Lines() == list.Lines(), "the text loads back to the same lines");
    check(again.Text() == text, "the text form is stable");
    return 0;
}
