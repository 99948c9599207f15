/*
 * Gives a window a frame and a caption bar drawn from a skin in place of the system's own.
 * decorateSkinnedForm makes the form frameless, adds both widgets as its children, fixes its size
 * around the client area and attaches an event filter, which repeats the layout on each resize and
 * passes title changes on to the caption. The widgets share ownership of the skin.
 * decorateSkinnedDialog does this only when the application's style is a SkinStyle that has a skin
 * and its dialogs option on.
 */
#include "skinnedform.h"

#include "skinpainter.h"
#include "skinstyle.h"
#include "skinsections.h"

#include <QApplication>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Layout, form size and the plain painted border all take the width from here, so that they agree
// when the skin leaves it out.
int borderWidth(const SkinData &skin)
{
    return skin.number(SkinSections::Form, QStringLiteral("BorderWidth"), 4);
}

int captionHeight(const SkinData &skin)
{
    return skin.number(SkinSections::Caption, QStringLiteral("Height"), 20);
}

QString cleanTitle(QString title)
{
    // "[*]" is Qt's modified-document placeholder, not part of the title.
    return title.remove(QStringLiteral("[*]"));
}

// Keeps frame, caption and client in place and the caption's title up to date.
class FormDecorator : public QObject
{
public:
    // As a child of the form it is deleted along with it. The two measures are copied, so the
    // reference to the skin is not needed after construction.
    FormDecorator(QWidget *form, QWidget *client, SkinFormFrame *frame, SkinCaptionBar *caption, const SkinData &skin)
        : QObject(form)
        , m_form(form)
        , m_client(client)
        , m_frame(frame)
        , m_caption(caption)
        , m_border(borderWidth(skin))
        , m_captionHeight(captionHeight(skin))
    {
        form->installEventFilter(this);
    }

    void layout()
    {
        // With a border of 4, a caption of 20 and a form 208 wide, the caption lies at (4, 4) and
        // is 200 wide, and the client starts at (4, 24). The frame fills the whole form and so
        // must stay beneath the other two.
        const int b = m_border;
        m_frame->setGeometry(m_form->rect());
        m_frame->lower();
        m_caption->setGeometry(b, b, m_form->width() - 2 * b, m_captionHeight);
        m_caption->raise();
        if (m_client)
            m_client->move(b, b + m_captionHeight);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form) {
            if (event->type() == QEvent::Resize)
                layout();
            else if (event->type() == QEvent::WindowTitleChange)
                m_caption->setTitle(cleanTitle(m_form->windowTitle()));
        }
        // The form still has to handle these events itself, so nothing is swallowed.
        return false;
    }

private:
    QWidget *m_form;
    // Guarded because the client may be destroyed before the form; layout then skips it.
    QPointer<QWidget> m_client;
    SkinFormFrame *m_frame;
    SkinCaptionBar *m_caption;
    int m_border;
    int m_captionHeight;
};

} // namespace

SkinFormFrame::SkinFormFrame(std::shared_ptr<const SkinData> skin, QWidget *form)
    : QWidget(form)
    , m_skin(std::move(skin))
{
    setObjectName(QStringLiteral("SkinFormFrame"));
}

void SkinFormFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painted first so that transparent parts of the frame image show the window colour.
    painter.fillRect(rect(), palette().window());
    if (!SkinPainter::drawElement(&painter, rect(), *m_skin, SkinSections::Form, QStringLiteral("Image"),
                                  SkinState::Normal, false)) {
        // A skin without a frame image still gets a frame in its border colour.
        const QColor border = m_skin->color(SkinSections::General, QStringLiteral("BorderColor"));
        const int b = borderWidth(*m_skin);
        const QRect r = rect();
        painter.fillRect(QRect(r.left(), r.top(), r.width(), b), border);
        // bottom() is the last row inside the rectangle, hence the + 1: at height 100 and b = 4
        // the strip starts at 99 + 1 - 4 = 96 and ends at row 99. The right edge works the same
        // way.
        painter.fillRect(QRect(r.left(), r.bottom() + 1 - b, r.width(), b), border);
        painter.fillRect(QRect(r.left(), r.top(), b, r.height()), border);
        painter.fillRect(QRect(r.right() + 1 - b, r.top(), b, r.height()), border);
    }
}

SkinCaptionBar::SkinCaptionBar(std::shared_ptr<const SkinData> skin, const SkinTitleShadow &shadow, QWidget *form)
    : QWidget(form)
    , m_skin(std::move(skin))
    , m_shadow(shadow)
{
    setObjectName(QStringLiteral("SkinCaptionBar"));
    QFont f = font();
    // Without a FontSize the widget's own size stays, while the title is bold unless the skin says
    // 0.
    if (const int size = m_skin->number(SkinSections::Caption, QStringLiteral("FontSize"), 0); size > 0)
        f.setPixelSize(size);
    f.setBold(m_skin->number(SkinSections::Caption, QStringLiteral("Bold"), 1) != 0);
    setFont(f);
}

