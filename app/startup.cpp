#include "startup.h"

#include "displayguard.h"
#include "support/errors.h"
#include "support/failuretext.h"
#include "glossary.h"
#include "mainicon.h"
#include "support/memorypolicy.h"
#include "qttranslations.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tmessageform.h"
#include "widgets/tpasswordform.h"

#include <QFile>
#include <QStringList>

#include <optional>

namespace {

void showFatal(const char *kind, const QString &message)
{
    // A box that cannot be built leaves the message on stderr.
    try {
        const QString text = fatalStartupText(kind, message);
        // The box shows the lines; the CR LF pairs are how the text is made, not something to draw.
        QString shown = text;
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        TMessageForm::show(QStringLiteral("Application Error"), shown.trimmed(), TMsgDlgType::mtError);
    } catch (...) {
        tellOnStderr(message);
    }
}

// Qt's own options that take the next argument as their value (QGuiApplication's, QApplication's
// and the X11 platform's), with one dash or two. Qt is never given them; their values are not
// file names.
bool takesAValue(const QString &option)
{
    static const QString options = QStringLiteral(" platform platformpluginpath platformtheme plugin qwindowgeometry "
                                                  "geometry qwindowtitle title qwindowicon icon session style "
                                                  "stylesheet display name visual ");
    const QString name = option.mid(option.startsWith(QLatin1String("--")) ? 2 : 1);
    return !name.contains(QLatin1Char(' ')) && options.contains(QLatin1Char(' ') + name + QLatin1Char(' '));
}

// The glossary the command line names: the first argument that is not an option, or the one
// after "--"; "glos" when there is none. Everything else is passed over, as the program has
// always passed over its whole command line: options (Qt's own and "--help" among them), the
// values of Qt's options, further names, empty arguments.
QString fileNamed(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            if (i + 1 < arguments.size() && !arguments.at(i + 1).isEmpty())
                return arguments.at(i + 1);
            break;
        }
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            if (takesAValue(argument))
                ++i;
        } else if (!argument.isEmpty()) {
            return argument;
        }
    }
    return glossary::DefaultFile;
}

int startAndRun(int argc, char **argv)
{
    // Qt is given the program's name only, so that no option of the command line is read.
    static int qtArgc = 1;
    static char *qtArgv[] = {argc > 0 ? argv[0] : const_cast<char *>("vedary"), nullptr};

    returnLargeBlocksAtOnce();

    std::optional<TApplication> own;
    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    if (!app) {
        const DisplayGuard noDisplay("vedary");
        app = &own.emplace(qtArgc, qtArgv);
    }
    app->setTitle(QStringLiteral("Ведарий"));
    // Names the desktop entry, so that a taskbar matches the window to its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VEDARY_APP_ID));
    app->setWindowIcon(mainIcon());
    loadQtTranslations(*app);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const QString file = fileNamed(arguments);
    app->setReadFile(file);
    // A glossary protected with a password asks for it before the window opens, in the skin the
    // window has loaded by then; a wrong one is told and asked again.
    glossary::setPasswordSource([title = app->Title()](bool wrongBefore) {
        return TPasswordForm::ask(title, QStringLiteral("Введите пароль базы данных:"),
                                  wrongBefore ? QStringLiteral("Неверный пароль.") : QString(),
                                  QStringLiteral("Отмена"));
    });

    std::unique_ptr<TForm1> form;
    try {
        // Form1 names the window from the moment it is being built; a failure clears it again.
        form = std::make_unique<TForm1>(file);
    } catch (const Exception &error) {
        Form1 = nullptr;
        showFatal(error.kindName(), error.message());
        return 1;
    } catch (const std::bad_alloc &) {
        Form1 = nullptr;
        showFatal("EOutOfMemory", app->OutOfMemoryMessage());
        return 1;
    } catch (const std::exception &error) {
        Form1 = nullptr;
        showFatal("Exception", failureText(error));
        return 1;
    }
    const int status = app->Run(form.get());
    form.reset();
    return status;
}

} // namespace

int VedaryMain(int argc, char **argv)
{
    // Memory can run out before the application object or any box can be made: the reason goes
    // to stderr then, and the status is that of a failed start.
    try {
        return startAndRun(argc, argv);
    } catch (const std::exception &failure) {
        tellOnStderr(failure);
    } catch (...) {
        tellOnStderr(QStringLiteral("Неизвестная ошибка"));
    }
    return 1;
}
