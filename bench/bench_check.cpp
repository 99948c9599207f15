// What the structural check of an SQLite glossary costs: the check alone, and start-up to a painted
// list with and without it, each start-up its own process pinned to two cores. Not a test.
//
//   bench_check [--rows 1000000] [--runs 5] [--data DIR]
//
// The glossary is written once into DIR (default: a folder in the system's temporary folder) and reused.
//
// Measured at 1M rows (a 637 MB file in the page cache; Debian 12, SQLite 3.40, a shared 15-core
// machine under a load of 16 to 21, start-ups pinned to two cores), medians of 9 runs:
//   structural check alone                          399 to 410 ms
//   start-up to painted list, without the check     860 to 899 ms
//   start-up to painted list, with it               +3 and +42 ms in two series; +61 ms with the
//                                                   check at normal priority instead of the lowest
// The runs of each series spread over 100 to 180 ms: the check's cost is within the noise.

#include "db/sqlite/check.h"
#include "db/ado.h"
#include "glossaryfixture.h"
#include "startup.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tlistbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void report(const char *what, QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (!values.isEmpty())
        std::printf("  %-52s %6.0f ms  (%.0f to %.0f)\n", what, values.at(values.size() / 2), values.first(),
                    values.last());
}

// Terms of 4 to 15 Cyrillic letters and definitions of 50 to 500 characters, from a fixed sequence.
QList<fixture::Entry> glossaryRows(int count)
{
    quint64 state = 88172645463325252ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const auto letters = [&](int length) {
        QString text(length, QChar());
        for (QChar &c : text)
            c = QChar(0x0430 + int(next() % 32));
        return text;
    };
    QList<fixture::Entry> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({letters(4 + int(next() % 12)), letters(50 + int(next() % 451))});
    return rows;
}

// ---- one start-up, in its own process ----

class FirstPaint : public QObject
{
public:
    FirstPaint(const QElapsedTimer &clock, bool check)
        : m_clock(clock)
        , m_check(check)
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's connection opens only once all its components are made: as each one after
        // it is added, the connection is told whether to check the file's structure.
        if (event->type() == QEvent::ChildAdded && Form1 && watched == Form1)
            if (auto *connection = Form1->findChild<TADOConnection *>())
                connection->Options.structureCheck = m_check;
        if (!m_seen && event->type() == QEvent::Paint && Form1 && watched == Form1->ListBox1->viewport()) {
            m_seen = true;
            QTimer::singleShot(0, [this] {
                std::printf("painted %lld\n", qlonglong(m_clock.elapsed()));
                std::fflush(stdout);
                Form1->close();
            });
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    const bool m_check;
    bool m_seen = false;
};

int startUp(int argc, char **argv, bool check)
{
    QElapsedTimer clock;
    clock.start();
    TApplication app(argc, argv);
    FirstPaint watch(clock, check);
    app.installEventFilter(&watch);
    return VedaryMain(argc, argv);
}

// ---- the driver ----

double startUpMs(const QString &self, const QString &folder, bool check)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("taskset"),
                  {QStringLiteral("-c"), QStringLiteral("0,1"), self,
                   check ? QStringLiteral("--start-up") : QStringLiteral("--start-up-unchecked")});
    process.waitForFinished(-1);
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("painted "))
            return line.mid(8).toDouble();
    std::fprintf(stderr, "the start-up in %s printed no time\n", qPrintable(folder));
    return -1;
}

double checkMs(const QString &glos)
{
    QElapsedTimer timer;
    timer.start();
    db::SqliteCheck check(glos, QStringLiteral("glossary"), {});
    if (const auto finding = check.wait())
        std::fprintf(stderr, "the check found: %s\n", finding->what());
    return double(timer.nsecsElapsed()) / 1e6;
}

int drive(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen"); // for the start-ups
    int rows = 1'000'000;
    int runs = 5;
    QString data = QDir::temp().filePath(QStringLiteral("vedary-bench-check"));
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--rows"))
            rows = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--data"))
            data = args.at(i + 1);
    }
    const QString folder = QDir(data).filePath(QStringLiteral("sqlite-%1").arg(rows));
    const QString glos = folder + QLatin1String("/glos");
    if (!QFile::exists(glos)) {
        QDir().mkpath(folder);
        std::fprintf(stderr, "writing %s ...\n", qPrintable(glos));
        fixture::writeGlossary(glos + QLatin1String(".part"), fixture::Store::Sqlite, glossaryRows(rows));
        QFile::rename(glos + QLatin1String(".part"), glos);
    }

    QList<double> alone, with, without;
    for (int r = 0; r < runs; ++r) {
        alone.append(checkMs(glos));
        with.append(startUpMs(app.applicationFilePath(), folder, true));
        without.append(startUpMs(app.applicationFilePath(), folder, false));
    }
    std::printf("SQLite glossary of %d rows, %lld bytes; median (fastest to slowest) of %d runs\n", rows,
                qlonglong(QFileInfo(glos).size()), runs);
    report("structural check alone (quick_check of the table)", alone);
    report("start-up to painted list, 2 cores, with the check", with);
    report("start-up to painted list, 2 cores, without it", without);
    const bool failed = std::any_of(with.begin(), with.end(), [](double ms) { return ms < 0; })
                        || std::any_of(without.begin(), without.end(), [](double ms) { return ms < 0; });
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--start-up") == 0)
        return startUp(1, argv, true);
    if (argc > 1 && qstrcmp(argv[1], "--start-up-unchecked") == 0)
        return startUp(1, argv, false);
    return drive(argc, argv);
}
