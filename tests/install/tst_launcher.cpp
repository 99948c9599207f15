// The installed launcher, vedary-open, run as a file manager or a user runs it: on Access and
// SQLite files in a read-only folder, under awkward names, with no file, with a missing one,
// and from an installed tree moved to another prefix. Where a test has to see the window, the
// installed viewer is replaced by the program's start-up built with a probe that prints what
// the window shows (viewerprobe.cpp); the launcher and everything it does are the installed ones.

#include "glossaryfixture.h"
#include "skinfixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using fixture::Store;

namespace {

const QString installedPrefix = QStringLiteral(VEDARY_INSTALLED_PREFIX);
const QString viewerProbe = QStringLiteral(VEDARY_VIEWER_PROBE);

// A copy of the installed tree in a prefix of its own; with the probe as its viewer unless the
// real one is asked for.
class Prefix
{
public:
    enum Viewer { Probe, Installed };
    explicit Prefix(Viewer viewer = Probe)
    {
        QVERIFY(QFileInfo::exists(installedPrefix + "/bin/vedary-open"));
        QCOMPARE(QProcess::execute("cp", {"-a", "--", installedPrefix + "/.", m_dir.path()}), 0);
        if (viewer == Probe) {
            QVERIFY(QFile::remove(path("bin/vedary")));
            QVERIFY(QFile::copy(viewerProbe, path("bin/vedary")));
        }
        m_ready = true;
    }
    bool ready() const { return m_ready; }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

// A folder holding glossaries, read-only while the test runs. Root may write there all the
// same, so the proof that nothing was written is the snapshot: every entry with its bytes and
// time, and the folder's own time, which any file made and removed there would change.
class ReadOnlyFolder
{
public:
    ReadOnlyFolder() = default;
    ~ReadOnlyFolder() { QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    QString path(const QString &name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    void write(const QString &name, Store store, const QList<fixture::Entry> &rows) const
    {
        fixture::writeGlossary(path(name), store, rows);
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    void seal() const
    {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    }
    QStringList snapshot() const
    {
        QStringList entries{QStringLiteral(". %1").arg(QFileInfo(m_dir.path()).lastModified().toMSecsSinceEpoch())};
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            entries << QStringLiteral("%1 %2 %3")
                           .arg(info.fileName())
                           .arg(info.lastModified().toMSecsSinceEpoch())
                           .arg(QString::fromLatin1(file.readAll().toBase64()));
        }
        entries.sort();
        return entries;
    }

private:
    QTemporaryDir m_dir;
};

struct Run
{
    int status = -1;
    QStringList out; // the probe's lines
    QString err;
    QStringList values(const QString &key) const
    {
        QStringList found;
        for (const QString &line : out)
            if (line.startsWith(key + QLatin1Char(' ')))
                found << line.mid(key.size() + 1);
        return found;
    }
};

// The prefix's vedary-open with its own HOME and TMPDIR, ready to start.
void prepare(QProcess &process, const QString &workingDir, const QString &home, const QString &tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TMPDIR", tmp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt would make one in TMPDIR, which must show only the launcher's.
    static QTemporaryDir runtime;
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
}

// The viewer (the installed program, not a shell) whose working folder is `folder`; 0 when none.
qint64 viewerWorkingIn(const QString &folder)
{
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        const QString cwd = QFileInfo("/proc/" + pid + "/cwd").symLinkTarget();
        const QString exe = QFileInfo("/proc/" + pid + "/exe").symLinkTarget();
        if (cwd == folder && exe.endsWith("/bin/vedary"))
            return pid.toLongLong();
    }
    return 0;
}

// Runs the prefix's vedary-open with its own HOME and TMPDIR.
Run launch(const Prefix &prefix, const QStringList &args, const QString &workingDir, const QString &home,
           const QString &tmp)
{
    QProcess process;
    prepare(process, workingDir, home, tmp);
    process.start(prefix.path("bin/vedary-open"), args);
    Run run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("vedary-open did not end");
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

const QList<fixture::Entry> rows = {{"кот", "зверь"}, {"Арбуз", "ягода"}, {"ёж", "колючий"}, {"дом", "жилище"}};
const QStringList termsInOrder = {"Арбуз", "дом", "ёж", "кот"};

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void opensTheChosenFile_data();
    void opensTheChosenFile();
    void opensTheHomeGlossaryWithoutAFile();
    void aMissingFileGivesTheFatalBox_data();
    void aMissingFileGivesTheFatalBox();
    void wrongArgumentsStartNothing_data();
    void wrongArgumentsStartNothing();
    void aSignalToTheLauncherEndsTheViewer();
    void aMovedTreeFindsItsSkin();
    void theUsersSkinFolderComesFirst_data();
    void theUsersSkinFolderComesFirst();
    void theInstalledProgramLooksForSkinsBesideItself();
    void withoutADisplayTheStatusIsOne_data();
    void withoutADisplayTheStatusIsOne();
};

void TestLauncher::opensTheChosenFile_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("given"); // how the name is passed, %1 standing for it
    QTest::newRow("Access, spaces and quotes, full path") << Store::Jet << R"(Мой "глоссарий" 'v2'.mdb)"
                                                          << "%FULL%";
    QTest::newRow("SQLite, a leading dash, after --") << Store::Sqlite << R"(-rf 'старый' "x".sqlite)"
                                                      << "-- %1";
    QTest::newRow("Access, from ./ in the folder") << Store::Jet << "словарь $HOME;`x`.accdb"
                                                   << "./%1";
    QTest::newRow("SQLite, a backslash and a newline") << Store::Sqlite << "a\\b\nc.db"
                                                       << "%1";
}

void TestLauncher::opensTheChosenFile()
{
    QFETCH(Store, store);
    QFETCH(QString, name);
    QFETCH(QString, given);
    Prefix prefix;
    QVERIFY(prefix.ready());
    ReadOnlyFolder folder;
    folder.write(name, store, rows);
    folder.seal();
    const QStringList before = folder.snapshot();
    QTemporaryDir home, tmp;

    QStringList args;
    if (given == "%FULL%")
        args << folder.path(name);
    else
        for (const QString &part : given.split(' '))
            args << QString(part).replace("%1", name);
    const Run run = launch(prefix, args, folder.path(), home.path(), tmp.path());

    QVERIFY2(run.status == 0, qPrintable(run.out.join('\n') + run.err));
    QCOMPARE(run.values("term"), termsInOrder);
    // The viewer opened the very file where it lies, in the folder the launcher was started in,
    // and nothing was written beside the file or in the temporary folder.
    QCOMPARE(run.values("file"), QStringList{QString(folder.path(name)).replace('\n', " | ")});
    QCOMPARE(run.values("cwd"), QStringList{folder.path()});
    QVERIFY(QDir(tmp.path()).isEmpty());
    QCOMPARE(folder.snapshot(), before);
}

void TestLauncher::opensTheHomeGlossaryWithoutAFile()
{
    Prefix prefix;
    QVERIFY(prefix.ready());
    ReadOnlyFolder home;
    home.write("glos", Store::Sqlite, rows);
    home.seal();
    const QStringList before = home.snapshot();
    QTemporaryDir elsewhere, tmp;
    const Run run = launch(prefix, {}, elsewhere.path(), home.path(), tmp.path());
    QVERIFY2(run.status == 0, qPrintable(run.out.join('\n') + run.err));
    QCOMPARE(run.values("term"), termsInOrder);
    QCOMPARE(run.values("file"), QStringList{home.path("glos")});
    QVERIFY(QDir(tmp.path()).isEmpty());
    QCOMPARE(home.snapshot(), before);
}

void TestLauncher::aMissingFileGivesTheFatalBox_data()
{
    QTest::addColumn<bool>("named"); // false: no file named, ~/glos a link to nothing
    QTest::newRow("a named file") << true;
    QTest::newRow("no file named, ~/glos a dangling link") << false;
}

void TestLauncher::aMissingFileGivesTheFatalBox()
{
    QFETCH(bool, named);
    Prefix prefix;
    QVERIFY(prefix.ready());
    ReadOnlyFolder folder;
    folder.seal();
    const QStringList before = folder.snapshot();
    QTemporaryDir home, tmp;
    const QString missing = named ? folder.path("нет такого.mdb") : home.path() + "/glos";
    // A ~/glos that is there but leads nowhere is the user's own: it is opened, not passed
    // over for the file chooser.
    if (!named)
        QVERIFY(QFile::link(home.path() + "/нет такого", missing));

    const Run run =
        launch(prefix, named ? QStringList{missing} : QStringList{}, folder.path(), home.path(), tmp.path());

    QCOMPARE(run.status, 1);
    QVERIFY(run.values("term").isEmpty());
    const QStringList boxes = run.values("box");
    QCOMPARE(boxes.size(), 1);
    // The box names the file the user chose; ~/glos, a link, by its own name.
    QVERIFY2(boxes.first().startsWith("Application Error | Exception EStoreError in module vedary at "),
             qPrintable(boxes.first()));
    QVERIFY2(boxes.first().endsWith(QStringLiteral(" | Файл глоссария «%1» не найден.").arg(missing)),
             qPrintable(boxes.first()));
    QVERIFY(QDir(tmp.path()).isEmpty());
    QCOMPARE(folder.snapshot(), before);
}

void TestLauncher::wrongArgumentsStartNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("an unknown option") << QStringList{"-x.mdb"};
    QTest::newRow("two files") << QStringList{"a.mdb", "b.mdb"};
    QTest::newRow("an empty name") << QStringList{""};
}

void TestLauncher::wrongArgumentsStartNothing()
{
    QFETCH(QStringList, args);
    Prefix prefix;
    QVERIFY(prefix.ready());
    QTemporaryDir folder, tmp;
    const Run run = launch(prefix, args, folder.path(), folder.path(), tmp.path());
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.startsWith("vedary-open: "), qPrintable(run.err));
    QVERIFY(run.out.isEmpty()); // the viewer was not started
    QVERIFY(QDir(tmp.path()).isEmpty());
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestLauncher::aSignalToTheLauncherEndsTheViewer()
{
    // The real viewer, which runs until its window is closed.
    Prefix prefix(Prefix::Installed);
    QVERIFY(prefix.ready());
    QTemporaryDir folder, tmp;
    fixture::writeGlossary(folder.filePath("g.mdb"), Store::Jet, rows);
    QProcess launcher;
    prepare(launcher, folder.path(), folder.path(), tmp.path());
    launcher.start(prefix.path("bin/vedary-open"), {folder.filePath("g.mdb")});
    QVERIFY(launcher.waitForStarted());
    qint64 viewer = 0;
    for (int i = 0; i < 600 && !viewer && launcher.state() == QProcess::Running; ++i) {
        QTest::qWait(100);
        viewer = viewerWorkingIn(folder.path());
    }
    QVERIFY2(viewer, "the viewer was not seen running in the launcher's folder");

    launcher.terminate();
    QVERIFY(launcher.waitForFinished(60000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 128 + 15); // the viewer's end by SIGTERM, passed on
    QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(viewer)));
    QVERIFY(QDir(tmp.path()).isEmpty());
}

