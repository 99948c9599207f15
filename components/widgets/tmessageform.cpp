#include "widgets/tmessageform.h"

#include "skin/skinnedform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Margins of the box's client area around the text and the button.
constexpr int MarginX = 16;
constexpr int MarginTop = 14;
constexpr int MarginBottom = 12;
constexpr int Spacing = 14;
// Between the error icon and the text.
constexpr int IconGap = 12;
// What a frame around the box takes of the screen's width, beside the margins.
constexpr int FrameRoom = 16;
// The screen assumed when none is known.
constexpr int FallbackScreenWidth = 1280;
constexpr int FallbackScreenHeight = 1024;
// What the OK button, a caption bar and a frame take of the screen's height.
constexpr int CaptionAndButtonRoom = 96;
// The window manager's caption buttons and padding, beside the caption's text.
constexpr int CaptionButtonsRoom = 120;

QScreen *screenForBoxes()
{
    if (QWidget *active = QApplication::activeWindow())
        return active->screen();
    return QGuiApplication::primaryScreen();
}

// The box's text, laid out by hand: lines at most `line` wide, word-wrapped, and a word longer
// than the line widens it up to `widest`; only a word longer than that is broken. Lines below
// `highest` are left out. QLabel can do
// neither (its long words run out of the box), so this label only keeps the text and paints.
class MessageText : public QLabel
{
public:
    MessageText(const QString &text, int line, int widest, int highest, QWidget *parent)
        : QLabel(text, parent)
        , m_line(line)
        , m_widest(widest)
        , m_highest(highest)
    {
        setObjectName(QStringLiteral("Message"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
        layOut();
    }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            layOut();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        m_layout.draw(&painter, QPointF(0, 0));
    }

private:
    void layOut()
    {
        QString shown = text();
        if (shown.size() > TMessageForm::ShownLength) {
            qsizetype end = TMessageForm::ShownLength;
            if (shown.at(end).isLowSurrogate())
                --end;
            shown = shown.left(end) + QChar(0x2026);
        }
        for (QChar &c : shown)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QChar::LineSeparator;

        const QFontMetricsF metrics(font());
        qreal longestLine = 0;
        qreal longestWord = 0;
        for (const QStringView line : QStringView(shown).split(QChar::LineSeparator)) {
            longestLine = std::max(longestLine, metrics.horizontalAdvance(line.toString()));
            for (const QStringView word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                longestWord = std::max(longestWord, metrics.horizontalAdvance(word.toString()));
        }
        qreal width = std::min<qreal>(std::ceil(longestLine) + 1, m_line);
        if (longestWord + 1 > width)
            width = std::min<qreal>(std::ceil(longestWord) + 1, m_widest);

        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setFont(font());
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        // Lines past the box's highest are left out, the last one shown ending in an ellipsis.
        const qsizetype cut = layOutLines(shown, width);
        if (cut < shown.size()) {
            qsizetype end = std::max<qsizetype>(cut - 1, 0);
            if (end > 0 && shown.at(end).isLowSurrogate())
                --end;
            layOutLines(shown.left(end) + QChar(0x2026), width);
        }
    }

    // Lays out the text in lines of `width` up to the highest the box may be; returns where
    // the text left out begins (its length when all of it fits).
    qsizetype layOutLines(const QString &shown, qreal width)
    {
        m_layout.setText(shown);
        qreal height = 0;
        qreal used = 0;
        qsizetype end = shown.size();
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            if (height > 0 && height + line.height() > m_highest) {
                end = line.textStart();
                // The line stays in the layout but is drawn off the label, which ends above it.
                line.setPosition(QPointF(0, height + m_highest));
                break;
            }
            line.setPosition(QPointF(0, height));
            height += line.height();
            used = std::max(used, line.naturalTextWidth());
        }
        m_layout.endLayout();
        m_size = QSize(int(std::ceil(used)), int(std::ceil(height)));
        setFixedSize(m_size);
        return end;
    }

    int m_line;
    int m_widest;
    int m_highest;
    QTextLayout m_layout;
    QSize m_size;
};

} // namespace

TMessageForm::TMessageForm(const QString &caption, const QString &text, TMsgDlgType type, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);

    // The controls sit on a client area, which a skin frames with its border and caption bar.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));

    auto *body = new QHBoxLayout;
    body->setSpacing(IconGap);
    // The icon and its gap take their part of the box's width beside the text.
    int iconRoom = 0;
    if (type == TMsgDlgType::mtError) {
        auto *image = new QLabel(client);
        image->setObjectName(QStringLiteral("Image"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
        image->setAlignment(Qt::AlignTop);
        body->addWidget(image, 0, Qt::AlignTop);
        iconRoom = image->sizeHint().width() + IconGap;
    }
    const QScreen *screen = screenForBoxes();
    const int screenWidth = screen ? screen->availableGeometry().width() : FallbackScreenWidth;
    const int screenHeight = screen ? screen->availableGeometry().height() : FallbackScreenHeight;
    // The text may take the screen's height less the button, the margins and a caption bar.
    const int highest = screenHeight - MarginTop - MarginBottom - Spacing - CaptionAndButtonRoom;
    // A short text keeps the box small; a long one wraps at half the screen, and a word too
    // long for that line widens the box up to the screen's width, less the box's own edges
    // and the icon.
    auto *message =
        new MessageText(text, screenWidth / 2, screenWidth - 2 * MarginX - FrameRoom - iconRoom, highest, client);
    body->addWidget(message, 1, Qt::AlignTop);

    auto *ok = new QPushButton(QStringLiteral("OK"), client);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(MarginX, MarginTop, MarginX, MarginBottom);
    layout->setSpacing(Spacing);
    layout->addLayout(body);
    layout->addLayout(buttons);
    client->setFixedSize(layout->totalSizeHint());
    // Escape closes the box through QDialog::reject, so OK is the cancel button as well.

    frameBox(this, client, caption);
}

void frameBox(QDialog *box, QWidget *clientArea, const QString &caption)
{
    if (!decorateSkinnedDialog(box, clientArea)) {
        // The window manager's caption then shows the caption, beside its own buttons.
        const int captionRoom = box->fontMetrics().horizontalAdvance(caption) + CaptionButtonsRoom;
        if (clientArea->width() < captionRoom)
            clientArea->setFixedWidth(captionRoom);
        box->setFixedSize(clientArea->size());
    }
}

void centreBox(QWidget *box)
{
    if (const QScreen *screen = screenForBoxes()) {
        QRect frame = box->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box->move(frame.topLeft());
    }
}

void TMessageForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreBox(this);
}

void TMessageForm::show(const QString &caption, const QString &text, TMsgDlgType type)
{
    TMessageForm box(caption, text, type, QApplication::activeWindow());
    box.exec();
}
