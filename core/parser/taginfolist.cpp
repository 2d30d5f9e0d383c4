#include "core/parser/taginfolist.h"

#include "core/base/exceptions.h"

#include <algorithm>

namespace ardvane {

const TTagInfo &TTagInfoList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

void TTagInfoList::SortByStartPos()
{
    const auto byStartPos = [](const TTagInfo &a, const TTagInfo &b) {
        return a.StartPos < b.StartPos;
    };
    // The finds of one rule arrive in text order already: with one rule there
    // is nothing to do, and checking costs far less than sorting millions.
    if (std::is_sorted(m_items.begin(), m_items.end(), byStartPos))
        return;
    // A stable sort, so that equal positions of several rules come in rule
    // order every time.
    std::stable_sort(m_items.begin(), m_items.end(), byStartPos);
}

} // namespace ardvane