void TestLauncher::aMovedTreeFindsItsSkin()
{
    // The copy lives in a prefix other than the one installed to, as a moved tree does.
    Prefix prefix;
    QVERIFY(prefix.ready());
    const QString skins = prefix.path("share/vedary/skins");
    QVERIFY(Fixture::writeZip(skins + "/Golden.asz", Fixture::members(Fixture::FlatSkin(200).files())));
    QTemporaryDir folder, tmp;
    fixture::writeGlossary(folder.filePath("g.sqlite"), Store::Sqlite, rows);

    const Run run = launch(prefix, {folder.filePath("g.sqlite")}, folder.path(), folder.path(), tmp.path());

    QVERIFY2(run.status == 0, qPrintable(run.out.join('\n') + run.err));
    QCOMPARE(run.values("skin"), QStringList{"Archive " + skins});
    QCOMPARE(run.values("term"), termsInOrder);
}

void TestLauncher::theUsersSkinFolderComesFirst_data()
{
    // What lies in the user's folder and in the installed one ("" nothing, "good" a skin,
    // "damaged" an archive that cannot be read), and where the skin is then taken from.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("dataHomeSet"); // XDG_DATA_HOME names the user's data folder
    QTest::addColumn<QString>("expected"); // "user", "installed" or "internal"
    QTest::newRow("both: the user's") << "good"
                                      << "good" << false << "user";
    QTest::newRow("both, XDG_DATA_HOME set: the user's") << "good"
                                                         << "good" << true << "user";
    QTest::newRow("the installed one only") << ""
                                            << "good" << false << "installed";
    QTest::newRow("the user's only") << "good"
                                     << "" << false << "user";
    QTest::newRow("the user's damaged: the installed one") << "damaged"
                                                           << "good" << false << "installed";
    QTest::newRow("neither: the internal one") << ""
                                               << "" << false << "internal";
    QTest::newRow("the user's damaged, no other: the internal one") << "damaged"
                                                                    << "" << false << "internal";
}

