#include "widgets/tpasswordform.h"

#include "widgets/tmessageform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int MarginX = 16;
constexpr int MarginTop = 14;
constexpr int MarginBottom = 12;
constexpr int Spacing = 10;
// The field holds a password of some 30 characters in view.
constexpr int FieldWidth = 260;

QLabel *label(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TPasswordForm::TPasswordForm(const QString &caption, const QString &text, const QString &warning, const QString &cancel,
                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowTitle(caption);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(MarginX, MarginTop, MarginX, MarginBottom);
    layout->setSpacing(Spacing);
    if (!warning.isEmpty())
        layout->addWidget(label(warning, "Warning", client));
    QLabel *prompt = label(text, "Message", client);
    layout->addWidget(prompt);

    m_field = new QLineEdit(client);
    m_field->setObjectName(QStringLiteral("Password"));
    // Password mode shows bullets, keeps the text from being copied or dragged out, and gives the
    // accessibility tree the bullets only.
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMinimumWidth(FieldWidth);
    prompt->setBuddy(m_field);
    layout->addWidget(m_field);

    auto *ok = new QPushButton(QStringLiteral("OK"), client);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancelButton = new QPushButton(cancel, client);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    client->setFixedSize(layout->totalSizeHint());
    m_field->setFocus(Qt::OtherFocusReason);

    frameBox(this, client, caption);
}

void TPasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreBox(this);
    m_field->setFocus(Qt::OtherFocusReason);
}

platform::SecretBytes TPasswordForm::takePassword()
{
    QString typed = m_field->text();
    m_field->clear();
    platform::SecretBytes password(reinterpret_cast<const unsigned char *>(typed.utf16()),
                                   std::size_t(typed.size()) * sizeof(char16_t));
    // The copy taken here goes zeroed; the field's own text goes with the field.
    typed.fill(QChar(0));
    return password;
}

std::optional<platform::SecretBytes> TPasswordForm::ask(const QString &caption, const QString &text,
                                                        const QString &warning, const QString &cancel)
{
    TPasswordForm box(caption, text, warning, cancel, QApplication::activeWindow());
    if (box.exec() != QDialog::Accepted) {
        box.m_field->clear();
        return std::nullopt;
    }
    return box.takePassword();
}
