#include "skinstyle.h"

#include "skinpainter.h"
#include "skinsections.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace {

const QString image = QStringLiteral("Image");

// Callers list colours from the most specific to the most general. When none is valid the result
// is an invalid QColor, so the last entry should be one that can be relied on.
QColor firstValid(std::initializer_list<QColor> colors)
{
    for (const QColor &c : colors) {
        if (c.isValid())
            return c;
    }
    return {};
}

// Blends linearly from a (t = 0) to b (t = 1). Alpha is not carried over, so the result is opaque.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

// The size is the arrow's length along its direction, and its base is twice that: size 3 gives a
// triangle 3 pixels long and 6 wide. With y growing downwards a positive rotation turns clockwise,
// so 90 degrees makes the right-pointing triangle point down.
void drawArrow(QPainter *painter, const QRect &rect, Qt::ArrowType type, const QColor &color, int size)
{
    // A triangle pointing right, turned to the arrow's direction.
    const QPointF c = QRectF(rect).center();
    const qreal s = size;
    qreal angle = 0;
    switch (type) {
    case Qt::UpArrow: angle = -90; break;
    case Qt::DownArrow: angle = 90; break;
    case Qt::LeftArrow: angle = 180; break;
    default: break;
    }
    QPainterPath path;
    path.moveTo(-s / 2, -s);
    path.lineTo(-s / 2, s);
    path.lineTo(s / 2, 0);
    path.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(c);
    painter->rotate(angle);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPath(path);
    painter->restore();
}

} // namespace

// QProxyStyle takes ownership of the Fusion style created here. The skin pointer must not be null,
// as the methods dereference it without a test.
SkinStyle::SkinStyle(std::shared_ptr<const SkinData> skin, SkinStyleOptions options)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , m_skin(std::move(skin))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("SkinStyle"));
}

// Builds the palette from the GENERAL colours, with the roles of windows, edits, buttons, lists
// and hints taken from their own sections where those set them. It is computed afresh on each
// call.
QPalette SkinStyle::standardPalette() const
{
    const SkinData &s = *m_skin;
    const QColor gold = s.color(SkinSections::General, QStringLiteral("Color"));
    const QColor text = s.color(SkinSections::General, QStringLiteral("FontColor"));
    const QColor border = s.color(SkinSections::General, QStringLiteral("BorderColor"));
    const QColor window = firstValid({s.color(SkinSections::Form, QStringLiteral("Color")), gold});
    const QColor windowText = firstValid({s.color(SkinSections::Form, QStringLiteral("FontColor")), text});
    // Without a disabled colour in the skin, the text is faded 55 percent of the way to the
    // background: a channel of 0 over 200 becomes 110.
    const QColor disabledText = firstValid(
        {s.color(SkinSections::General, QStringLiteral("FontColor"), SkinState::Disabled), mix(text, gold, 0.55)});

    // This constructor derives a full set of roles from one colour, so roles not set below still
    // suit the window colour.
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, firstValid({s.color(SkinSections::Edit, QStringLiteral("Color")), gold.lighter(125)}));
    p.setColor(QPalette::AlternateBase, p.color(QPalette::Base).darker(106));
    p.setColor(QPalette::Text, firstValid({s.color(SkinSections::Edit, QStringLiteral("FontColor")), text}));
    p.setColor(QPalette::Button, firstValid({s.color(SkinSections::Button, QStringLiteral("Color")), gold}));
    p.setColor(QPalette::ButtonText, firstValid({s.color(SkinSections::Button, QStringLiteral("FontColor")), text}));
    p.setColor(QPalette::Highlight,
               firstValid({s.color(SkinSections::ListBox, QStringLiteral("SelectionColor")), border}));
    p.setColor(QPalette::HighlightedText,
               firstValid({s.color(SkinSections::ListBox, QStringLiteral("SelectionFontColor")), QColor(Qt::white)}));
    p.setColor(QPalette::Light, gold.lighter(135));
    p.setColor(QPalette::Midlight, gold.lighter(115));
    p.setColor(QPalette::Mid, mix(gold, border, 0.5));
    p.setColor(QPalette::Dark, border);
    p.setColor(QPalette::Shadow, border.darker(160));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Link, border.darker(140));
    p.setColor(QPalette::LinkVisited, text);
    p.setColor(QPalette::ToolTipBase,
               firstValid({s.color(SkinSections::Hint, QStringLiteral("Color")), p.color(QPalette::Base)}));
    p.setColor(QPalette::ToolTipText, firstValid({s.color(SkinSections::Hint, QStringLiteral("FontColor")), text}));
    QColor placeholder = text;
    placeholder.setAlpha(128);
    p.setColor(QPalette::PlaceholderText, placeholder);
    // setColor without a group writes all three groups, so the Disabled overrides have to come
    // after the general ones above or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(p.color(QPalette::Highlight), gold, 0.5));
    return p;
}

