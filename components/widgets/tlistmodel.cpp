#include "widgets/tlistmodel.h"

#include "termlist/tstrings.h"

TListItemsModel::TListItemsModel(const TStrings &strings, QObject *parent)
    : QAbstractListModel(parent)
    , m_strings(strings)
{}

int TListItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_strings.Count();
}

QVariant TListItemsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_strings.Count())
        return {};
    // A row shows no more than the head of its text, however long the text is.
    return m_strings.head(index.row()).toString();
}
