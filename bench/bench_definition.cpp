// The definition pane on huge definitions: one word of millions of letters and millions of
// characters of ordinary words, in each store. Prints how long a click on the term takes until
// the pane has painted its text, how long the caret takes to the end, and a click back on a
// short term, and the peak memory of the click above the window, set against the definition's
// UTF-16 bytes. Not a test: the figures are compared with a generous bound and reported.
//
//   bench_definition [characters] [sqlite|access|both]

#include "glossaryfixture.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A click is answered "at once" well inside this; the pane used to take minutes on one long word.
constexpr double GenerousBoundMs = 2000;

QString definition(qsizetype characters, bool words)
{
    QString text(characters, Qt::Uninitialized);
    for (qsizetype i = 0; i < characters; ++i)
        text[i] = words && i % 9 == 8 ? QChar(u' ') : QChar(char16_t(u'а' + i % 32));
    return text;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, double ms)
{
    std::printf("  %-44s %10.1f ms  %s\n", what, ms, ms < GenerousBoundMs ? "ok" : "OVER THE BOUND");
}

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Sets the peak back to what is resident now, so that the next peak is the click's own.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void clickRow(TListBox *list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // Until the pane has painted what the click brought.
    QCoreApplication::processEvents();
    list->window()->repaint();
}

void bench(fixture::Store store, qsizetype characters, bool words)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString huge = definition(characters, words);
    const qsizetype length = huge.size();
    std::printf("%s, %lld characters %s\n", qPrintable(fixture::storeName(store)), qlonglong(characters),
                words ? "of words" : "in one word");
    fixture::writeGlossary(dir.filePath("glos"), store, {{"а", "Коротко."}, {"б", huge}, {"в", "Тоже коротко."}});
    huge = QString();

    auto form = std::make_unique<TForm1>();
    form->show();
    QCoreApplication::processEvents();
    TListBox *list = form->ListBox1;
    TDBMemo *pane = form->DBMemo1;

    resetPeak();
    const qint64 windowKb = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer clock;
    clock.start();
    clickRow(list, 1);
    report("click on the term until the pane is painted", msSince(timer));
    const double peakMb = double(statusKb("VmHWM:") - windowKb) / 1024;
    const double utf16Mb = double(length) * 2 / (1024 * 1024);
    std::printf("  peak memory of the click above the window  %10.1f MB  %.2f × the UTF-16 bytes (%.1f MB)\n", peakMb,
                peakMb / utf16Mb, utf16Mb);
    if (const qsizetype shown = pane->Text().size(); shown != length)
        std::printf("  the pane holds %lld characters, not %lld\n", qlonglong(shown), qlonglong(length));

    pane->setFocus(Qt::TabFocusReason);
    timer.restart();
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    form->repaint();
    report("Ctrl+End: the caret and the view at the end", msSince(timer));
    timer.restart();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(pane, Qt::Key_Up);
    form->repaint();
    report("twenty lines up", msSince(timer));
    // The long paragraph's pieces are moved to where its lines end while the pane is idle.
    while (pane->Aligning() && clock.elapsed() < 120'000)
        QCoreApplication::processEvents();
    std::printf("  pieces aligned with the lines, after the click %10.1f ms\n", msSince(clock));

    timer.restart();
    clickRow(list, 2);
    report("click on a short term after it", msSince(timer));
    form.reset();
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // As the program itself sets it: large blocks go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Ведарий"));
    const QStringList args = app.arguments();
    const qsizetype characters = args.size() > 1 ? args.at(1).toLongLong() : 10'000'000;
    const QString which = args.size() > 2 ? args.at(2) : QStringLiteral("both");
    for (const bool words : {false, true}) {
        if (which != QLatin1String("access"))
            bench(fixture::Store::Sqlite, characters, words);
        // An Access memo holds at most 16 MB: UTF-16 text of up to some eight million characters.
        if (which != QLatin1String("sqlite"))
            bench(fixture::Store::Jet, std::min<qsizetype>(characters, 5'242'880), words);
    }
    return 0;
}
