#include "tapplication.h"

#include "support/errors.h"
#include "support/failuretext.h"
#include "support/handlers.h"
#include "widgets/tmessageform.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>

namespace {

void showHandlerError(std::exception_ptr error)
{
    if (auto *app = qobject_cast<TApplication *>(QCoreApplication::instance()))
        app->ShowException(std::move(error));
}

// Ends the message loop once the main window has closed, by its button or the window manager.
class MainFormWatcher : public QObject
{
public:
    explicit MainFormWatcher(QWidget *form)
        : m_form(form)
    {
        form->installEventFilter(this);
    }
    ~MainFormWatcher() override
    {
        if (m_form)
            m_form->removeEventFilter(this);
    }

    // The close event gets here before the window handles it, so the check is queued: a window
    // that refused to close is still visible by then, and the loop goes on.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The window decides whether it closes; look once it has.
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_form || !m_form->isVisible())
                        QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_form;
};

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    handlers::setErrorHook(showHandlerError);
}

TApplication::~TApplication()
{
    handlers::setErrorHook(nullptr);
}

int TApplication::Run(QWidget *mainForm)
{
    MainFormWatcher watcher(mainForm);
    mainForm->show();
    return exec();
}

void TApplication::ShowException(const QString &message)
{
    // A box that cannot be built (memory ran out for it too) leaves its message on stderr, and
    // the program goes on where it was.
    try {
        QString text = message;
        if (!text.isEmpty() && text.back() > QLatin1Char('.'))
            text += QLatin1Char('.');
        TMessageForm::show(Title(), text, TMsgDlgType::mtError);
    } catch (...) {
        tellOnStderr(message);
    }
}

void TApplication::ShowException(std::exception_ptr error)
{
    try {
        try {
            std::rethrow_exception(std::move(error));
        } catch (const Exception &failure) {
            ShowException(failure.message());
        } catch (const std::bad_alloc &) {
            ShowException(OutOfMemoryMessage());
        } catch (const std::exception &failure) {
            ShowException(failureText(failure));
        } catch (...) {
            ShowException(QStringLiteral("Неизвестная ошибка"));
        }
    } catch (...) {
        // Not even the message could be made.
        tellOnStderr(QStringLiteral("Недостаточно памяти"));
    }
}

QString TApplication::OutOfMemoryMessage() const
{
    if (m_readFile.isEmpty())
        return QStringLiteral("Недостаточно памяти");
    return QStringLiteral("Недостаточно памяти для чтения файла «%1»")
        .arg(QDir::toNativeSeparators(QFileInfo(m_readFile).absoluteFilePath()));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

void tellOnStderr(const std::exception &failure) noexcept
{
    try {
        tellOnStderr(failureText(failure));
    } catch (...) {
        tellOnStderr(QStringLiteral("Недостаточно памяти"));
    }
}

void tellOnStderr(const QString &message) noexcept
{
    try {
        const QByteArray text = QStringLiteral("vedary: %1\n").arg(message).toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    } catch (...) {
        std::fputs("vedary: Недостаточно памяти\n", stderr);
    }
    std::fflush(stderr);
}

QString fatalStartupText(const char *kindName, const QString &message)
{
    // No code addresses mean anything here; a number fixed by the kind of error stands in.
    quint32 address = 2166136261u;
    for (const char *c = kindName; *c; ++c)
        address = (address ^ quint8(*c)) * 16777619u;
    // Keeps the result between 00400000 and 004FFFF0 with a last digit of 0; the same kind gives
    // the same number on every run.
    address = 0x00400000u | (address & 0x000FFFF0u);
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString stop = !message.isEmpty() && !message.endsWith(QLatin1Char('.')) ? QStringLiteral(".") : QString();
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(QString::fromLatin1(kindName), module,
             QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper(), message, stop);
}
