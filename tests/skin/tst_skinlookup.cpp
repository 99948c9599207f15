// Which skin TsSkinManager picks: the archive, the folder, the internal skins, in that
// order, with unreadable candidates passed over, and without writing any file.
#include "skinfixture.h"
#include "skin/tsskinmanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Fixture;
using Source = TsSkinManager::Source;

// How a candidate is laid out in the fixture.
enum class Kind {
    // The caller has to test for this one and write nothing; archiveBytes() would return a good
    // archive for it.
    Absent,
    Good,
    // Applies to archives and is built in archiveBytes().
    OddNames,
    // Applies to the folder and is written out by lookupOrder() itself.
    UpperCaseFiles,
    // This kind and the next two damage the ZIP container, so they are handled in archiveBytes().
    // The kinds after them damage the skin's files through damaged() and suit archives and folders
    // alike.
    TruncatedZip,
    NotZip,
    CorruptData,
    MissingMember,
    BadOptionsLine,
    BadColor,
    RegionOutside,
    HugeBitmap,
    TruncatedBitmap
};
// QtTest stores column values in QVariant, which needs the type registered; the macro has to stand
// at global scope.
Q_DECLARE_METATYPE(Kind)

namespace {

// Supplies the text for row titles. Kinds that the loops over damaged candidates do not use share
// the default.
const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::TruncatedZip: return "truncated zip";
    case Kind::NotZip: return "not a zip";
    case Kind::CorruptData: return "corrupt member data";
    case Kind::MissingMember: return "missing member";
    case Kind::BadOptionsLine: return "bad option line";
    case Kind::BadColor: return "bad colour";
    case Kind::RegionOutside: return "region outside bitmap";
    case Kind::HugeBitmap: return "huge bitmap";
    case Kind::TruncatedBitmap: return "truncated bitmap";
    default: return "other";
    }
}

// Each candidate has its own colours, so the loaded skin shows where it came from.
const FlatSkin archiveSkin(0), folderSkin(60), internalSkinA(120), internalSkinB(180);

// Changes one thing in an otherwise good set of files. Kinds it does not know return the files
// unchanged.
SkinData::Files damaged(SkinData::Files f, Kind kind)
{
    switch (kind) {
    // A null array, unlike an empty file, makes archiveBytes() and writeFolder() leave the member
    // out.
    case Kind::MissingMember: f.buttonHuge = QByteArray(); break;
    // Without an equals sign the line is inserted below the [FORM] header and the existing keys
    // stay.
    case Kind::BadOptionsLine: f = withOptionsLine(f, "FORM", "this line has no equals sign"); break;
    case Kind::BadColor: f = withOptionsLine(f, "LISTBOX", "Color=300,20,20"); break;
    // The bitmap is 16 wide and 80 high, so 8 + 16 = 24 overshoots on the right but fits
    // vertically.
    case Kind::RegionOutside: f = withOptionsLine(f, "BUTTON", "Image=ButtonHuge: 8, 8, 16, 16"); break;
    case Kind::HugeBitmap: f.master = hugeBmpHeader(100000, 100000); break;
    case Kind::TruncatedBitmap: f.master.truncate(f.master.size() / 2); break;
    default: break;
    }
    return f;
}

// Returns the archive as raw bytes, so that the same data can go into a file or into an internal
// skin.
QByteArray archiveBytes(const FlatSkin &skin, Kind kind)
{
    // The text begins with the signature of a ZIP entry, so a reader that looked at the first four
    // bytes alone would take it for an archive.
    if (kind == Kind::NotZip)
        return "PK\x03\x04 this is not really an archive";
    QList<ZipMember> list;
    if (kind == Kind::OddNames) {
        // Upper-case names under a folder whose name is CP866 ("Скин"), as old archivers wrote.
        const QByteArray folder("\x91\xaa\xa8\xad/");
        list = {{folder + "OPTIONS.DAT", skin.options()},
                {folder + "master.BMP", skin.masterBmp()},
                {folder + "buttonhuge.bmp", skin.buttonHugeBmp()}};
    } else {
        for (const ZipMember &m : members(damaged(skin.files(), kind))) {
            if (!m.data.isNull())
                list.append(m);
        }
    }
    QByteArray bytes = zipBytes(list);
    // A ZIP keeps its directory at the end, so cutting off the last third removes it.
    if (kind == Kind::TruncatedZip)
        bytes.truncate(bytes.size() * 2 / 3);
    if (kind == Kind::CorruptData) {
        // Damage the middle of Master.bmp's compressed data; the directory stays intact.
        const qsizetype name = bytes.indexOf("Master.bmp");
        // The first match of the name is in the entry's own header, and the next signature starts
        // ButtonHuge.bmp. This needs Master.bmp to have a member after it, as members() arranges.
        const qsizetype next = bytes.indexOf("PK\x03\x04", name);
        // The name is 10 bytes long, so its end plus the next header, halved, is the middle of the
        // data: with name at 1000 and next at 1210 that is byte 1110. XOR with a value other than
        // zero is certain to change the byte.
        bytes[(name + 10 + next) / 2] = char(bytes[(name + 10 + next) / 2] ^ 0x5a);
    }
    return bytes;
}

