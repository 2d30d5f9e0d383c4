#include "app/linklistmodel.h"

namespace ardvane {

LinkListModel::LinkListModel(QObject *parent) : QAbstractListModel(parent) {}

void LinkListModel::append(std::string_view text)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_texts.Add(text);
    endInsertRows();
}

void LinkListModel::appendAll(const LinkBatch &texts)
{
    if (texts.empty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    m_texts.Reserve(texts.size(), texts.bytes().size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_texts.Add(texts.text(i));
    endInsertRows();
}

void LinkListModel::clear()
{
    beginResetModel();
    m_texts.Clear();
    endResetModel();
}

std::string_view LinkListModel::text(int row) const
{
    return m_texts.Strings(row);
}

void LinkListModel::setText(int row, std::string_view text)
{
    m_texts.Put(row, text);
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
    return m_texts.OverheadBytes();
}

} // namespace ardvane