// Starts from the standard palette and replaces just the roles for which the section has a valid
// colour, so a section with no colours yields the standard palette.
QPalette SkinStyle::sectionPalette(const QString &section) const
{
    QPalette p = standardPalette();
    // Active and Inactive are set one by one to leave the Disabled group alone; otherwise disabled
    // text in a list or edit would look enabled.
    const auto set = [&](QPalette::ColorRole role, const char *key) {
        const QColor c = m_skin->color(section, QLatin1String(key));
        if (c.isValid()) {
            p.setColor(QPalette::Active, role, c);
            p.setColor(QPalette::Inactive, role, c);
        }
    };
    set(QPalette::Base, "Color");
    set(QPalette::Text, "FontColor");
    set(QPalette::Highlight, "SelectionColor");
    set(QPalette::HighlightedText, "SelectionFontColor");
    return p;
}

void SkinStyle::polish(QPalette &palette)
{
    // Roles set on purpose (the LISTBOX and EDIT class palettes) stay; the rest come from the skin.
    palette = palette.resolve(standardPalette());
}

void SkinStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Hot images need hover events on these.
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QScrollBar *>(widget)
        || qobject_cast<QComboBox *>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
    // With dialogs left out, the dialog gets Fusion's own palette. Setting every bit of the
    // resolve mask marks all roles as chosen on purpose, so none is filled in from the
    // application's skin palette. Child widgets inherit it from the window.
    if (!m_options.dialogs && widget->isWindow() && qobject_cast<QDialog *>(widget)) {
        QPalette standard = baseStyle()->standardPalette();
        standard.setResolveMask(~QPalette::ResolveMask(0));
        widget->setPalette(standard);
    }
}

// Takes back the hover attribute that polish() set on the same widget classes. The two lists of
// classes must stay alike.
void SkinStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QScrollBar *>(widget)
        || qobject_cast<QComboBox *>(widget))
        widget->setAttribute(Qt::WA_Hover, false);
    QProxyStyle::unpolish(widget);
}

// The test looks at the widget's window, so a button inside a dialog is left out along with the
// dialog. Without a widget there is no window to ask, and the skin is used whenever controls are
// skinned.
bool SkinStyle::skins(const QWidget *widget) const
{
    if (!m_options.controls)
        return false;
    return m_options.dialogs || !widget || !qobject_cast<const QDialog *>(widget->window());
}

// Walks from the widget up to its window, because the widget being painted may be an inner part of
// the list or edit. The nearest match wins: a line edit opened inside a list counts as EDIT, not
// LISTBOX. An empty result, also for a null widget, means no section applies.
QString SkinStyle::frameSection(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView *>(w))
            return SkinSections::ListBox;
        if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
            || qobject_cast<const QLineEdit *>(w))
            return SkinSections::Edit;
        if (w->isWindow())
            break;
    }
    return {};
}