int SkinCaptionBar::titleWidth() const
{
    // The title whole between its indents, plus the room a shadow takes.
    const int indent = m_skin->number(SkinSections::Caption, QStringLiteral("TextIndent"), 6);
    // A title of 100 pixels with an indent of 6 and a shadow offset of 2 needs 100 + 12 + 2 + 2 =
    // 116. A negative offset adds nothing.
    return fontMetrics().horizontalAdvance(m_title) + 2 * indent + std::max(0, m_shadow.offset) + 2;
}

void SkinCaptionBar::setTitle(const QString &title)
{
    // An unchanged title causes neither a repaint nor a signal.
    if (title == m_title)
        return;
    m_title = title;
    update();
    emit titleChanged(m_title);
}

void SkinCaptionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!SkinPainter::drawElement(&painter, rect(), *m_skin, SkinSections::Caption, QStringLiteral("Image"),
                                  SkinState::Normal)) {
        // Without an image the bar takes the section's own colour, then the General border colour,
        // which a loaded skin always has.
        const QColor fill = m_skin->color(SkinSections::Caption, QStringLiteral("Color"));
        painter.fillRect(rect(),
                         fill.isValid() ? fill : m_skin->color(SkinSections::General, QStringLiteral("BorderColor")));
    }
    const int indent = m_skin->number(SkinSections::Caption, QStringLiteral("TextIndent"), 6);
    const QRect textRect = rect().adjusted(indent, 0, -indent, 0);
    const bool centred = m_skin->text(SkinSections::Caption, QStringLiteral("Alignment"))
                             .compare(QLatin1String("center"), Qt::CaseInsensitive)
                         == 0;
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | (centred ? Qt::AlignHCenter : Qt::AlignLeft);
    const QString text = fontMetrics().elidedText(m_title, Qt::ElideRight, textRect.width());
    if (m_shadow.offset > 0) {
        QColor shadow = m_shadow.color;
        // Transparency is a percentage held to 0 to 100: 75 gives an alpha of 0.25. The shadow is
        // drawn before the title so that the title covers it.
        shadow.setAlphaF(float(1.0 - std::clamp(m_shadow.transparency, 0, 100) / 100.0));
        painter.setPen(shadow);
        painter.drawText(textRect.translated(m_shadow.offset, m_shadow.offset), flags, text);
    }
    QColor textColor = m_skin->color(SkinSections::Caption, QStringLiteral("FontColor"));
    painter.setPen(textColor.isValid() ? textColor : palette().color(QPalette::WindowText));
    painter.drawText(textRect, flags, text);
}

void SkinCaptionBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The window manager moves the window where it can; offscreen and X without a window
    // manager refuse, and then the window follows the mouse by hand.
    QWindow *handle = window()->windowHandle();
    m_manualMove = !handle || !handle->startSystemMove();
    // The distance from the window's corner to the mouse, kept for the whole drag. Grabbed at
    // (130, 110) with the corner at (100, 100) it is (30, 10), and a mouse at (230, 210) later
    // puts the corner at (200, 200).
    m_grabOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void SkinCaptionBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualMove && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - m_grabOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void SkinCaptionBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag by hand; the next press decides anew who moves the window.
    m_manualMove = false;
    QWidget::mouseReleaseEvent(event);
}

void decorateSkinnedForm(QWidget *form, QWidget *clientArea, const std::shared_ptr<const SkinData> &skin,
                         const SkinTitleShadow &shadow)
{
    // A caption bar that is already a direct child means the form is decorated, so a second call
    // changes nothing.
    if (!form || !skin || form->findChild<SkinCaptionBar *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // Changing a window flag hides the widget, so its visibility is noted beforehand and restored
    // at the end.
    const bool wasVisible = form->isVisible();
    form->setWindowFlag(Qt::FramelessWindowHint, true);

    auto *frame = new SkinFormFrame(skin, form);
    auto *caption = new SkinCaptionBar(skin, shadow, form);
    caption->setTitle(cleanTitle(form->windowTitle()));

    const int b = borderWidth(*skin);
    // Widens a client too narrow for the title: with a title width of 300, a border of 4 and a
    // client of 200, 208 is less than 300 and the client becomes 292. The title must be set before
    // this, and the client's size read after it.
    if (clientArea && clientArea->width() + 2 * b < caption->titleWidth())
        clientArea->setFixedWidth(caption->titleWidth() - 2 * b);
    const QSize client = clientArea ? clientArea->size() : QSize();
    form->setFixedSize(client.width() + 2 * b, client.height() + 2 * b + captionHeight(*skin));

    auto *decorator = new FormDecorator(form, clientArea, frame, caption, *skin);
    // The event filter is installed only after the form got its size, so the first layout is made
    // directly.
    decorator->layout();
    // Children added to a window that has been shown before stay hidden until shown explicitly.
    frame->show();
    caption->show();
    if (wasVisible)
        form->show();
}

bool decorateSkinnedDialog(QWidget *dialog, QWidget *clientArea)
{
    const auto *style = qobject_cast<const SkinStyle *>(QApplication::style());
    if (!dialog || !style || !style->skin() || !style->options().dialogs)
        return false;
    decorateSkinnedForm(dialog, clientArea, style->skin(), style->options().titleShadow);
    // Looks for the caption bar itself, so a dialog decorated earlier also gives true.
    return dialog->findChild<SkinCaptionBar *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}
