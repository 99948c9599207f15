// Stands in for the installed viewer where a test cannot look into the real one's window: the
// program's own start-up and window, which, once the window is up, prints where it was started,
// the file it opened, the skin it uses and every term of the list, then closes the window.
// A fatal start-up box is printed and closed too. The exit status is the program's own.

#include "db/ado.h"
#include "skin/tsskinmanager.h"
#include "startup.h"
#include "tapplication.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tlistbox.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &key, const QString &value)
{
    QString line = value;
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    std::fputs(QStringLiteral("%1 %2\n").arg(key, line).toUtf8().constData(), stdout);
}

void reportWindow()
{
    say(QStringLiteral("cwd"), QDir::currentPath());
    say(QStringLiteral("file"), QFileInfo(Form1->ADOConnection1->FileName).absoluteFilePath());
    TsSkinManager *skins = Form1->sSkinManager1;
    say(QStringLiteral("skin"),
        QStringLiteral("%1 %2").arg(
            QString::fromLatin1(QMetaEnum::fromType<TsSkinManager::Source>().valueToKey(int(skins->source()))),
            skins->skinDirectory()));
    TListBox::Items &items = Form1->ListBox1->items();
    for (int i = 0; i < items.Count(); ++i)
        say(QStringLiteral("term"), items.Strings(i));
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    testkit::BoxCloser boxes(30000);
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
        if (!Form1 || !Form1->isVisible())
            return;
        watch.stop();
        reportWindow();
        Form1->close();
    });
    watch.start();
    // Neither a window nor a box: end rather than hang the test.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });

    const int status = VedaryMain(argc, argv);
    for (const testkit::BoxSeen &box : boxes.seen())
        say(QStringLiteral("box"), box.caption + QLatin1Char('\n') + box.text);
    std::fflush(stdout);
    return status;
}
