#pragma once

// The list box's delegate: every row is ItemHeight high, and the delegate says so to whoever
// asks for a row's size.

#include <QStyledItemDelegate>

class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    // The height is the owner's, read at each question.
    FixedHeightDelegate(const int &height, QObject *parent);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const int &m_height;
};
