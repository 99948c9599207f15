#include "startup.h"

#include "displayguard.h"
#include "errors.h"
#include "mainicon.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tmessageform.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Qt's own texts (the pane's context menu, for one) in Russian, where the translations are installed.
void loadQtTranslations(TApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

void showFatal(const char *kind, const QString &message)
{
    const QString text = fatalStartupText(kind, message);
    // The box shows the lines; the CR LF pairs are how the text is made, not something to draw.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    TMessageForm::show(QStringLiteral("Application Error"), shown.trimmed(), TMsgDlgType::mtError);
}

} // namespace

int VedaryMain(int argc, char **argv)
{
    // Qt is given the program's name only, so that no option of the command line is read.
    static int qtArgc = 1;
    static char *qtArgv[] = {argc > 0 ? argv[0] : const_cast<char *>("vedary"), nullptr};

#ifdef __GLIBC__
    // Large blocks (the term list's arrays, the rows read, the sort's keys) go back to the system
    // as soon as they are freed. Otherwise glibc raises its mmap threshold at the first such free,
    // and the large blocks after it stay in the heap, held after they are needed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif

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
        showFatal("EOutOfMemory", QStringLiteral("Out of memory"));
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