TsInternalSkin internal(const QString &name, const FlatSkin &skin, Kind kind)
{
    TsInternalSkin item;
    item.Name = name;
    item.Data = archiveBytes(skin, kind);
    return item;
}

// Every file and folder under root with a hash of its contents.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // A QMap is sorted by path, so two snapshots compare equal whatever order the directories are
    // listed in.
    QMap<QString, QByteArray> result;
    // Hidden and system entries are included so that a dot file or special file left behind also
    // shows up.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders get a fixed marker, which cannot equal a 32-byte SHA-256 value. An empty folder
        // that appears or vanishes therefore changes the map.
        QByteArray digest = "dir";
        if (it.fileInfo().isFile()) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            // Hashing the contents reveals a rewrite that keeps the file size. Time stamps are not
            // recorded.
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        result.insert(QDir(root).relativeFilePath(path), digest);
    }
    return result;
}

} // namespace

// The tests set up candidates in a temporary folder, let a manager choose, and identify the choice
// by source() and by the general colour, which differs between the four skins.
class TestSkinLookup : public QObject
{
    Q_OBJECT

private slots:
    void lookupOrder_data();
    void lookupOrder();
    void specialFilesArePassedOver_data();
    void specialFilesArePassedOver();
    void nothingIsWritten();
};

void TestSkinLookup::lookupOrder_data()
{
    QTest::addColumn<Kind>("archive");
    QTest::addColumn<Kind>("folder");
    QTest::addColumn<QList<TsInternalSkin>>("internals");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color"); // [GENERAL] Color of the skin that must be loaded

    // Most rows include this good internal skin, so a manager that gives up too early is seen to
    // return Internal instead of the expected source.
    const QList<TsInternalSkin> standard{internal(QStringLiteral("Golden (internal)"), internalSkinA, Kind::Good)};
    const QString golden = QStringLiteral("Golden");
    const QString goldenInternal = QStringLiteral("Golden (internal)");
    // An invalid colour as a filler: lookupOrder() does not compare colours when no skin is
    // expected.
    const QColor none;

    QTest::newRow("archive") << Kind::Good << Kind::Absent << standard << Source::Archive << golden
                             << archiveSkin.general;
    // Both candidates are readable, so order alone decides between them.
    QTest::newRow("archive wins over folder")
        << Kind::Good << Kind::Good << standard << Source::Archive << golden << archiveSkin.general;
    // The folder is good as well; if the odd names could not be read, the source would come out as
    // Folder.
    QTest::newRow("archive with odd member names")
        << Kind::OddNames << Kind::Good << standard << Source::Archive << golden << archiveSkin.general;
    QTest::newRow("folder") << Kind::Absent << Kind::Good << standard << Source::Folder << golden << folderSkin.general;
    QTest::newRow("folder with upper-case file names")
        << Kind::Absent << Kind::UpperCaseFiles << standard << Source::Folder << golden << folderSkin.general;
    // The matching name stands second in the list, so the name has to count before the position.
    QTest::newRow("internal named Golden")
        << Kind::Absent << Kind::Absent
        << QList{internal(goldenInternal, internalSkinA, Kind::Good), internal(golden, internalSkinB, Kind::Good)}
        << Source::Internal << golden << internalSkinB.general;
    // No internal skin is called Golden, so the first is taken and skinName() must then report its
    // name.
    QTest::newRow("first internal takes over the name")
        << Kind::Absent << Kind::Absent
        << QList{internal(goldenInternal, internalSkinA, Kind::Good),
                 internal(QStringLiteral("Other"), internalSkinB, Kind::Good)}
        << Source::Internal << goldenInternal << internalSkinA.general;
    // With nothing to load, the requested name is kept.
    QTest::newRow("no skin at all") << Kind::Absent << Kind::Absent << QList<TsInternalSkin>() << Source::None << golden
                                    << none;

    // A damaged archive falls through to the folder.
    for (Kind kind : {Kind::TruncatedZip, Kind::NotZip, Kind::CorruptData, Kind::MissingMember, Kind::BadOptionsLine,
                      Kind::BadColor, Kind::RegionOutside, Kind::HugeBitmap, Kind::TruncatedBitmap}) {
        QTest::addRow("damaged archive (%s) -> folder", kindName(kind))
            << kind << Kind::Good << standard << Source::Folder << golden << folderSkin.general;
    }
    // A damaged folder falls through to the internal skin.
    for (Kind kind :
         {Kind::MissingMember, Kind::BadOptionsLine, Kind::RegionOutside, Kind::HugeBitmap, Kind::TruncatedBitmap}) {
        QTest::addRow("damaged folder (%s) -> internal", kindName(kind))
            << Kind::Absent << kind << standard << Source::Internal << goldenInternal << internalSkinA.general;
    }
    // The name matches but the data is cut short, so the search must go on to the other internal
    // skin and take over its name.
    QTest::newRow("damaged internal Golden -> next internal")
        << Kind::Absent << Kind::Absent
        << QList{internal(golden, internalSkinB, Kind::TruncatedZip),
                 internal(goldenInternal, internalSkinA, Kind::Good)}
        << Source::Internal << goldenInternal << internalSkinA.general;
    QTest::newRow("everything damaged -> standard look")
        << Kind::TruncatedZip << Kind::BadOptionsLine
        << QList{internal(goldenInternal, internalSkinA, Kind::HugeBitmap)} << Source::None << golden << none;
}