void TestLauncher::theUsersSkinFolderComesFirst()
{
    QFETCH(QString, user);
    QFETCH(QString, installed);
    QFETCH(bool, dataHomeSet);
    QFETCH(QString, expected);
    Prefix prefix;
    QVERIFY(prefix.ready());
    QTemporaryDir home, dataHome, folder, tmp;
    const QString userSkins = (dataHomeSet ? dataHome.path() : home.path() + QStringLiteral("/.local/share"))
                              + QStringLiteral("/vedary/skins");
    const QString installedSkins = prefix.path("share/vedary/skins");
    const auto put = [](const QString &skins, const QString &what) {
        if (what.isEmpty())
            return true;
        if (!QDir().mkpath(skins))
            return false;
        if (what == "good")
            return Fixture::writeZip(skins + "/Golden.asz", Fixture::members(Fixture::FlatSkin(200).files()));
        QFile file(skins + "/Golden.asz");
        return file.open(QIODevice::WriteOnly) && file.write("not a skin") > 0;
    };
    QVERIFY(put(userSkins, user));
    QVERIFY(put(installedSkins, installed));
    fixture::writeGlossary(folder.filePath("g.sqlite"), Store::Sqlite, rows);

    QProcess process;
    prepare(process, folder.path(), home.path(), tmp.path());
    QProcessEnvironment env = process.processEnvironment();
    env.remove("XDG_DATA_HOME");
    if (dataHomeSet)
        env.insert("XDG_DATA_HOME", dataHome.path());
    process.setProcessEnvironment(env);
    process.start(prefix.path("bin/vedary-open"), {folder.filePath("g.sqlite")});
    QVERIFY(process.waitForFinished(120000));
    const QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(process.exitCode(), 0);
    const QString skin = out.filter(QRegularExpression("^skin ")).value(0);
    if (expected == "user")
        QCOMPARE(skin, "skin Archive " + userSkins);
    else if (expected == "installed")
        QCOMPARE(skin, "skin Archive " + installedSkins);
    else
        QVERIFY2(skin.startsWith("skin Internal "), qPrintable(skin));
    QVERIFY(out.contains("term Арбуз"));
}

