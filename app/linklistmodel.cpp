#include "app/linklistmodel.h"

#include <algorithm>

namespace ardvane {

LinkListModel::LinkListModel(QObject *parent) : QAbstractListModel(parent) {}

TStringList &LinkListModel::openBlock()
{
    if (m_blocks.empty() || m_blocks.back().Count() == kBlockRows)
        m_blocks.emplace_back();
    return m_blocks.back();
}

void LinkListModel::append(std::string_view text)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    openBlock().Add(text);
    ++m_count;
    endInsertRows();
}

void LinkListModel::appendAll(const LinkBatch &texts)
{
    if (texts.empty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    std::size_t i = 0;
    while (i < texts.size()) {
        TStringList &block = openBlock();
        const std::size_t end =
            std::min(texts.size(), i + static_cast<std::size_t>(kBlockRows - block.Count()));
        block.Reserve(end - i, texts.begin(end - 1) + texts.length(end - 1) - texts.begin(i));
        for (; i < end; ++i)
            block.Add(texts.text(i));
    }
    m_count += static_cast<int>(texts.size());
    endInsertRows();
}

void LinkListModel::clear()
{
    beginResetModel();
    m_blocks.clear();
    m_count = 0;
    endResetModel();
}

std::string_view LinkListModel::text(int row) const
{
    return m_blocks[static_cast<std::size_t>(row / kBlockRows)].Strings(row % kBlockRows);
}

void LinkListModel::setText(int row, std::string_view text)
{
    m_blocks[static_cast<std::size_t>(row / kBlockRows)].Put(row % kBlockRows, text);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int LinkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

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

std::size_t LinkListModel::overheadBytes() const
{
    std::size_t bytes = m_blocks.capacity() * sizeof(TStringList);
    for (const TStringList &block : m_blocks)
        bytes += block.OverheadBytes();
    return bytes;
}

} // namespace ardvane