void TestSkinLookup::lookupOrder()
{
    QFETCH(Kind, archive);
    QFETCH(Kind, folder);
    QFETCH(QList<TsInternalSkin>, internals);
    QFETCH(Source, source);
    QFETCH(QString, name);
    QFETCH(QColor, color);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (archive != Kind::Absent) {
        // The file object closes at the end of this block, so the bytes are on disk before the
        // manager looks for them.
        QFile file(dir.filePath(QStringLiteral("Golden.asz")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(archiveBytes(archiveSkin, archive));
    }
    if (folder == Kind::UpperCaseFiles) {
        const QDir golden(dir.filePath(QStringLiteral("Golden")));
        // Creates the Golden folder itself, which QDir's constructor does not do.
        QVERIFY(golden.mkpath(QStringLiteral(".")));
        for (const ZipMember &m : members(folderSkin.files())) {
            // Gives OPTIONS.DAT, MASTER.BMP and BUTTONHUGE.BMP, which a plain open by the usual
            // name would miss on a case-sensitive file system.
            QFile file(golden.filePath(QString::fromLatin1(m.rawName).toUpper()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(m.data);
        }
    } else if (folder != Kind::Absent) {
        QVERIFY(writeFolder(dir.filePath(QStringLiteral("Golden")), damaged(folderSkin.files(), folder)));
    }

    TsSkinManager manager;
    manager.setSkinDirectory(dir.path());
    manager.setInternalSkins(internals);
    // The name is set last, when the folder and the internal skins are known. The checks follow at
    // once, without a call to Loaded().
    manager.setSkinName(QStringLiteral("Golden"));

    QCOMPARE(manager.source(), source);
    QCOMPARE(manager.skinName(), name);
    QCOMPARE(manager.isActive(), source != Source::None);
    if (source == Source::None) {
        QVERIFY(!manager.skin());
    } else {
        QVERIFY(manager.skin());
        // The source says which kind of candidate won; the colour also tells two internal skins
        // apart.
        QCOMPARE(manager.skin()->color(QStringLiteral("GENERAL"), QStringLiteral("Color")), color);
    }
}

// What stands in place of one of the skin's files.
enum class Special { LinkToDevZero, Fifo, Folder };
// Needed for the QtTest column of this type, as with Kind.
Q_DECLARE_METATYPE(Special)

void TestSkinLookup::specialFilesArePassedOver_data()
{
    QTest::addColumn<QString>("file"); // under the skin folder
    QTest::addColumn<Special>("special");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("warning");
    // The second part of each pair fills in the row title.
    const std::pair<Special, const char *> specials[] = {
        {Special::LinkToDevZero, "a link to /dev/zero"}, {Special::Fifo, "a FIFO"}, {Special::Folder, "a folder"}};
    for (const auto &[special, what] : specials) {
        // The folder beside the archive is untouched and is therefore the next candidate.
        QTest::addRow("archive is %s -> folder", what)
            << QStringLiteral("Golden.asz") << special << Source::Folder << QStringLiteral("skipping skin archive");
        // No archive exists in these rows and the folder loses one of its files, so the internal
        // skin is what remains.
        QTest::addRow("option file is %s -> internal", what)
            << QStringLiteral("Golden/Options.dat") << special << Source::Internal
            << QStringLiteral("skipping skin folder");
        QTest::addRow("bitmap is %s -> internal", what) << QStringLiteral("Golden/Master.bmp") << special
                                                        << Source::Internal << QStringLiteral("skipping skin folder");
    }
}

void TestSkinLookup::specialFilesArePassedOver()
{
    QFETCH(QString, file);
    QFETCH(Special, special);
    QFETCH(Source, source);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFolder(dir.filePath(QStringLiteral("Golden")), folderSkin.files()));
    const QString path = dir.filePath(file);
    // Frees the name for the replacement. In the archive rows there is nothing to remove, so the
    // result is not checked.
    QFile::remove(path);
    switch (special) {
#ifdef Q_OS_WIN
    case Special::LinkToDevZero:
    case Special::Fifo: QSKIP("Windows has neither /dev/zero nor FIFOs");
#else
    // Reading /dev/zero never reaches an end, so the manager must turn the link down instead of
    // reading it whole.
    case Special::LinkToDevZero: QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path)); break;
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here;
    // a plain open would hang the test.
    case Special::Fifo: QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
#endif
    case Special::Folder: QVERIFY(QDir().mkpath(path)); break;
    }

    // This must come before the manager runs. QtTest fails the test if the expected warning does
    // not arrive, so the line checks the message as well as hiding it. The section() call takes
    // the part after the last slash: Golden/Options.dat gives Options.dat, and Golden.asz stays
    // whole.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning) + ".*"
                                                          + QRegularExpression::escape(file.section('/', -1))));
    TsSkinManager manager;
    manager.setSkinDirectory(dir.path());
    manager.setInternalSkins({internal(QStringLiteral("Golden (internal)"), internalSkinA, Kind::Good)});
    manager.setSkinName(QStringLiteral("Golden"));
    QCOMPARE(manager.source(), source);
    QVERIFY(manager.skin());
    QCOMPARE(manager.skin()->color(QStringLiteral("GENERAL"), QStringLiteral("Color")),
             source == Source::Folder ? folderSkin.general : internalSkinA.general);
}