void TestLauncher::theInstalledProgramLooksForSkinsBesideItself()
{
    // The real installed program, moved: a damaged Golden.asz in its skin folder is reported
    // by path as it is skipped, which proves the folder looked in.
    Prefix prefix(Prefix::Installed);
    QVERIFY(prefix.ready());
    const QString damaged = prefix.path("share/vedary/skins/Golden.asz");
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a skin");
    file.close();
    QTemporaryDir folder;
    fixture::writeGlossary(folder.filePath("glos"), Store::Sqlite, rows);

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(folder.path());
    viewer.start(prefix.path("bin/vedary"), {});
    QVERIFY(viewer.waitForStarted());
    QByteArray err;
    // The program runs until its window is closed; it is ended once it has said what it skipped.
    for (int i = 0; i < 600 && !err.contains(damaged.toUtf8()) && viewer.state() == QProcess::Running; ++i) {
        viewer.waitForReadyRead(100);
        err += viewer.readAllStandardError();
    }
    viewer.kill();
    viewer.waitForFinished();
    err += viewer.readAllStandardError();
    QVERIFY2(err.contains("skipping skin archive \"" + damaged.toUtf8() + "\""), err.constData());
}

void TestLauncher::withoutADisplayTheStatusIsOne_data()
{
    QTest::addColumn<bool>("named"); // false: no file and no ~/glos, so the chooser is started
    QTest::newRow("the viewer") << true;
    QTest::newRow("the file chooser") << false;
}

void TestLauncher::withoutADisplayTheStatusIsOne()
{
    // Qt would abort (status 134) finding no display; the programs say so and end with 1.
    QFETCH(bool, named);
    Prefix prefix(Prefix::Installed);
    QVERIFY(prefix.ready());
    QTemporaryDir folder, home, tmp;
    fixture::writeGlossary(folder.filePath("g.sqlite"), Store::Sqlite, rows);
    QProcess process;
    prepare(process, folder.path(), home.path(), tmp.path());
    QProcessEnvironment env = process.processEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.start(prefix.path("bin/vedary-open"), named ? QStringList{folder.filePath("g.sqlite")} : QStringList{});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1, qPrintable(QString::number(process.exitCode()) + err));
    // The program's own line alone: Qt's lines about its plugins are held back.
    QCOMPARE(err, QStringLiteral("%1: не удалось открыть окно: нет дисплея (DISPLAY или WAYLAND_DISPLAY)\n")
                      .arg(named ? "vedary" : "vedary-open"));
    QVERIFY(QDir(tmp.path()).isEmpty());
}

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
