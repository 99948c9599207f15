// Ведарий at scale: start-up to a painted list, lookups, the type-ahead and peak memory at
// 0, 10k, 100k and 1M terms (or the sizes given) in each store, each figure beside its floors.
// Not a test.
//
//   bench_glossary [--sizes 0,10000,100000,1000000] [--stores sqlite,access] [--runs 5] [--data DIR]
//                  [--huge CHARACTERS]
//
// Every start-up is its own process, run offscreen, timed from launch until the term list has
// been painted. It has two floors: bench_floor, which only reads the terms through the engine's
// C API into UTF-16 and exits, and the bare window (bench_window*), a plain Qt window of the
// viewer's shape that reads the same terms, sorts them by QCollator sort keys and shows them,
// timed as the viewer is (empty, it reads nothing). The three programs run in turn, round by
// round, and the medians are printed; taskset on this program pins all of them. Peak RSS is the
// viewer's high-water mark above that of the same viewer over an empty glossary, set against
// the UTF-16 bytes of the terms. The glossaries are written once into DIR and reused. Last, the
// same figures for a list holding one term of CHARACTERS (10 million unless 0 is given).

#include "benchglossaries.h"
#include "glossaryfixture.h"
#include "startup.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tdbmemo.h"
#include "widgets/tlistbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using bench::ensureGlossary;
using bench::FixtureVersion;
using bench::glossaryFolder;
using bench::Letters;
using bench::makeRows;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

int cores()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
#else
    return QThread::idealThreadCount();
#endif
}

// ---- the viewer, run in its own process in the glossary's folder ----

// Times lookups and type-ahead keys once the list is on screen, then closes the window.
void measure(qint64 paintedMs, qint64 rssKb)
{
    TListBox *list = Form1->ListBox1;
    std::printf("\npainted %lld\nrss %lld\n", qlonglong(paintedMs), qlonglong(rssKb));
    std::fflush(stdout);
    const int count = list->items().Count();
    if (count > 0) {
        QRandomGenerator random(7);
        QList<double> lookups;
        for (int i = 0; i < 100; ++i) {
            const int at = int(random.bounded(count));
            QElapsedTimer timer;
            timer.start();
            // What a click does: the selection moves, the handler looks the term up, the pane paints.
            list->setItemIndex(at);
            Form1->ListBox1Click(list);
            Form1->DBMemo1->repaint();
            lookups.append(double(timer.nsecsElapsed()) / 1e6);
        }
        // A click on the longest term, with the list painted where it stands.
        int longest = 0;
        for (int i = 1; i < count; ++i)
            if (list->strings().view(i).size() > list->strings().view(longest).size())
                longest = i;
        QList<double> longClicks;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            list->setItemIndex(longest);
            Form1->ListBox1Click(list);
            list->viewport()->repaint();
            Form1->DBMemo1->repaint();
            longClicks.append(double(timer.nsecsElapsed()) / 1e6);
            list->setItemIndex(0);
        }
        std::printf("longest %.3f\n", median(longClicks));
        // The term box is closed at once; every key then goes to the incremental search.
        list->OnKeyPress = [](QObject *, QString &) {};
        QList<double> keys;
        for (int i = 0; i < 30; ++i) {
            const QString letter = Letters.at(Letters.size() - 1 - i % Letters.size());
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::sendEvent(list, &press);
            list->viewport()->repaint();
            keys.append(double(timer.nsecsElapsed()) / 1e6);
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
            QCoreApplication::sendEvent(list, &back);
        }
        std::printf("lookup %.3f\ntypeahead %.3f\nrssafter %lld\n", median(lookups), median(keys),
                    qlonglong(peakRssKb()));
    }
    std::fflush(stdout);
    Form1->close();
}

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QElapsedTimer &clock)
        : m_clock(clock)
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && Form1 && watched == Form1->ListBox1->viewport()) {
            m_done = true;
            // Reported once this paint has finished.
            QTimer::singleShot(0, [this] { measure(m_clock.elapsed(), peakRssKb()); });
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
    bool m_done = false;
};

int runViewer(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    TApplication app(argc, argv);
    PaintWatch watch(clock);
    app.installEventFilter(&watch);
    return VedaryMain(argc, argv);
}

