#include "startup.h"

#include "displayguard.h"
#include "support/errors.h"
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
    const QString text = fatalStartupText(kind, message);
    // The box shows the lines; the CR LF pairs are how the text is made, not something to draw.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    TMessageForm::show(QStringLiteral("Application Error"), shown.trimmed(), TMsgDlgType::mtError);
}

QString usageText()
{
    return QStringLiteral("Использование: vedary [--] [ФАЙЛ]\n"
                          "Открывает глоссарий (файл Access или SQLite): ФАЙЛ, а если он не назван, "
                          "файл glos в текущей папке.\n"
                          "Имя файла, начинающееся с «-», пишите после «--».");
}

// What the command line asks for: the file to open, or a reason it cannot be read (then the
// file is empty), or the usage.
struct CommandLine
{
    QString file;
    QString problem;
    bool usage = false;
};

CommandLine readCommandLine(const QStringList &arguments)
{
    CommandLine line;
    bool names = false;
    QStringList files;
    for (const QString &argument : arguments) {
        if (!names && argument == QLatin1String("--")) {
            names = true;
        } else if (!names && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.usage = true;
            return line;
        } else if (!names && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            line.problem = QStringLiteral("Неизвестный параметр «%1».").arg(argument);
            return line;
        } else {
            files.append(argument);
        }
    }
    if (files.size() > 1)
        line.problem = QStringLiteral("Можно открыть только один файл за раз.");
    else if (files.size() == 1 && files.first().isEmpty())
        line.problem = QStringLiteral("Пустое имя файла.");
    else
        line.file = files.isEmpty() ? glossary::DefaultFile : files.first();
    return line;
}

} // namespace

int VedaryMain(int argc, char **argv)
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
    const CommandLine line = readCommandLine(arguments);
    if (line.usage) {
        TMessageForm::show(app->Title(), usageText(), TMsgDlgType::mtCustom);
        return 0;
    }
    if (!line.problem.isEmpty()) {
        TMessageForm::show(app->Title(), line.problem + QLatin1Char('\n') + usageText(), TMsgDlgType::mtError);
        return 2;
    }
    app->setReadFile(line.file);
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
        form = std::make_unique<TForm1>(line.file);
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
        showFatal("Exception", QString::fromLocal8Bit(error.what()));
        return 1;
    }
    const int status = app->Run(form.get());
    form.reset();
    return status;
}
