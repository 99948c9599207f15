// Memory, threads and reads that run out below the program: the viewer and vedary-export run
// under a preloaded library (faultinject.cpp) that fails the allocation, thread start or read
// asked for, each run a process of its own under a time limit. Whatever fails, a run ends in time
// with status 0 or 1, says what happened in Russian (a box, or stderr when not even a box could be
// made), shows a whole result or none, and writes nothing: not into the glossary's folder, not
// into the export's output folder, not into the temporary folder.

#include "faultrows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

using fixture::Store;

Q_DECLARE_METATYPE(fixture::Store)

namespace {

constexpr int Rows = 300;
constexpr int LargeRows = 100'000;
constexpr int LookedUp = 200;
constexpr int TimeLimitMs = 10000;
constexpr int AtOnce = 4;

// Every file under a folder with its contents.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QString name = QDir(folder).relativeFilePath(path);
        files.insert(name, it.fileInfo().isDir() || !file.open(QIODevice::ReadOnly) ? QByteArray() : file.readAll());
    }
    return files;
}

// Russian words for the user: outside the names in «», the reasons in parentheses and the fatal
// box's fixed first line, no English word.
bool inRussian(const QString &text)
{
    static const QRegularExpression fatalLine(QStringLiteral("^Exception \\w+ in module \\S+ at [0-9A-F]{8}\\.\\n"));
    static const QRegularExpression names(QStringLiteral("«[^»]*»|\\([^)]*\\)"));
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    static const QRegularExpression cyrillic(QStringLiteral("[а-яА-ЯёЁ]"));
    QString rest = text;
    rest.remove(fatalLine).remove(names);
    return rest.contains(cyrillic) && !rest.contains(english);
}

// The program's own lines on stderr (its name first), Qt's warnings left aside.
QStringList ownLines(const QByteArray &stderrText, const QString &program)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(stderrText).split(QLatin1Char('\n')))
        if (line.startsWith(program + QStringLiteral(": ")))
            lines.append(line.mid(program.size() + 2));
    return lines;
}

QString folderFor(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name);
}

// One run of a program under faults, in a folder of its own.
struct Run
{
    QString faults;
    QStringList arguments;
    QString folder;
    QString temporary;
    QString report; // what the preloaded library counted
    QMap<QString, QByteArray> before;
    std::unique_ptr<QProcess> process;
    bool timedOut = false;
};

// Runs them all, a few at a time, each with its time limit.
void runAll(std::vector<Run> &runs, const QString &program, const QString &runtime)
{
    std::size_t next = 0;
    std::vector<Run *> running;
    while (next < runs.size() || !running.empty()) {
        while (running.size() < AtOnce && next < runs.size()) {
            Run &run = runs[next++];
            run.before = snapshot(run.folder);
            run.process = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VEDARY_FAULTINJECT));
            environment.insert(QStringLiteral("VEDARY_FAULTS"), run.faults);
            environment.insert(QStringLiteral("VEDARY_FAULTS_FILE"), run.folder + QStringLiteral("/glos"));
            environment.insert(QStringLiteral("TMPDIR"), run.temporary);
            environment.insert(QStringLiteral("VEDARY_FAULTS_REPORT"), run.report);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            run.process->setProcessEnvironment(environment);
            run.process->setWorkingDirectory(run.folder);
            run.process->start(program, run.arguments);
            running.push_back(&run);
        }
        Run *first = running.front();
        if (!first->process->waitForFinished(TimeLimitMs)) {
            first->timedOut = true;
            first->process->kill();
            first->process->waitForFinished();
        }
        running.erase(running.begin());
    }
}

// How many faults the library made in a run (its report's last number), -1 without a report.
int faultsMade(const Run &run)
{
    QFile file(run.report);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(file.readAll()).split(QLatin1Char(' ')).value(3).trimmed().toInt();
}

// Runs in which no fault was made try nothing: most runs of a set must have met theirs.
QString tooFewFaults(const std::vector<Run> &runs)
{
    int made = 0;
    for (const Run &run : runs)
        made += faultsMade(run) > 0 ? 1 : 0;
    if (made * 2 < int(runs.size()))
        return QStringLiteral("only %1 of %2 runs met their fault").arg(made).arg(runs.size());
    return {};
}

