#pragma once
// ardvane-scan --diff: this scan's finds against a list saved earlier, told
// as they change: "+ <target>" for each find the old list does not hold, as
// the find comes, and "- <target>" for each old target the scan did not find,
// once the scan is over, in the old list's order.
//
// The old list is one of:
//   - the window's saved list: one item a line, each ended by CR LF; a first
//     line that is the window's heading item ("Sitede Bulunan Linkler") is
//     no link and is left out;
//   - ardvane-scan's own output, one target a line (LF);
//   - ardvane-scan -0's output, each target ended by a NUL byte.
// A file that holds a NUL byte is read in the last form: each NUL ends a
// target. Any other is read by the string list's text rules: a line ends at
// CR, at LF or at CR LF. A last target without its end is kept; the empty
// target after the last end is none. A target holding a line break
// therefore matches only in the -0 form.
//
// Each target is told at most once: a find the page repeats gives one "+"
// line, at its first place, and a target the old list holds twice gives at
// most one "-" line, at its first place. Targets are compared byte for byte.
// The old list is held once, with a hash of its targets: the comparison takes
// time in proportion to the old list and the finds together.

#include "core/base/stringlist.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ardvane {

class ListDiff
{
public:
    // Takes one line of the diff: "+ " or "- " and the target, without a line
    // end (the caller ends it as its output does: ResultWriter::add). What it
    // throws goes through add or finish to their caller.
    using Emit = std::function<void(std::string_view record)>;

    // Reads the old list from the file at `path`. Throws EFOpenError "Cannot
    // open file "<full path>". <reason>" when it is missing or cannot be read
    // (a folder included).
    static std::unique_ptr<ListDiff> Open(const std::string &path, Emit emit);

    // Compares with the old list whose bytes are `oldList`.
    ListDiff(std::string oldList, Emit emit);
    ListDiff(const ListDiff &) = delete;
    ListDiff &operator=(const ListDiff &) = delete;

    // One find of the scan, in page order: told as "+ <find>" when the old
    // list does not hold it and it was not told before.
    void add(std::string_view find);

    // Ends the scan: tells "- <target>" for each old target that no find
    // matched, in the old list's order. Later calls tell nothing more.
    void finish();

    // How many "+" and "-" lines were told so far.
    std::size_t added() const { return m_addedCount; }
    std::size_t removed() const { return m_removedCount; }

private:
    void emit(char sign, std::string_view target);

    Emit m_emit;
    // The old list's bytes: as lines, or whole for the NUL form.
    TStringList m_lines;
    std::string m_bytes;
    // Each old target once, in order; where it stands in that order; whether
    // a find matched it.
    std::vector<std::string_view> m_old;
    std::unordered_map<std::string_view, std::size_t> m_place;
    std::vector<bool> m_found;
    // The new targets told so far (views into m_addedStore).
    std::deque<std::string> m_addedStore;
    std::unordered_set<std::string_view> m_added;
    std::string m_record;
    std::size_t m_addedCount = 0;
    std::size_t m_removedCount = 0;
    bool m_finished = false;
};

} // namespace ardvane
