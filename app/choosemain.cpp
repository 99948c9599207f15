// vedary-choose: the file chooser that vedary-open starts when no file is named and there is
// no ~/glos. The file picked is handed to vedary-open, which this program is replaced by;
// cancelling ends with status 0. It lies beside the launcher's other parts, in libexec.

#include "chooser.h"
#include "displayguard.h"
#include "mainicon.h"
#include "qttranslations.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

#ifndef VEDARY_LAUNCHER_FROM_HERE
#error "VEDARY_LAUNCHER_FROM_HERE must name vedary-open as seen from this program's folder"
#endif
#ifndef VEDARY_SAMPLE_FROM_HERE
#error "VEDARY_SAMPLE_FROM_HERE must name the sample glossary as seen from this program's folder"
#endif

int main(int argc, char **argv)
{
    std::optional<QApplication> app;
    {
        const DisplayGuard noDisplay("vedary-open");
        app.emplace(argc, argv);
    }
    QGuiApplication::setDesktopFileName(QStringLiteral(VEDARY_APP_ID));
    loadQtTranslations(*app);
    QApplication::setWindowIcon(mainIcon());
    const QDir here(QCoreApplication::applicationDirPath());
    const QString sample = QDir::cleanPath(here.filePath(QStringLiteral(VEDARY_SAMPLE_FROM_HERE)));
    const QString launcher = QDir::cleanPath(here.filePath(QStringLiteral(VEDARY_LAUNCHER_FROM_HERE)));

    const QString picked = chooser::choose(sample);
    if (picked.isEmpty())
        return 0;
    const QByteArray launcherPath = QFile::encodeName(launcher);
    const QByteArray file = QFile::encodeName(picked);
    app.reset();
    char dashes[] = "--";
    char *const args[] = {const_cast<char *>(launcherPath.constData()), dashes, const_cast<char *>(file.constData()),
                          nullptr};
    execv(launcherPath.constData(), args);
    std::perror(launcherPath.constData());
    return 2;
}
