#pragma once

// The list box's items as a list model: one row per item of a TStrings, showing the head of its
// text. The list box that owns both tells the views of every change, through the model's own
// notifications.

#include <QAbstractListModel>

class TStrings;

class TListItemsModel : public QAbstractListModel
{
public:
    TListItemsModel(const TStrings &strings, QObject *parent);

    int rowCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endResetModel;

private:
    const TStrings &m_strings;
};
