#include "startup.h"

#include "displayguard.h"
#include "errors.h"
#include "glossary.h"
#include "mainicon.h"
#include "memorypolicy.h"
#include "qttranslations.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tmessageform.h"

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

// The glossary file as the connection string names it, in the working directory.
QString glossaryFile()
{
    for (const QString &part : glossary::ConnectionString.split(QLatin1Char(';'))) {
        if (part.startsWith(QLatin1String("Data Source="), Qt::CaseInsensitive))
            return part.mid(qsizetype(qstrlen("Data Source="))).trimmed();
    }
    return {};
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
    app->setReadFile(glossaryFile());

    std::unique_ptr<TForm1> form;
    try {
        // Form1 names the window from the moment it is being built; a failure clears it again.
        form = std::make_unique<TForm1>();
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