// What was wrong with a run, or nothing.
QString fault(Run &run, const QString &program)
{
    QProcess &process = *run.process;
    const QString what = QStringLiteral("[%1] ").arg(run.faults);
    if (run.timedOut)
        return what + QStringLiteral("no end within the time limit");
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        return what + QStringLiteral("ended by a signal: ") + QString::fromUtf8(err.right(300));
    const int status = process.exitCode();
    if (status != 0 && status != 1)
        return what + QStringLiteral("status %1: ").arg(status) + QString::fromUtf8(err.right(300));
    QStringList said = ownLines(err, program);
    bool boxed = false;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.value(0) == QLatin1String("box")) {
            said.append(fields.value(2).replace(QLatin1String("\\n"), QLatin1String("\n")));
            boxed = true;
        } else if (fields.value(0) == QLatin1String("definition") && fields.value(1) == QLatin1String("wrong")) {
            return what + QStringLiteral("a wrong definition shown");
        } else if (fields.value(0) == QLatin1String("definition") && fields.value(1) == QLatin1String("none") && !boxed
                   && said.isEmpty()) {
            return what + QStringLiteral("no definition and no box");
        }
    }
    for (const QString &text : said) {
        if (!inRussian(text))
            return what + QStringLiteral("not in Russian: ") + text;
        // The file is whole: running out of memory, threads or reads is no damage.
        if (text.contains(QStringLiteral("повреждён")))
            return what + QStringLiteral("damage that is not there: ") + text;
    }
    if (status == 1 && said.isEmpty())
        return what + QStringLiteral("status 1 and nothing said");
    if (snapshot(run.folder) != run.before)
        return what + QStringLiteral("the glossary's folder changed");
    if (!snapshot(run.temporary).isEmpty())
        return what + QStringLiteral("left in the temporary folder: ") + snapshot(run.temporary).keys().join(' ');
    return {};
}

// One-shot failures of the first allocations: every one of the first 60, then further and further
// apart to the ten-thousandth, past the end of a start of the small glossary.
QStringList oneShotAllocations(const QString &prefix)
{
    QStringList faults;
    for (int n = 1; n <= 10'000; n += n < 60 ? 1 : n / 12)
        faults.append(prefix + QStringLiteral("alloc=%1").arg(n));
    return faults;
}

QStringList each(const QString &prefix, const QString &kind, const QList<long> &values)
{
    QStringList faults;
    for (const long value : values)
        faults.append(prefix + kind + QString::number(value));
    return faults;
}

// Reports the runs' faults as one failure.
void verifyRuns(const QStringList &faults)
{
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A row for each store.
void addStores(const char *name, const QStringList &faults)
{
    QTest::addRow("sqlite, %s", name) << Store::Sqlite << faults;
    QTest::addRow("access, %s", name) << Store::Jet << faults;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theViewerStarts_data();
    void theViewerStarts();
    void theViewerLooksUp_data();
    void theViewerLooksUp();
    void theExport_data();
    void theExport();
    void theExportWithManyTerms_data();
    void theExportWithManyTerms();
    void aFailedLibmdbReadTellsItsReason();
    void aKilledExportsNamedOutputGoesWithTheNext();
    void theViewerStartsWithManyTerms_data();
    void theViewerStartsWithManyTerms();

private:
    void runViewer(Store store, const QStringList &faults, const QStringList &arguments, bool large = false);
    void runExport(Store store, const QStringList &faults, bool large);
    QTemporaryDir m_root;
    QString m_runtime; // Qt's runtime folder for every run, outside the folders checked
    QString m_glos[2];
    QString m_large[2]; // enough terms for the short key makers' threads, long definitions
};

void TestFaults::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(VEDARY_FAULTINJECT)));
    m_runtime = folderFor(m_root, QStringLiteral("runtime"));
    QFile(m_runtime).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const Store store : {Store::Sqlite, Store::Jet}) {
        m_glos[int(store)] = m_root.filePath(QStringLiteral("glos-%1").arg(int(store)));
        fixture::writeGlossary(m_glos[int(store)], store, faults::rows(Rows));
        m_large[int(store)] = m_root.filePath(QStringLiteral("large-%1").arg(int(store)));
        fixture::writeGlossary(m_large[int(store)], store, faults::rows(LargeRows));
    }
}

