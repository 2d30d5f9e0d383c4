#include "app/linklistmodel.h"

#include "core/base/exceptions.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace ardvane {

namespace {

// True when every place and length in `text` fits a record's 32 bits.
bool fitsRecords(std::string_view text)
{
    return text.size() <= UINT32_MAX;
}

} // namespace

LinkListModel::LinkListModel(QObject *parent) : QAbstractListModel(parent) {}

// Every block but the last is full, so division finds the record directly: row 8197 is record 5 of
// block 2. The range check must come before the cast, which would turn a negative row into a huge
// index.
const LinkListModel::Item &LinkListModel::item(int row) const
{
    if (row < 0 || row >= m_count)
        throw ListIndexError(row);
    const auto index = static_cast<std::size_t>(row);
    return m_blocks[index / kBlockRows][index % kBlockRows];
}

LinkListModel::Item &LinkListModel::item(int row)
{
    return const_cast<Item &>(std::as_const(*this).item(row));
}

// Reserving the whole block up front means push_back never reallocates it. When the outer vector
// grows, it moves the blocks' handles and leaves the records where they are.
void LinkListModel::addItem(const Item &item)
{
    // Blocks are made whole and never move; only the list of blocks grows.
    if (m_blocks.empty() || m_blocks.back().size() == kBlockRows) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kBlockRows);
    }
    m_blocks.back().push_back(item);
    ++m_count;
}

std::uint32_t LinkListModel::sourceOf(const SharedText &text)
{
    // The links of one scan come in many chunks, all of one text. Texts that
    // begin at the same byte are that text seen as it grew: the longest is
    // kept, and holds every item of the shorter ones.
    if (m_sources.empty() || m_sources.back().data != text.data)
        m_sources.push_back(text);
    else if (text.size > m_sources.back().size)
        m_sources.back() = text;
    return static_cast<std::uint32_t>(m_sources.size() - 1);
}

std::uint32_t LinkListModel::addCopy(std::string_view text)
{
    m_copies.Add(text);
    return static_cast<std::uint32_t>(m_copies.Count() - 1);
}

// Qt wants the first and last new row, both inclusive, before the data changes: 3 rows added to 10
// are announced as 10 to 12. An empty range cannot be expressed that way, hence the early return.
// `fill` must add exactly `rows` items, or views and model disagree.
template <typename Fill> void LinkListModel::insertAtEnd(int rows, Fill fill)
{
    if (rows <= 0)
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + rows - 1);
    fill();
    endInsertRows();
}

void LinkListModel::append(std::string_view text)
{
    insertAtEnd(1, [&] { addItem(Item{kOwnCopy, addCopy(text), 0}); });
}

int LinkListModel::appendAll(std::vector<LinkChunk> &&chunks)
{
    int rows = 0;
    for (const LinkChunk &chunk : chunks)
        rows += chunk.Count();
    insertAtEnd(rows, [&] {
        for (const LinkChunk &chunk : chunks) {
            if (!chunk.text) {
                for (const std::string_view line : chunk.copies)
                    addItem(Item{kOwnCopy, addCopy(line), 0});
                continue;
            }
            // A chunk with a text but no spans is passed over, so that its text is not kept alive
            // without an item to use it.
            if (chunk.spans.empty())
                continue;
            const std::uint32_t source = sourceOf(chunk.text);
            for (const LinkSpan &span : chunk.spans)
                addItem(Item{source, span.offset, span.length});
        }
    });
    chunks.clear();
    return rows;
}

void LinkListModel::appendAll(std::vector<TStringList> &&texts)
{
    int rows = 0;
    for (const TStringList &list : texts)
        rows += list.Count();
    insertAtEnd(rows, [&] {
        for (TStringList &list : texts) {
            // A long list whose bytes exceed 32-bit offsets is copied line by line as well, since
            // its records could not address them.
            if (list.Count() < kCopiedRows || !fitsRecords(list.Bytes())) {
                for (const std::string_view line : list)
                    addItem(Item{kOwnCopy, addCopy(line), 0});
                continue;
            }
            // The list is moved to its final owner before any address is taken, so the offsets
            // below are measured in the storage that the items will refer to. Being const there,
            // it cannot be edited under them.
            auto owner = std::make_shared<const TStringList>(std::move(list));
            const std::string_view bytes = owner->Bytes();
            const std::uint32_t source = sourceOf(SharedText::Within(owner, bytes));
            for (const std::string_view line : *owner)
                addItem(Item{source, static_cast<std::uint32_t>(line.data() - bytes.data()),
                             static_cast<std::uint32_t>(line.size())});
        }
    });
    texts.clear();
}

void LinkListModel::clear()
{
    beginResetModel();
    m_blocks.clear();
    m_sources.clear();
    m_copies.Clear();
    m_count = 0;
    endResetModel();
}

// For an own copy, `offset` is a line number in m_copies and `length` is unused; otherwise both
// describe a piece of the source.
std::string_view LinkListModel::text(int row) const
{
    const Item &found = item(row);
    if (found.source == kOwnCopy)
        return m_copies.Strings(static_cast<int>(found.offset));
    return m_sources[found.source].View().substr(found.offset, found.length);
}

// A row that already has its own copy reuses its line, so repeated edits do not pile up lines. The
// first edit of a shared row adds a line and redirects just this record, so overlapping links keep
// their bytes. The source stays held until clear().
void LinkListModel::setText(int row, std::string_view text)
{
    Item &edited = item(row);
    if (edited.source == kOwnCopy)
        m_copies.Put(static_cast<int>(edited.offset), text);
    else
        edited = Item{kOwnCopy, addCopy(text), 0};
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int LinkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

// A stale or foreign index yields an empty value here, before text() could throw into the view
// that asked.
QVariant LinkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const std::string_view bytes = text(index.row());
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return {};
}

bool LinkListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= count())
        return false;
    // The array must outlive the call below, which gets only a view of its bytes.
    const QByteArray bytes = value.toString().toUtf8();
    setText(index.row(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

Qt::ItemFlags LinkListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

// Counts capacities, not sizes, so reserved room is included: a block of 4096 records takes 49152
// bytes even when it holds one.
std::size_t LinkListModel::ownBytes() const
{
    std::size_t bytes = m_blocks.capacity() * sizeof(m_blocks[0]) +
                        m_sources.capacity() * sizeof(SharedText) + m_copies.LineBytes() +
                        m_copies.OverheadBytes();
    for (const std::vector<Item> &block : m_blocks)
        bytes += block.capacity() * sizeof(Item);
    return bytes;
}

std::size_t LinkListModel::sharedTextBytes() const
{
    // Several scans of one page have several texts; one text taken over in
    // several runs of sources counts once.
    std::vector<std::pair<const char *, std::size_t>> texts;
    texts.reserve(m_sources.size());
    for (const SharedText &source : m_sources)
        texts.emplace_back(source.data.get(), source.size);
    // unique() drops only neighbours, so equal entries must first be sorted together. Sources A,
    // B, A of 100, 50 and 100 bytes add up to 150.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::size_t bytes = 0;
    for (const auto &[data, size] : texts)
        bytes += size;
    return bytes;
}

std::size_t LinkListModel::overheadBytes() const
{
    return ownBytes() - m_copies.LineBytes();
}

} // namespace ardvane