// ---- the driver ----

struct Figures
{
    double floorMs = 0, windowMs = 0, startMs = 0, lookupMs = 0, typeaheadMs = 0, longestMs = 0;
    qint64 rssKb = 0, rssAfterKb = 0, termBytes = 0;
};

bool anyFailed = false;

// Runs a program to its end; what it printed as "name value" lines, the wall time until it
// printed a line starting with mark (or until it ended).
std::map<QByteArray, double> run(const QString &program, const QStringList &args, const QString &folder,
                                 const QByteArray &mark, double &wallMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    QByteArray out;
    wallMs = -1;
    while (process.waitForReadyRead(-1) || process.bytesAvailable() > 0) {
        out += process.readAllStandardOutput();
        if (wallMs < 0 && out.contains("\n" + mark)) {
            wallMs = double(timer.nsecsElapsed()) / 1e6;
        }
        if (process.state() == QProcess::NotRunning)
            break;
    }
    process.waitForFinished(-1);
    out += process.readAllStandardOutput();
    if (wallMs < 0)
        wallMs = double(timer.nsecsElapsed()) / 1e6;
    std::map<QByteArray, double> values;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            values[parts[i]] = parts[i + 1].toDouble();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !values.count(mark)) {
        std::fprintf(stderr, "%s failed in %s\n", qPrintable(program), qPrintable(folder));
        anyFailed = true;
    }
    return values;
}

Figures measureStore(const QString &self, const QString &floor, const QString &folder, fixture::Store store, int count,
                     int runs)
{
    // The bare window of this store, or the empty one for an empty glossary.
    const QString window =
        floor.section(QLatin1Char('/'), 0, -2)
        + (count > 0 ? QLatin1String("/bench_window_") + fixture::storeName(store) : QStringLiteral("/bench_window"));
    const QStringList windowArgs = count > 0 ? QStringList{folder + QLatin1String("/glos")} : QStringList{};
    QList<double> floors, windows, starts, lookups, keys, rss, rssAfter, longest;
    Figures f;
    for (int r = 0; r < runs; ++r) {
        double wall = 0;
        const auto counted =
            run(floor, {fixture::storeName(store), folder + QLatin1String("/glos")}, folder, "done", wall);
        floors.append(wall);
        f.termBytes = qint64(counted.count("units") ? counted.at("units") * 2 : 0);
        run(window, windowArgs, folder, "painted", wall);
        windows.append(wall);
        const auto viewer = run(self, {QStringLiteral("--viewer")}, folder, "painted", wall);
        starts.append(wall);
        lookups.append(viewer.count("lookup") ? viewer.at("lookup") : 0);
        keys.append(viewer.count("typeahead") ? viewer.at("typeahead") : 0);
        longest.append(viewer.count("longest") ? viewer.at("longest") : 0);
        rss.append(viewer.count("rss") ? viewer.at("rss") : 0);
        rssAfter.append(viewer.count("rssafter") ? viewer.at("rssafter") : rss.last());
    }
    f.floorMs = median(floors);
    f.windowMs = median(windows);
    f.startMs = median(starts);
    f.lookupMs = median(lookups);
    f.typeaheadMs = median(keys);
    f.longestMs = median(longest);
    f.rssKb = qint64(median(rss));
    f.rssAfterKb = qint64(median(rssAfter));
    return f;
}

