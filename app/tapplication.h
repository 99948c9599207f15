#pragma once

// The application object: its title, the main window, the message loop, and the boxes that
// report errors.

#include <QApplication>

#include <exception>

class Exception;

class TApplication : public QApplication
{
    Q_OBJECT
public:
    // Installs itself as the place errors escaping the components' handlers are shown.
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The title is the taskbar text and the caption of every message and error box.
    QString Title() const { return applicationDisplayName(); }
    void SetTitle(const QString &title) { setApplicationDisplayName(title); }

    // Shows the main window, then runs the loop until the main window closes.
    int Run(QWidget *mainForm);

    // The event loop's error box: the message, with a full stop when its last character is above one.
    void ShowException(const QString &message);
    // The same for an error caught anywhere: its message, whatever its type.
    void ShowException(std::exception_ptr error);

    // The last resort for an error escaping event delivery outside the handlers, which report
    // their own.
    bool notify(QObject *receiver, QEvent *event) override;
};

// The text of the fatal start-up box for an error raised while the main window was built.
QString fatalStartupText(const char *kindName, const QString &message);
