#include "widgets/tmessageform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QScreen *screenForBoxes()
{
    if (QWidget *active = QApplication::activeWindow())
        return active->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

TMessageForm::TMessageForm(const QString &caption, const QString &text, TMsgDlgType type, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);

    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    if (type == TMsgDlgType::mtError) {
        auto *image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
        image->setAlignment(Qt::AlignTop);
        body->addWidget(image);
    }
    auto *message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::NoTextInteraction);
    const QScreen *screen = screenForBoxes();
    const int widest = screen ? screen->availableGeometry().width() / 2 : 640;
    message->setMaximumWidth(widest);
    // A short text keeps the box small; a long one wraps at half the screen.
    message->setMinimumWidth(std::min(widest, message->fontMetrics().horizontalAdvance(text) + 2));
    body->addWidget(message, 1);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(14);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // Escape closes the box through QDialog::reject, so OK is the cancel button as well.
}

void TMessageForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = screenForBoxes()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TMessageForm::show(const QString &caption, const QString &text, TMsgDlgType type)
{
    TMessageForm box(caption, text, type, QApplication::activeWindow());
    box.exec();
}
