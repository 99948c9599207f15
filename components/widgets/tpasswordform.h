#pragma once

// A box that asks for a password: a caption, a line of text, a warning line when one is given
// (after a wrong password), a field that shows every character typed as a bullet, OK (the default
// button) and a cancel button. Like the message boxes it is modal, centred on the screen, and
// drawn in the skin where the skin draws dialogs. Escape and closing it cancel.

#include "platform/platform.h"

#include <QDialog>

#include <optional>

class QLineEdit;

class TPasswordForm : public QDialog
{
    Q_OBJECT
public:
    TPasswordForm(const QString &caption, const QString &text, const QString &warning, const QString &cancel,
                  QWidget *parent = nullptr);

    // Shows the box and waits: the password typed (UTF-16LE units), or std::nullopt when it was
    // cancelled. The field is cleared before this returns.
    static std::optional<platform::SecretBytes> ask(const QString &caption, const QString &text, const QString &warning,
                                                    const QString &cancel);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The field's text taken out of it into locked memory, the field emptied.
    platform::SecretBytes takePassword();

    QLineEdit *m_field;
};
