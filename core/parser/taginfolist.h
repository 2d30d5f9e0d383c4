#pragma once
// The finds of one analysis.

#include "core/base/memoryadvice.h"
#include "core/parser/taginfo.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ardvane {

// Owns copies of the records it is given.
class TTagInfoList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Empty() const { return m_items.empty(); }

    // The record at `index`; throws EStringListError "List index out of
    // bounds (index)" when index is not in 0..Count()-1.
    const TTagInfo &Items(int index) const;

    // Appends a copy of `info`.
    void AddTagInfo(const TTagInfo &info)
    {
        // A page with millions of finds grows its list into fresh memory
        // each time the list doubles; a large list asks for huge pages
        // (ReserveLarge), where touching fresh memory costs far less.
        if (m_items.size() == m_items.capacity())
            ReserveLarge(m_items, std::max<std::size_t>(kFirstRoom, 2 * m_items.capacity()));
        m_items.push_back(info);
    }
    // Drops every record.
    void Clear() { m_items.clear(); }
    // Orders the records by StartPos, smallest first. Records of equal
    // StartPos keep the order in which they were added.
    void SortByStartPos();

    std::vector<TTagInfo>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TTagInfo>::const_iterator end() const { return m_items.end(); }

private:
    static constexpr std::size_t kFirstRoom = 64;
    std::vector<TTagInfo> m_items;
};

} // namespace ardvane
