// The viewer started as the program starts, under the faults the preloaded library is asked for
// (faultinject.cpp), with a hand that closes every box it opens. Run by tst_faults in a working
// folder holding the glossary; what it saw goes to stdout, one line each:
//   box <TAB> caption <TAB> text      for every box, its line breaks written as \n
//   definition <TAB> ok|wrong|none    after a lookup: what the pane showed
// and its exit status is the program's.
//
//   faultviewer app COUNT      the faults count from the program's entry (the application object too)
//   faultviewer window COUNT   from the glossary's first read (at-read), the application object
//                              and the window's widgets being Qt's
//   faultviewer lookup COUNT ROW   from the first read of the glossary after the click on ROW,
//                                  once the filled window has been shown

#include "faultrows.h"
#include "startup.h"
#include "testkit.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <dlfcn.h>

namespace {

using Arm = void (*)(bool);
using ArmAtRead = void (*)();
Arm arm = nullptr;
ArmAtRead armAtRead = nullptr;

void setFaults(bool on)
{
    if (arm)
        arm(on);
}

enum class Mode { App, Window, Lookup };

Mode mode = Mode::App;
int rowCount = 0;
int clickedRow = -1;
QString shownDefinition;
bool looked = false;

testkit::BoxCloser *boxes = nullptr;
QTimer *driver = nullptr;

// Once the window is up with nothing modal over it for a moment, looks up a row (lookup) or
// closes it.
void drive()
{
    static QElapsedTimer quiet;
    static bool clicked = false;
    if (!Form1 || !Form1->isVisible() || QApplication::activeModalWidget()) {
        quiet.invalidate();
        return;
    }
    if (!quiet.isValid()) {
        quiet.start();
        return;
    }
    if (!quiet.hasExpired(300))
        return;
    if (mode == Mode::Lookup && !clicked) {
        clicked = true;
        TListBox *list = Form1->ListBox1;
        const QModelIndex index = list->model()->index(clickedRow, 0);
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        // From the lookup's first read of the glossary on.
        if (armAtRead)
            armAtRead();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        quiet.invalidate();
        return;
    }
    setFaults(false);
    if (mode == Mode::Lookup) {
        looked = true;
        shownDefinition = Form1->DBMemo1->Text();
    }
    Form1->close();
}

// The hand on the boxes and the driver of the window, made with the faults held back so that
// none of them is the harness's own.
void onApplication()
{
    setFaults(false);
    boxes = new testkit::BoxCloser(3000);
    driver = new QTimer;
    QObject::connect(driver, &QTimer::timeout, drive);
    driver->start(20);
    if (mode == Mode::App)
        setFaults(true);
}

QByteArray oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return line.toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 64;
    const QByteArray kind = argv[1];
    mode = kind == "window" ? Mode::Window : kind == "lookup" ? Mode::Lookup : Mode::App;
    rowCount = std::atoi(argv[2]);
    if (mode == Mode::Lookup)
        clickedRow = argc > 3 ? std::atoi(argv[3]) : 0;
    arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "vedary_faults_arm"));
    armAtRead = reinterpret_cast<ArmAtRead>(dlsym(RTLD_DEFAULT, "vedary_faults_arm_at_read"));
    char name[] = "vedary";
    char *arguments[] = {name, nullptr};
    int status = 0;
    if (mode == Mode::App) {
        // The program makes its application object itself, under the faults.
        qAddPreRoutine(onApplication);
        setFaults(true);
        status = VedaryMain(1, arguments);
    } else {
        // Qt's own start-up is not what is tried here (it is not built to survive a failed
        // allocation): the program finds the application object made.
        int one = 1;
        TApplication app(one, arguments);
        onApplication();
        // The window's faults begin where the glossary's reading does (VEDARY_FAULTS has at-read):
        // the widgets before it are Qt's.
        status = VedaryMain(1, arguments);
    }
    setFaults(false);

    if (boxes)
        for (const testkit::BoxSeen &box : boxes->seen())
            std::printf("box\t%s\t%s\n", oneLine(box.caption).constData(), oneLine(box.text).constData());
    if (mode == Mode::Lookup) {
        const char *verdict = "none";
        if (looked && !shownDefinition.isEmpty())
            verdict = shownDefinition == faults::rows(rowCount).at(clickedRow).definition ? "ok" : "wrong";
        std::printf("definition\t%s\n", verdict);
    }
    std::fflush(stdout);
    delete driver;
    delete boxes;
    return status;
}
