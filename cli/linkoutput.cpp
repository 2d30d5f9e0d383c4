/*
 * Turns finds into lines, JSON objects or CSV rows for one writer. add() picks the address to
 * show, drops repeats when asked, and sends the rest to the list comparison, if one is open, or to
 * the chosen format; the comparison hands its records back to the same writer through a callback.
 * flush() belongs after the last add(), since it finishes the comparison. SeenTargets, the set
 * that recognises repeats, keeps its strings in one buffer and finds them through a hash table of
 * offsets.
 */
#include "cli/linkoutput.h"

#include "cli/listdiff.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace ardvane {

void AppendJsonString(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0; // start of the run of bytes that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast a byte from 0x80 up could be negative and be escaped as a control
        // character. As it is, such bytes pass through unchanged, so the output is valid UTF-8
        // only if the text is.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F)
            continue;
        // Plain bytes are copied a run at a time. For a"b, the quote at index 1 sends out the a
        // and sets plain to 2; the b follows after the loop.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '\n':
            out.push_back('n');
            break;
        case '\r':
            out.push_back('r');
            break;
        case '\t':
            out.push_back('t');
            break;
        case '\b':
            out.push_back('b');
            break;
        case '\f':
            out.push_back('f');
            break;
        default:
            out.append("u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out.push_back('"');
}

namespace {

void appendNumber(std::string &out, std::size_t number)
{
    // A 64-bit number has at most 20 digits, so the conversion cannot run out of space and its
    // error code is not tested.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

void appendJsonOptional(std::string &out, const std::optional<std::string_view> &text)
{
    if (text)
        AppendJsonString(out, *text);
    else
        out.append("null");
}

} // namespace

void AppendJsonRecord(std::string &out, const LinkRecord &record, bool withResolved)
{
    out.append("{\"target\":");
    AppendJsonString(out, record.target);
    out.append(",\"text\":");
    appendJsonOptional(out, record.text);
    out.append(",\"tag\":");
    AppendJsonString(out, record.tag);
    out.append(",\"attribute\":");
    AppendJsonString(out, record.attribute);
    out.append(",\"line\":");
    appendNumber(out, record.line);
    if (withResolved) {
        out.append(",\"resolved\":");
        appendJsonOptional(out, record.resolved);
    }
    out.append("}\n");
}

void AppendCsvField(std::string &out, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    // A quote inside is doubled: a,"b" becomes "a,""b""".
    out.push_back('"');
    for (const char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendCsvHeader(std::string &out, bool withResolved)
{
    out.append(withResolved ? "target,text,tag,attribute,line,resolved\r\n"
                            : "target,text,tag,attribute,line\r\n");
}

void AppendCsvRecord(std::string &out, const LinkRecord &record, bool withResolved)
{
    AppendCsvField(out, record.target);
    out.push_back(',');
    // A missing text and an empty one both give an empty field here, while JSON tells them apart
    // with null.
    AppendCsvField(out, record.text.value_or(std::string_view()));
    out.push_back(',');
    AppendCsvField(out, record.tag);
    out.push_back(',');
    AppendCsvField(out, record.attribute);
    out.push_back(',');
    appendNumber(out, record.line);
    if (withResolved) {
        out.push_back(',');
        AppendCsvField(out, record.resolved.value_or(std::string_view()));
    }
    out.append("\r\n");
}

bool SeenTargets::insert(std::string_view target)
{
    // At least half the slots stay free, so the probe below always reaches a free one and ends.
    // The first call grows from nothing to 1024 slots; a call with 512 targets stored grows to
    // 2048, even if its target turns out to be a repeat.
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    // The table never has 2^32 slots: the hash's low half places a target.
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(target));
    // Slot counts are powers of two, so the mask can stand in for a modulo and wraps the probe to
    // the start.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.size == 0) {
            // The size is stored plus one: 0 marks a free slot, and an empty target can still be
            // held. An offset stays valid when m_bytes reallocates, where a pointer would not.
            slot = {m_bytes.size(), hash, static_cast<std::uint32_t>(target.size() + 1)};
            m_bytes.append(target);
            ++m_count;
            return true;
        }
        if (slot.hash == hash && slot.size == target.size() + 1 &&
            std::string_view(m_bytes).substr(slot.offset, target.size()) == target)
            return false;
    }
}

void SeenTargets::grow()
{
    std::vector<Slot> slots(std::max<std::size_t>(1024, 2 * m_slots.size()));
    const std::size_t mask = slots.size() - 1;
    for (const Slot &slot : m_slots) {
        if (slot.size == 0)
            continue;
        // The stored hash places the slot without reading its bytes again. The targets are already
        // distinct, so looking for a free slot is enough.
        std::size_t i = slot.hash & mask;
        while (slots[i].size != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    m_slots = std::move(slots);
}

LinkOutput::LinkOutput(std::FILE *stream, const ScanOptions &options)
    : m_writer(stream, options.nulTerminated ? '\0' : '\n'), m_format(options.format),
      m_withResolved(options.absolute), m_unique(options.unique),
      m_plainLines(options.format == OutputFormat::Lines && !options.unique &&
                   options.diffFile.empty())
{
    // The callback holds this, so the object must stay at its address while the comparison can
    // call it.
    if (!options.diffFile.empty())
        m_diff = ListDiff::Open(options.diffFile,
                                [this](std::string_view record) { m_writer.add(record); });
}

LinkOutput::~LinkOutput() = default;

bool LinkOutput::firstTime(std::string_view target)
{
    return m_seen.insert(target);
}

bool LinkOutput::add(const LinkRecord &record)
{
    // What a line shows, and what --unique compares: the address a target
    // resolves to, when there is one.
    const std::string_view shown =
        m_withResolved && record.resolved ? *record.resolved : record.target;
    // With resolving on, two different targets that lead to one address count as repeats.
    if (m_unique && !firstTime(shown))
        return false;
    ++m_written;
    if (m_diff) {
        // The comparison sees only the shown address, and the format switch is bypassed.
        m_diff->add(shown);
        return true;
    }
    switch (m_format) {
    case OutputFormat::Lines:
        m_writer.add(shown);
        break;
    case OutputFormat::Json:
        m_record.clear();
        AppendJsonRecord(m_record, record, m_withResolved);
        m_writer.write(m_record);
        break;
    case OutputFormat::Csv:
        m_record.clear();
        if (!m_headerWritten)
            AppendCsvHeader(m_record, m_withResolved);
        m_headerWritten = true;
        AppendCsvRecord(m_record, record, m_withResolved);
        m_writer.write(m_record);
        break;
    }
    return true;
}

void LinkOutput::flush()
{
    // Finished first, because the records it hands back land in m_writer, which is flushed last.
    if (m_diff)
        m_diff->finish();
    // A CSV of no rows still has its header.
    if (m_format == OutputFormat::Csv && !m_headerWritten) {
        m_record.clear();
        AppendCsvHeader(m_record, m_withResolved);
        m_writer.write(m_record);
        m_headerWritten = true;
    }
    m_writer.flush();
}

} // namespace ardvane