void TestFaults::runViewer(Store store, const QStringList &faults, const QStringList &arguments, bool large)
{
    QTemporaryDir dir;
    std::vector<Run> runs;
    for (const QString &fault : faults) {
        Run run;
        run.faults = fault;
        run.arguments = arguments;
        run.folder = folderFor(dir, QStringLiteral("run%1").arg(runs.size()));
        run.temporary = folderFor(dir, QStringLiteral("tmp%1").arg(runs.size()));
        run.report = dir.filePath(QStringLiteral("report%1").arg(runs.size()));
        QVERIFY(QFile::copy((large ? m_large : m_glos)[int(store)], run.folder + QStringLiteral("/glos")));
        runs.push_back(std::move(run));
    }
    runAll(runs, QStringLiteral(VEDARY_FAULTVIEWER), m_runtime);
    QStringList faulty;
    for (Run &run : runs)
        if (const QString found = fault(run, QStringLiteral("vedary")); !found.isEmpty())
            faulty.append(found);
    if (const QString few = tooFewFaults(runs); !few.isEmpty())
        faulty.append(few);
    verifyRuns(faulty);
}

void TestFaults::theViewerStarts_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("mode");
    // Memory runs out before the application object or any box is made: stderr and status 1.
    // (A failed allocation inside Qt's own code is not tried: Qt 6.4 is not built to survive one,
    // and even QHash's insertion is noexcept there.)
    for (const auto &[store, storeName] : {std::pair(Store::Sqlite, "sqlite"), std::pair(Store::Jet, "access")}) {
        QTest::addRow("%s, the application object", storeName)
            << store
            << QStringList{QStringLiteral("later,alloc=1"), QStringLiteral("later,alloc=2"),
                           QStringLiteral("later,alloc=3")}
            << QStringLiteral("app");
        QTest::addRow("%s, allocations of the start", storeName)
            << store << oneShotAllocations(QStringLiteral("at-read,main-thread,")) << QStringLiteral("window");
        // Above the smallest sizes not even the fatal box can be made.
        QTest::addRow("%s, allocations above a size", storeName)
            << store << each(QStringLiteral("at-read,"), QStringLiteral("alloc-above="), {1, 64, 4096, 65536, 1 << 20})
            << QStringLiteral("window");
    }
    // The program's own threads of a small glossary: the SQLite reading thread and structural
    // check (the Access reader starts none).
    QTest::addRow("sqlite, one thread start")
        << Store::Sqlite << each(QStringLiteral("at-read,own-threads,"), QStringLiteral("thread="), {1, 2, 3})
        << QStringLiteral("window");
    QTest::addRow("sqlite, every thread start")
        << Store::Sqlite << QStringList{QStringLiteral("at-read,own-threads,threads-from=1")}
        << QStringLiteral("window");
    // Qt's own threads too, from the start: the window is painted without the thread pool that
    // Qt's painting would wait on for ever when its threads cannot start.
    QTest::addRow("sqlite, every thread start, Qt's included")
        << Store::Sqlite << QStringList{QStringLiteral("at-read,threads-from=1")} << QStringLiteral("window");
}

void TestFaults::theViewerStarts()
{
    QFETCH(Store, store);
    QFETCH(QStringList, faults);
    QFETCH(QString, mode);
    runViewer(store, faults, {mode, QString::number(Rows)});
}

void TestFaults::theViewerLooksUp_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QStringList>("faults");
    QStringList faults;
    for (int n = 1; n <= 25; ++n)
        faults.append(QStringLiteral("later,main-thread,alloc=%1").arg(n));
    addStores("allocations of a lookup", faults);
}

void TestFaults::theViewerLooksUp()
{
    QFETCH(Store, store);
    QFETCH(QStringList, faults);
    runViewer(store, faults, {QStringLiteral("lookup"), QString::number(Rows), QString::number(LookedUp)});
}

void TestFaults::theExport_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QStringList>("faults");
    QStringList start;
    for (int n = 1; n <= 120; n += n < 30 ? 1 : 7)
        start.append(QStringLiteral("main-thread,alloc=%1").arg(n));
    addStores("allocations from the start", start);
    addStores("allocations of the reading", oneShotAllocations(QStringLiteral("at-read,main-thread,")));
    addStores("allocations above a size", each({}, QStringLiteral("alloc-above="), {1, 64, 4096, 65536, 1 << 20}));
    QTest::addRow("sqlite, one thread start")
        << Store::Sqlite << each(QStringLiteral("own-threads,"), QStringLiteral("thread="), {1, 2, 3, 4});
    addStores("one read", each({}, QStringLiteral("read="), {1, 2, 3, 4, 5, 6, 7, 8, 10, 12}));
    // Where no unnamed file can be made, the output has a hidden name while it is written.
    QStringList named;
    for (int n = 1; n <= 40; ++n)
        named.append(QStringLiteral("no-tmpfile,main-thread,alloc=%1").arg(n));
    named += each(QStringLiteral("no-tmpfile,"), QStringLiteral("alloc-above="), {1, 64, 4096, 65536});
    addStores("allocations, the output named", named);
}