// In the switch, return means the skin has painted the element; break leads to Fusion's drawing at
// the end. A skin that lacks one image therefore loses the skinned look of that element alone.
void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    if (skins(widget)) {
        const SkinState state = SkinPainter::stateOf(option->state);
        switch (element) {
        case PE_PanelButtonCommand:
            if (SkinPainter::drawElement(painter, option->rect, *m_skin, SkinSections::Button, image, state))
                return;
            break;
        case PE_PanelButtonTool: {
            // A tool button can name another section for its image in the dynamic property
            // "SkinSection"; without it, or without a widget, SPEEDBUTTON applies.
            QString section = widget ? widget->property("SkinSection").toString() : QString();
            if (section.isEmpty())
                section = SkinSections::SpeedButton;
            if (SkinPainter::drawElement(painter, option->rect, *m_skin, section, image, state))
                return;
            break;
        }
        case PE_Frame:
        case PE_FrameLineEdit: {
            // The centre of the frame image is left out, since the frame may be painted over
            // contents that are already there.
            const QString section = frameSection(widget);
            if (!section.isEmpty()
                && SkinPainter::drawElement(painter, option->rect, *m_skin, section, QStringLiteral("FrameImage"),
                                            state, false))
                return;
            break;
        }
        case PE_PanelLineEdit: {
            // The fill stays one pixel inside the edge, which is the frame's. A line width of 0
            // means a line edit without a frame. Going through proxy() brings the frame back to
            // the PE_FrameLineEdit case above, so the skin's image and the Fusion fallback both
            // apply.
            painter->fillRect(option->rect.adjusted(1, 1, -1, -1), option->palette.base());
            const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            if (!frame || frame->lineWidth > 0)
                proxy()->drawPrimitive(PE_FrameLineEdit, option, painter, widget);
            return;
        }
        // Only selected rows use the skin; others, and a skin without a selection image, get
        // Fusion's item background. Mouse and focus are ignored, so the selection looks the same
        // under the cursor.
        case PE_PanelItemViewItem:
            if ((option->state & State_Selected)
                && SkinPainter::drawElement(painter, option->rect, *m_skin, SkinSections::ListBox,
                                            QStringLiteral("SelectionImage"),
                                            (option->state & State_Enabled) ? SkinState::Normal : SkinState::Disabled))
                return;
            break;
        case PE_FrameFocusRect:
            // In the lists the selection image already marks the current term; Fusion's tinted
            // focus box would darken it. The focused list outlines its current item dotted
            // instead, as a list box does: in the skin's focus colour, or without one in the
            // colour of the item's text, and inside the selection image's border, which may
            // be drawn in that very colour.
            if (frameSection(widget) == SkinSections::ListBox) {
                QColor focus = m_skin->color(SkinSections::ListBox, QStringLiteral("FocusColor"));
                if (!focus.isValid())
                    focus = option->palette.color((option->state & State_Selected) ? QPalette::HighlightedText
                                                                                   : QPalette::Text);
                QRect outline = option->rect;
                // Subtracting the margins moves the outline inwards by the width of the image's
                // border on each side.
                if (option->state & State_Selected)
                    outline -= m_skin->margins(SkinSections::ListBox, QStringLiteral("SelectionImage"));
                // Large margins on a small row can leave next to nothing, or even a negative size,
                // and then no outline is drawn. The return below still applies, which keeps
                // Fusion's focus box out.
                if (focus.isValid() && outline.width() > 2 && outline.height() > 2) {
                    painter->save();
                    painter->setPen(QPen(focus, 1, Qt::DotLine));
                    painter->setBrush(Qt::NoBrush);
                    // A one-pixel pen draws the right and bottom lines just outside the rectangle,
                    // so it is made one pixel smaller to stay within the outline.
                    painter->drawRect(outline.adjusted(0, 0, -1, -1));
                    painter->restore();
                }
                return;
            }
            break;
        case PE_PanelMenu:
        case PE_FrameMenu: {
            const QString menu = SkinSections::Menu;
            // The panel is filled before the frame image goes on top. It also counts as done
            // without an image, because Fusion's panel would cover the fill; PE_FrameMenu has
            // painted nothing at that point and falls back to Fusion.
            if (element == PE_PanelMenu) {
                const QColor fill = m_skin->color(menu, QStringLiteral("Color"));
                painter->fillRect(option->rect, fill.isValid() ? fill : option->palette.window().color());
            }
            if (SkinPainter::drawElement(painter, option->rect, *m_skin, menu, QStringLiteral("FrameImage"),
                                         SkinState::Normal, false)
                || element == PE_PanelMenu)
                return;
            break;
        }
        default: break;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    if (skins(widget)) {
        // The label colour can differ by state, which the palette cannot express for hot or
        // pressed buttons. The option is const, so a copy carries the colour in ButtonText and
        // Fusion still lays out the text and icon.
        if (element == CE_PushButtonLabel) {
            const QColor c =
                m_skin->color(SkinSections::Button, QStringLiteral("FontColor"), SkinPainter::stateOf(option->state));
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option); button && c.isValid()) {
                QStyleOptionButton copy = *button;
                copy.palette.setColor(QPalette::ButtonText, c);
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        } else if (element == CE_MenuItem && drawMenuItem(option, painter, widget)) {
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (control == CC_ScrollBar && skins(widget) && drawScrollBar(option, painter))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// -1 stands for "not set" and leads to Fusion's value. A scroll bar must be wider than 0, while a
// frame width of 0 is accepted and means no frame.
int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (skins(widget)) {
        if (metric == PM_ScrollBarExtent) {
            if (const int width = m_skin->number(SkinSections::ScrollBar, QStringLiteral("Width"), -1); width > 0)
                return width;
        } else if (metric == PM_DefaultFrameWidth) {
            const QString section = frameSection(widget);
            // The width depends on where the widget sits: frameSection() finds LISTBOX or EDIT,
            // and elsewhere Fusion's width stays.
            if (const int width = section.isEmpty() ? -1 : m_skin->number(section, QStringLiteral("FrameWidth"), -1);
                width >= 0)
                return width;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QImage SkinStyle::scrollBarImage(const QString &key, SkinState state, bool horizontal) const
{
    QImage img = m_skin->image(SkinSections::ScrollBar, key, state);
    if (!horizontal || img.isNull())
        return img;
    // The skin draws vertical scroll bars; horizontal ones use the same images transposed.
    const QString cacheKey = key + QLatin1Char('.') + QString::number(int(state));
    auto it = m_transposed.find(cacheKey);
    if (it == m_transposed.end())
        it = m_transposed.emplace(cacheKey, img.transformed(QTransform(0, 1, 1, 0, 0, 0))).first;
    return it->second;
}

// Gives up before painting anything when there is no slider image, so the caller can let Fusion
// draw the whole bar and the two looks don't mix. Otherwise it paints from back to front: groove,
// buttons with arrows, slider, grip.
bool SkinStyle::drawScrollBar(const QStyleOptionComplex *option, QPainter *painter) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar || m_skin->image(SkinSections::ScrollBar, QStringLiteral("SliderImage")).isNull())
        return false;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // Margins are swapped to match the transposed image: left 2, top 5, right 2, bottom 7 become
    // left 5, top 2, right 7, bottom 2.
    auto marginsOf = [&](const QString &key) {
        const QMargins m = m_skin->margins(SkinSections::ScrollBar, key);
        return horizontal ? QMargins(m.top(), m.left(), m.bottom(), m.right()) : m;
    };
    // The option's state describes the whole bar, and activeSubControls tells which part it refers
    // to. Without that test both buttons and the slider would light up together. A bar with
    // nothing to scroll shows as disabled.
    auto partState = [&](SubControl part) {
        if (!(bar->state & State_Enabled) || bar->maximum == bar->minimum)
            return SkinState::Disabled;
        if (bar->activeSubControls & part)
            return (bar->state & State_Sunken)      ? SkinState::Pressed
                   : (bar->state & State_MouseOver) ? SkinState::Hot
                                                    : SkinState::Normal;
        return SkinState::Normal;
    };
    auto draw = [&](const QString &key, SubControl part, const QRect &rect, bool centre = true) {
        const QImage img = scrollBarImage(key, partState(part), horizontal);
        if (img.isNull() || rect.isEmpty())
            return false;
        SkinPainter::drawNineSlice(painter, rect, img, marginsOf(key), centre);
        return true;
    };

    const QString groove = QStringLiteral("GrooveImage");
    if (!draw(groove, SC_ScrollBarGroove, bar->rect))
        painter->fillRect(bar->rect, bar->palette.window().color().darker(110));

    // In a right-to-left layout the two buttons of a horizontal bar change sides, so their arrows
    // turn round as well. Vertical bars are not affected.
    const bool rtl = bar->direction == Qt::RightToLeft;
    const struct
    {
        SubControl part;
        Qt::ArrowType arrow;
    } buttons[] = {{SC_ScrollBarSubLine, horizontal ? (rtl ? Qt::RightArrow : Qt::LeftArrow) : Qt::UpArrow},
                   {SC_ScrollBarAddLine, horizontal ? (rtl ? Qt::LeftArrow : Qt::RightArrow) : Qt::DownArrow}};
    const int arrowSize = m_skin->number(SkinSections::ScrollBar, QStringLiteral("ArrowSize"), 3);
    for (const auto &b : buttons) {
        // Passing no widget is fine here: skins() accepts a null widget once controls are skinned,
        // so the layout still uses the skin's scroll bar width.
        const QRect r = proxy()->subControlRect(CC_ScrollBar, bar, b.part, nullptr);
        if (r.isEmpty())
            continue;
        // The result is ignored on purpose: without a button image the arrow is still drawn,
        // straight onto the groove.
        draw(QStringLiteral("ButtonImage"), b.part, r);
        QColor arrow = m_skin->color(SkinSections::ScrollBar, QStringLiteral("ArrowColor"), partState(b.part));
        if (!arrow.isValid())
            arrow = bar->palette.color(QPalette::ButtonText);
        drawArrow(painter, r, b.arrow, arrow, arrowSize);
    }

    // Equal limits mean there is nothing to scroll, and the slider is left out.
    if (bar->maximum > bar->minimum) {
        const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, nullptr);
        draw(QStringLiteral("SliderImage"), SC_ScrollBarSlider, slider);
        const QImage grip = scrollBarImage(QStringLiteral("GripImage"), partState(SC_ScrollBarSlider), horizontal);
        // The grip is drawn unscaled in the middle of the slider, and only if 2 pixels remain on
        // every side: a grip 8 wide needs a slider at least 12 wide.
        if (!grip.isNull() && grip.width() + 4 <= slider.width() && grip.height() + 4 <= slider.height()) {
            const QRect g(QPoint(0, 0), grip.size());
            painter->drawImage(g.translated(slider.center() - g.center()), grip);
        }
    }
    return true;
}