void TestSkinLookup::nothingIsWritten()
{
    // The skin folder, the working directory and the temporary folder all live under root.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir r(root.path());
    QVERIFY(r.mkpath(QStringLiteral("skins")) && r.mkpath(QStringLiteral("tmp")) && r.mkpath(QStringLiteral("cwd")));
    const QString skins = r.filePath(QStringLiteral("skins"));
    QVERIFY(writeZip(QDir(skins).filePath(QStringLiteral("Golden.asz")), members(archiveSkin.files())));
    // Together with the intact folder of the same name below, this makes the manager open an
    // archive, give it up and go on.
    QVERIFY(writeZip(QDir(skins).filePath(QStringLiteral("Broken.asz")),
                     members(damaged(archiveSkin.files(), Kind::HugeBitmap))));
    QVERIFY(writeFolder(QDir(skins).filePath(QStringLiteral("Folder")), folderSkin.files()));
    QVERIFY(writeFolder(QDir(skins).filePath(QStringLiteral("Broken")), folderSkin.files()));

    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString oldCwd = QDir::currentPath();
    // On Unix, Qt takes its temporary folder from TMPDIR, so unpacked files would land where the
    // snapshot sees them.
    qputenv("TMPDIR", QFile::encodeName(r.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir::setCurrent(r.filePath(QStringLiteral("cwd"))));
    // Taken after the setup, so the files the test wrote itself are part of the starting state.
    const auto before = snapshot(root.path());

    // Building the archive uses a temporary folder under root, but zipBytes() removes it before
    // returning, so it leaves no trace in the second snapshot.
    const QList<TsInternalSkin> internals{internal(QStringLiteral("Golden (internal)"), internalSkinA, Kind::Good)};
    // The names lead in turn to the archive, a broken archive followed by the folder, the folder
    // alone, and the internal skin.
    for (const char *name : {"Golden", "Broken", "Folder", "Missing"}) {
        // A new manager per name also puts its destruction between the two snapshots.
        TsSkinManager manager;
        manager.setSkinDirectory(skins);
        manager.setInternalSkins(internals);
        manager.setSkinName(QLatin1String(name));
        manager.Loaded();
        QVERIFY(manager.skin());
    }

    const auto after = snapshot(root.path());
    // Restored before the comparison, because a failing QCOMPARE returns from the function at
    // once.
    QDir::setCurrent(oldCwd);
    qputenv("TMPDIR", oldTmp);
    QCOMPARE(after, before);
}

QTEST_MAIN(TestSkinLookup)
#include "tst_skinlookup.moc"