void TestFaults::theExport()
{
    QFETCH(Store, store);
    QFETCH(QStringList, faults);
    runExport(store, faults, false);
}

// The export of the large glossary, whose sort has key makers and sorting threads: one that cannot
// start leaves its work to the others, an allocation failing on any of them ends the export with
// its message.
void TestFaults::theExportWithManyTerms_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QStringList>("faults");
    addStores("a thread of the short key makers",
              each(QStringLiteral("at-read,own-threads,"), QStringLiteral("thread="), {1, 2, 3, 4}));
    // The export's other threads allocate little, and the fewer the cores the fewer they are: on
    // two cores the Access export's make fewer than ten allocations.
    addStores("allocations on the other threads",
              each(QStringLiteral("at-read,other-threads,"), QStringLiteral("alloc="), {1, 2, 3, 5, 8}));
}

void TestFaults::theExportWithManyTerms()
{
    QFETCH(Store, store);
    QFETCH(QStringList, faults);
    runExport(store, faults, true);
}

void TestFaults::runExport(Store store, const QStringList &faults, bool large)
{
    const QString glos = (large ? m_large : m_glos)[int(store)];
    QTemporaryDir dir;
    // What the export writes when nothing fails.
    QProcess whole;
    const QString reference = dir.filePath(QStringLiteral("whole.tsv"));
    whole.start(QStringLiteral(VEDARY_EXPORT), {QStringLiteral("--quiet"), glos, reference});
    QVERIFY(whole.waitForFinished(TimeLimitMs));
    QCOMPARE(whole.exitCode(), 0);
    QFile referenceFile(reference);
    QVERIFY(referenceFile.open(QIODevice::ReadOnly));
    const QByteArray expected = referenceFile.readAll();

    std::vector<Run> runs;
    for (const QString &fault : faults) {
        Run run;
        run.faults = fault;
        run.arguments = {QStringLiteral("--quiet"), QStringLiteral("glos"), QStringLiteral("out.tsv")};
        run.folder = folderFor(dir, QStringLiteral("run%1").arg(runs.size()));
        run.temporary = folderFor(dir, QStringLiteral("tmp%1").arg(runs.size()));
        run.report = dir.filePath(QStringLiteral("report%1").arg(runs.size()));
        QVERIFY(QFile::copy(glos, run.folder + QStringLiteral("/glos")));
        runs.push_back(std::move(run));
    }
    runAll(runs, QStringLiteral(VEDARY_EXPORT), m_runtime);
    QStringList faulty;
    for (Run &run : runs) {
        // The output is whole or not there; then the folder is as it was.
        QFile output(run.folder + QStringLiteral("/out.tsv"));
        const bool written = output.exists();
        if (written && (!output.open(QIODevice::ReadOnly) || output.readAll() != expected))
            faulty.append(QStringLiteral("[%1] the output is not whole").arg(run.faults));
        if (written && run.process->exitCode() != 0)
            faulty.append(QStringLiteral("[%1] an output and status %2").arg(run.faults).arg(run.process->exitCode()));
        if (written)
            output.remove();
        if (const QString found = fault(run, QStringLiteral("vedary-export")); !found.isEmpty())
            faulty.append(found);
    }
    if (const QString few = tooFewFaults(runs); !few.isEmpty())
        faulty.append(few);
    verifyRuns(faulty);
}

