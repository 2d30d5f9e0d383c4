/*
 * Gives each distinct old target a number that m_old, m_place and m_found share. The add method
 * marks the number of a find the old list holds and emits a new one at once. The finish method
 * then emits the numbers still unmarked, so it must follow the last add.
 */
#include "cli/listdiff.h"

#include "core/base/fileio.h"

namespace ardvane {

namespace {

// The window puts this item first in its list, and its saved list keeps it.
constexpr std::string_view kWindowHeading = "Sitede Bulunan Linkler";

} // namespace

std::unique_ptr<ListDiff> ListDiff::Open(const std::string &path, Emit emit)
{
    return std::make_unique<ListDiff>(ReadWholeFile(path), std::move(emit));
}

ListDiff::ListDiff(std::string oldList, Emit emit) : m_emit(std::move(emit))
{
    const auto keep = [this](std::string_view target) {
        // The size before the push is the target's number, and a repeat is not pushed: a, b, a
        // gives a = 0, b = 1.
        if (m_place.try_emplace(target, m_old.size()).second)
            m_old.push_back(target);
    };
    if (oldList.find('\0') != std::string::npos) {
        // Moved before any view is taken, because the kept views point into m_bytes.
        m_bytes = std::move(oldList);
        const std::string_view bytes = m_bytes;
        std::size_t from = 0;
        while (from < bytes.size()) {
            std::size_t end = bytes.find('\0', from);
            if (end == std::string_view::npos)
                end = bytes.size();
            keep(bytes.substr(from, end - from));
            from = end + 1;
        }
    } else {
        // Tested before oldList is moved away; a heading ended by LF alone stays a target.
        const bool windowHeading =
            std::string_view(oldList).starts_with(std::string(kWindowHeading) + "\r\n");
        m_lines.SetText(std::move(oldList));
        bool first = true;
        for (const std::string_view line : m_lines) {
            if (!(first && windowHeading))
                keep(line);
            first = false;
        }
    }
    m_found.assign(m_old.size(), false);
}

void ListDiff::emit(char sign, std::string_view target)
{
    m_record.assign(1, sign);
    m_record += ' ';
    m_record += target;
    m_emit(m_record);
}

void ListDiff::add(std::string_view find)
{
    if (const auto old = m_place.find(find); old != m_place.end()) {
        m_found[old->second] = true;
        return;
    }
    if (m_added.contains(find))
        return;
    // A deque does not move its strings as it grows, so the set's views stay valid.
    m_added.insert(m_addedStore.emplace_back(find));
    ++m_addedCount;
    emit('+', find);
}

void ListDiff::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    for (std::size_t i = 0; i < m_old.size(); ++i) {
        if (!m_found[i]) {
            ++m_removedCount;
            emit('-', m_old[i]);
        }
    }
}

} // namespace ardvane
