#pragma once
// The finds of one analysis.

#include "core/parser/taginfo.h"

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
    void AddTagInfo(const TTagInfo &info) { m_items.push_back(info); }
    // Drops every record.
    void Clear() { m_items.clear(); }
    // Orders the records by StartPos, smallest first. Records of equal
    // StartPos keep the order in which they were added.
    void SortByStartPos();

    std::vector<TTagInfo>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TTagInfo>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<TTagInfo> m_items;
};

} // namespace ardvane