// libmdb prints a complaint of its own after a failed read, and that used to take the system's
// reason with it: the read of the file by the system call fails, not a function above it.
void TestFaults::aFailedLibmdbReadTellsItsReason()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    const QString glos = dir.filePath(QStringLiteral("glos"));
    QVERIFY(QFile::copy(m_glos[int(Store::Jet)], glos));
    QStringList failures;
    for (int when = 1; when <= 8; ++when) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-P"), glos,
                               QStringLiteral("-e"), QStringLiteral("inject=read:error=EIO:when=%1").arg(when),
                               QStringLiteral(VEDARY_EXPORT), QStringLiteral("--quiet"), QStringLiteral("glos"),
                               QStringLiteral("o.tsv")});
        QVERIFY(process.waitForFinished(TimeLimitMs));
        const QStringList said = ownLines(process.readAllStandardError(), QStringLiteral("vedary-export"));
        if (said.isEmpty() && process.exitCode() == 0) {
            QFile::remove(dir.filePath(QStringLiteral("o.tsv"))); // a read libmdb read again
            continue;
        }
        if (said.isEmpty() && process.exitCode() != 0)
            QSKIP("strace cannot trace here");
        if (process.exitCode() != 1 || said.size() != 1
            || !said.front().contains(QStringLiteral("(Input/output error)")))
            failures.append(
                QStringLiteral("read %1: status %2, %3").arg(when).arg(process.exitCode()).arg(said.join(' ')));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("o.tsv"))));
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// Where no unnamed file can be made, an export killed outright leaves its hidden temporary file;
// the next export into that folder removes it.
void TestFaults::aKilledExportsNamedOutputGoesWithTheNext()
{
    QTemporaryDir dir;
    const QString folder = folderFor(dir, QStringLiteral("out"));
    const QString temporary = folderFor(dir, QStringLiteral("tmp"));
    const QString glos = folder + QStringLiteral("/glos");
    QList<fixture::Entry> rows;
    for (int i = 0; i < 40'000; ++i)
        rows.append({QStringLiteral("Термин %1").arg(i), QStringLiteral("Определение %1. ").arg(i).repeated(30)});
    fixture::writeGlossary(glos, Store::Sqlite, rows);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VEDARY_FAULTINJECT));
    environment.insert(QStringLiteral("VEDARY_FAULTS"), QStringLiteral("no-tmpfile"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    const auto hidden = [&] {
        return QDir(folder).entryList({QStringLiteral(".out.tsv.vedary-export-*")}, QDir::Files | QDir::Hidden);
    };
    QProcess killed;
    killed.setProcessEnvironment(environment);
    killed.start(QStringLiteral(VEDARY_EXPORT), {QStringLiteral("--quiet"), glos, folder + QStringLiteral("/out.tsv")});
    QVERIFY(killed.waitForStarted());
    // The hidden file is there only while the output is written, a few milliseconds: looked for
    // without the event loop, so that the process stays unreaped (a zombie at worst) and its id
    // cannot be anybody else's when the signal goes.
    const pid_t pid = pid_t(killed.processId());
    QVERIFY(pid > 0);
    QElapsedTimer waited;
    waited.start();
    while (hidden().isEmpty() && waited.elapsed() < TimeLimitMs)
        QTest::qSleep(1);
    ::kill(pid, SIGKILL);
    QVERIFY(killed.waitForFinished(TimeLimitMs) || killed.state() == QProcess::NotRunning);
    if (hidden().isEmpty())
        QSKIP("the export ended before it could be killed while writing");

    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(QStringLiteral(VEDARY_EXPORT), {QStringLiteral("--quiet"), glos, folder + QStringLiteral("/next.tsv")});
    QVERIFY(next.waitForFinished(TimeLimitMs));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("glos"), QStringLiteral("next.tsv")}));
}

// A glossary large enough for the short key makers' threads and the parallel sort, and the SQLite
// reading thread beside them: a key maker that cannot start leaves the work to those that did
// (no waiting on one never started); an allocation failing on any thread, the main one, a key
// maker's, a sort's or the reading thread's, ends in the same box; a read failing anywhere in the
// start, the structural check's included, is told as a failed read, never as damage.
void TestFaults::theViewerStartsWithManyTerms_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QStringList>("faults");
    for (const auto &[store, storeName] : {std::pair(Store::Sqlite, "sqlite"), std::pair(Store::Jet, "access")}) {
        QTest::addRow("%s, a thread of the short key makers", storeName)
            << store << each(QStringLiteral("at-read,own-threads,"), QStringLiteral("thread="), {1, 2, 3, 4});
        QTest::addRow("%s, allocations on the other threads", storeName)
            << store
            << each(QStringLiteral("at-read,other-threads,"), QStringLiteral("alloc="),
                    {1,  2,  3,  4,  5,   6,   8,   10,  13,  16,  20,  25,  32,
                     40, 50, 64, 80, 100, 128, 160, 200, 256, 400, 640, 1000});
        // Wherever the threads' timing puts the failure: the skin's loading on the main thread
        // while the terms are read included.
        QTest::addRow("%s, allocations on every thread", storeName)
            << store << oneShotAllocations(QStringLiteral("at-read,"));
        QTest::addRow("%s, reads of the start", storeName)
            << store << each(QStringLiteral("at-read,"), QStringLiteral("read="), {1, 2, 3, 5, 8, 13, 21, 34, 55, 89});
    }
}

void TestFaults::theViewerStartsWithManyTerms()
{
    QFETCH(Store, store);
    QFETCH(QStringList, faults);
    runViewer(store, faults, {QStringLiteral("window"), QString::number(LargeRows)}, true);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
