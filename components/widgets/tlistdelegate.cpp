#include "widgets/tlistdelegate.h"

FixedHeightDelegate::FixedHeightDelegate(const int &height, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_height(height)
{}

QSize FixedHeightDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
}
