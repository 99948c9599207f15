#include "widgets/tsspeedbutton.h"

#include "support/handlers.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

TsSpeedButton::TsSpeedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint on enter and leave, without which the State_MouseOver look would go stale.
    setAttribute(Qt::WA_Hover);
    // OnClick is read at each click, so it may be set or replaced later.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            handlers::invoke(OnClick, this);
    });
}

void TsSpeedButton::setSkinSection(const QString &section)
{
    // A style reads it as property("SkinSection"), without knowing this class.
    m_skinSection = section;
    update();
}

void TsSpeedButton::setGlyph(const QPixmap &glyph)
{
    m_glyph = glyph;
    update();
}

QSize TsSpeedButton::sizeHint() const
{
    // The extra pixel holds the pressed glyph's shift: a 16x16 glyph asks for 17x17, drawn at 0
    // and, when down, at 1.
    return m_glyph.isNull() ? QSize(17, 17) : m_glyph.deviceIndependentSize().toSize() + QSize(1, 1);
}

void TsSpeedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    option.initFrom(this);
    option.features = QStyleOptionToolButton::None;
    option.toolButtonStyle = Qt::ToolButtonIconOnly;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    else
        option.state |= QStyle::State_Raised;
    if (underMouse())
        option.state |= QStyle::State_MouseOver;
    painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);

    if (m_glyph.isNull())
        return;
    const QSize glyph = m_glyph.deviceIndependentSize().toSize();
    QPoint at((width() - glyph.width()) / 2, (height() - glyph.height()) / 2);
    if (isDown())
        at += QPoint(1, 1);
    painter.drawPixmap(at, m_glyph);
}
