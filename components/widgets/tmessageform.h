#pragma once

// The program's message boxes: a caption, an optional icon, the text word-wrapped to at most
// half the screen's width, and one "OK" button that is both the default and the cancel
// button. The box is modal, centred on the screen, and returns when closed. Under a skin that
// skins dialogs it is drawn like the main window: the skin's frame and caption bar with the
// caption, no caption buttons, moved by its caption.

#include <QDialog>

enum class TMsgDlgType { mtCustom, mtError };

// What every box of the program does with its client area: the skin's frame and caption bar
// around it where the skin skins dialogs, else the window manager's caption, the box made wide
// enough for the caption. And where it shows: centred on the screen of the active window.
void frameBox(QDialog *box, QWidget *clientArea, const QString &caption);
void centreBox(QWidget *box);

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    TMessageForm(const QString &caption, const QString &text, TMsgDlgType type, QWidget *parent = nullptr);

    // Shows a box and waits until it is closed.
    static void show(const QString &caption, const QString &text, TMsgDlgType type);

    // The most characters of a text the box lays out: a stored term may run to millions, and
    // the box shows the head of such a text followed by "…".
    static constexpr qsizetype ShownLength = 4096;

protected:
    void showEvent(QShowEvent *event) override;
};