int runDriver(const QStringList &args)
{
    bench::Options options;
    options.sizes = {0, 10'000, 100'000, 1'000'000};
    options.runs = 5;
    int hugeTerm = 10'000'000;
    bench::parseOptions(args, options, [&](const QString &name, const QString &value) {
        if (name == QLatin1String("--huge"))
            hugeTerm = value.toInt();
    });
    const QList<int> &sizes = options.sizes;
    const QList<fixture::Store> &stores = options.stores;
    const int runs = options.runs;
    const QString &data = options.data;
    const QString self = QCoreApplication::applicationFilePath();
    const QString floor = QCoreApplication::applicationDirPath() + QLatin1String("/bench_floor");

    std::printf("%s, %d cores, %d runs each, medians\n\n", qPrintable(QSysInfo::machineHostName()), cores(), runs);
    std::printf("%-7s %9s | %6s %6s %8s %6s %7s | %7s %6s | %7s %6s | %8s %8s %6s %6s\n", "store", "terms", "floor",
                "window", "start-up", "×floor", "×window", "lookup", "×10k", "type", "×10k", "RSS MB", "UTF16 MB", "×",
                "×end");
    std::fflush(stdout);
    for (fixture::Store store : stores) {
        const QString emptyFolder = glossaryFolder(data, store, 0);
        ensureGlossary(emptyFolder, store, 0);
        const bool emptyListed = sizes.contains(0);
        const Figures empty = measureStore(self, floor, emptyFolder, store, 0, emptyListed ? runs : std::min(runs, 3));
        std::optional<Figures> first;
        for (int count : sizes) {
            const QString folder = glossaryFolder(data, store, count);
            ensureGlossary(folder, store, count);
            const Figures f = count == 0 ? empty : measureStore(self, floor, folder, store, count, runs);
            if (!first && count > 0)
                first = f;
            const Figures &base = first ? *first : f;
            const double rssMb = double(f.rssKb - empty.rssKb) / 1024;
            const double rssAfterMb = double(f.rssAfterKb - empty.rssKb) / 1024;
            const double termsMb = double(f.termBytes) / (1024 * 1024);
            const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
            std::printf(
                "%-7s %9d | %6.0f %6.0f %8.0f %6.2f %7.2f | %7.2f %6.2f | %7.2f %6.2f | %8.1f %8.1f %6.2f %6.2f\n",
                qPrintable(fixture::storeName(store)), count, f.floorMs, f.windowMs, f.startMs,
                ratio(f.startMs, f.floorMs), ratio(f.startMs, f.windowMs), f.lookupMs, ratio(f.lookupMs, base.lookupMs),
                f.typeaheadMs, ratio(f.typeaheadMs, base.typeaheadMs), rssMb, termsMb, ratio(rssMb, termsMb),
                ratio(rssAfterMb, termsMb));
            std::fflush(stdout);
        }
    }
    if (hugeTerm > 0) {
        // One stored term of millions of characters among ordinary ones (SQLite only: an Access
        // text column holds 255): the window must come up and answer clicks as if it were short.
        const QString folder =
            QDir(data).filePath(QStringLiteral("sqlite-huge-%1-v%2").arg(hugeTerm).arg(FixtureVersion));
        if (!QFile::exists(folder + QLatin1String("/glos"))) {
            QDir().mkpath(folder);
            QList<fixture::Entry> rows = makeRows(1000);
            rows.insert(500, {QStringLiteral("ж").repeated(hugeTerm), QStringLiteral("очень длинный термин")});
            fixture::writeGlossary(folder + QLatin1String("/glos"), fixture::Store::Sqlite, rows);
        }
        const Figures f = measureStore(self, floor, folder, fixture::Store::Sqlite, 1001, std::min(runs, 3));
        std::printf("\nsqlite, one term of %d characters among 1000: start-up %.0f ms; a click on it until list and "
                    "pane are painted %.2f ms; lookup %.2f ms, type-ahead %.2f ms\n",
                    hugeTerm, f.startMs, f.longestMs, f.lookupMs, f.typeaheadMs);
    }
    std::printf("\nstart-up: launch to the first paint of the filled list; floor: launch to exit of a program that\n"
                "reads the terms through the engine's C API into UTF-16; window: launch to the first paint of a bare\n"
                "Qt window of the same shape showing the same terms sorted by QCollator sort keys (none when empty).\n"
                "×10k: against the first non-empty size measured.\n"
                "RSS: peak until the list is painted, above the viewer over an empty glossary; UTF16: the terms'\n"
                "UTF-16 bytes; ×end: the peak after the lookups and type-ahead keys as well.\n");
    return anyFailed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The viewer is started as a user starts it, with no arguments: it opens the glos here.
    if (argc > 1 && qstrcmp(argv[1], "--viewer") == 0)
        return runViewer(1, argv);
    QCoreApplication app(argc, argv);
    return runDriver(app.arguments());
}
