#pragma once

// The application object: its title, the main window, the message loop, and the boxes that
// report errors.

#include <QApplication>

#include <exception>

class Exception;

class TApplication : public QApplication
{
    Q_OBJECT
    // Read by name where the application object's class is not known (the main window's handlers).
    Q_PROPERTY(QString Title READ Title WRITE setTitle)
public:
    // Installs itself as the place errors escaping the components' handlers are shown.
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The title is the taskbar text and the caption of every message and error box. It is kept
    // here, not as Qt's application display name, which X11 would append to every window title.
    QString Title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    // Shows the main window, then runs the loop until the main window closes.
    int Run(QWidget *mainForm);

    // The event loop's error box: the message, with a full stop when its last character is above one.
    void ShowException(const QString &message);
    // The same for an error caught anywhere: its message, whatever its type.
    void ShowException(std::exception_ptr error);

    // The file the program reads, named when memory runs out.
    void setReadFile(const QString &path) { m_readFile = path; }
    QString OutOfMemoryMessage() const;

    // The last resort for an error escaping event delivery outside the handlers, which report
    // their own.
    bool notify(QObject *receiver, QEvent *event) override;

private:
    QString m_title;
    QString m_readFile;
};

// The message of a box that could not be shown, on stderr; when even that text cannot be made,
// that memory ran out.
void tellOnStderr(const QString &message) noexcept;
// The same for a failure, in its user's words (failuretext.h).
void tellOnStderr(const std::exception &failure) noexcept;

// The text of the fatal start-up box for an error raised while the main window was built.
QString fatalStartupText(const char *kindName, const QString &message);
