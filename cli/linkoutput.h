#pragma once
// The finds as ardvane-scan writes them: one per line (or NUL-ended), JSON
// Lines or RFC 4180 CSV, each find written as it comes, never collected.

#include "cli/resultwriter.h"
#include "cli/scanoptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardvane {

class ListDiff;

// One find with what the formats tell of it. The views are valid during the
// call they are passed to. A rule-mode find has only its target.
struct LinkRecord
{
    std::string_view target; // as written in the page (references decoded)
    // The link's text, white space collapsed; none but for an a href.
    std::optional<std::string_view> text;
    std::string_view tag;       // e.g. "a"
    std::string_view attribute; // e.g. "href"
    std::size_t line = 0;       // 1-based line of the tag
    // With --absolute: the target resolved against the page's base, or none
    // when it names no address (javascript:, bad syntax).
    std::optional<std::string_view> resolved;
};

// Appends `text` as a JSON string, quotes included: '"', '\' and the C0
// controls and DEL escaped (\n, \t, ... or \u00XX), every other byte as it
// is. `text` must be UTF-8 for the result to be.
void AppendJsonString(std::string &out, std::string_view text);

// Appends one JSON Lines record: {"target":..,"text":..,"tag":..,
// "attribute":..,"line":..} and, when `withResolved`, "resolved" (null for a
// target that names no address), then a line feed.
void AppendJsonRecord(std::string &out, const LinkRecord &record, bool withResolved);

// Appends one RFC 4180 field: as it is, or in double quotes with quotes
// doubled when it holds a comma, a double quote, CR or LF.
void AppendCsvField(std::string &out, std::string_view field);

// The CSV header row, and one record's row, each ending in CR LF. A missing
// text or resolved address is an empty field.
void AppendCsvHeader(std::string &out, bool withResolved);
void AppendCsvRecord(std::string &out, const LinkRecord &record, bool withResolved);

// A set of targets for --unique: each kept once, its bytes one after another
// in one buffer and found by an open-addressing table of their hashes, so
// that a million targets cost a few large allocations, not a million small
// ones.
class SeenTargets
{
public:
    // Adds `target`; true when it was not in the set yet.
    bool insert(std::string_view target);

private:
    struct Slot
    {
        std::uint64_t offset = 0; // in m_bytes
        std::uint32_t hash = 0;   // the low half of the target's hash, which places it
        std::uint32_t size = 0;   // the target's length plus one; 0: unused
    };
    void grow();

    std::string m_bytes;
    std::vector<Slot> m_slots; // a power of two, at most half used
    std::size_t m_count = 0;
};

// Writes finds in the format the options choose, dropping repeats with
// --unique; with --diff, what changed against the old list instead.
class LinkOutput
{
public:
    // Writes to `stream` (not owned). With --diff, reads the old list first:
    // throws EFOpenError when it cannot be read.
    LinkOutput(std::FILE *stream, const ScanOptions &options);
    ~LinkOutput();

    // Writes one find (the header row first, for CSV). Returns false, writing
    // nothing, for a repeat that --unique drops. Throws what ResultWriter
    // throws.
    bool add(const LinkRecord &record);
    // The same for a find that is its target alone (the rule mode's): in
    // plain lines, as most scans write them, a copy into the output's batch.
    bool add(std::string_view target)
    {
        if (m_plainLines) {
            ++m_written;
            m_writer.add(target);
            return true;
        }
        LinkRecord record;
        record.target = target;
        return add(record);
    }

    // The finds taken so far (written, or compared with --diff).
    std::size_t written() const { return m_written; }

    // Ends the output: with --diff, tells the old targets that were not
    // found; then writes what is queued. Throws what ResultWriter throws.
    void flush();

private:
    // True the first time `target` is seen.
    bool firstTime(std::string_view target);

    ResultWriter m_writer;
    std::unique_ptr<ListDiff> m_diff;
    OutputFormat m_format;
    bool m_withResolved;
    bool m_unique;
    // One find a line, every find, no comparison: the target is the line.
    bool m_plainLines;
    SeenTargets m_seen;
    std::string m_record; // reused for each find
    std::size_t m_written = 0;
    bool m_headerWritten = false;
};

} // namespace ardvane
