// Menu items (the text pane's context menu): an icon column drawn from the ICOLINE section
// (MenuSupport's IcoLineSkin), the items and the selection from MENU.
#include "skinpainter.h"
#include "skinstyle.h"
#include "skinsections.h"

#include <QPainter>
#include <QStyleOption>

// Draws one whole menu item from back to front: background, icon column, selection, check mark or
// icon, text, submenu arrow. The tests that return false come before any painting, so
// drawControl() can pass untouched items to Fusion. A skin without a MENU section, and item types
// other than normal, submenu and separator, go that way.
bool SkinStyle::drawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    const QString menu = SkinSections::Menu;
    if (!item || !m_skin->hasSection(menu))
        return false;
    if (item->menuItemType != QStyleOptionMenuItem::Normal && item->menuItemType != QStyleOptionMenuItem::SubMenu
        && item->menuItemType != QStyleOptionMenuItem::Separator)
        return false;

    const QRect rect = item->rect;
    const QColor fill = m_skin->color(menu, QStringLiteral("Color"));
    painter->fillRect(rect, fill.isValid() ? fill : item->palette.window().color());

    // The column fits the widest icon of the menu plus 8 pixels: a widest icon of 20 against a
    // small icon size of 16 gives 28. All items must arrive at the same width or the column would
    // look ragged.
    const int iconColumn = std::max(item->maxIconWidth, proxy()->pixelMetric(PM_SmallIconSize, option, widget)) + 8;
    const QRect iconRect(rect.left(), rect.top(), iconColumn, rect.height());
    if (!SkinPainter::drawElement(painter, iconRect, *m_skin, m_options.icoLineSection, QStringLiteral("Image"),
                                  SkinState::Normal)) {
        const QColor line = m_skin->color(m_options.icoLineSection, QStringLiteral("Color"));
        if (line.isValid())
            painter->fillRect(iconRect, line);
    }

    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const QColor border = m_skin->color(SkinSections::General, QStringLiteral("BorderColor"));
        const int y = rect.center().y();
        // The line leaves 4 pixels free at both ends: in an item 200 wide with a column of 24 it
        // runs from 28 to 196.
        painter->fillRect(QRect(rect.left() + iconColumn + 4, y, rect.width() - iconColumn - 8, 1), border);
        return true;
    }

    const bool enabled = item->state & State_Enabled;
    // A disabled item can be the current one, but it gets no highlight.
    const bool selected = enabled && (item->state & State_Selected);
    const SkinState state = !enabled ? SkinState::Disabled : selected ? SkinState::Hot : SkinState::Normal;
    if (selected)
        SkinPainter::drawElement(painter, rect.adjusted(1, 0, -1, 0), *m_skin, menu, QStringLiteral("SelectionImage"),
                                 SkinState::Normal);

    QColor textColor = m_skin->color(menu, QStringLiteral("FontColor"), state);
    if (!textColor.isValid())
        textColor = item->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);

    // The check mark takes the icon's place, so a checked item with an icon shows just the mark.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        QStyleOptionMenuItem check = *item;
        // QRect::center() is a pixel, and 6 more on each side of it make the 13 by 13 box.
        check.rect = QRect(iconRect.center() - QPoint(6, 6), QSize(13, 13));
        check.palette.setColor(QPalette::Text, textColor);
        check.palette.setColor(QPalette::WindowText, textColor);
        proxy()->drawPrimitive(PE_IndicatorMenuCheckMark, &check, painter, widget);
    } else if (!item->icon.isNull()) {
        const int size = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
        const QPixmap pixmap = item->icon.pixmap(QSize(size, size), painter->device()->devicePixelRatioF(),
                                                 enabled ? QIcon::Normal : QIcon::Disabled);
        // On a high-density screen the pixmap has more pixels than it covers; centring uses the
        // covered size, such as 16 for a 32-pixel pixmap at ratio 2.
        const QRect target(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        painter->drawPixmap(target.translated(iconRect.center() - target.center()), pixmap);
    }

    painter->save();
    painter->setPen(textColor);
    painter->setFont(item->font);
    const int indent = m_skin->number(menu, QStringLiteral("TextIndent"), 6);
    // The 16 pixels kept free on the right hold the submenu arrow, which starts 14 pixels before
    // the last one.
    const QRect textRect = rect.adjusted(iconColumn + indent, 0, -16, 0);
    const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    QString text = item->text;
    // Qt puts the shortcut after a tab: "Copy\tCtrl+C" draws "Ctrl+C" at the right edge and then,
    // cut at the tab, "Copy" at the left.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
        painter->drawText(textRect, flags | Qt::AlignRight, text.mid(tab + 1));
        text.truncate(tab);
    }
    painter->drawText(textRect, flags | Qt::AlignLeft, text);
    painter->restore();

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow = *option;
        arrow.rect = QRect(rect.right() - 14, rect.top(), 12, rect.height());
        arrow.palette.setColor(QPalette::ButtonText, textColor);
        arrow.palette.setColor(QPalette::WindowText, textColor);
        proxy()->drawPrimitive(item->direction == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight,
                               &arrow, painter, widget);
    }
    return true;
}
