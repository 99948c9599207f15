// vedary-export run as a program: every format over glossaries of both stores, read back the way
// each format is read (the SQLite glossary by the viewer's own data layer, the TSV parsed, the
// StarDict dictionary by a real StarDict program), and its refusals and failures.

#include "db/ado.h"
#include "glossary.h"
#include "glossaryfixture.h"
#include "sqlitedamage.h"
#include "termlist/russiancollator.h"
#include "termlist/tstrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <sqlite3.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using fixture::Entry;
using fixture::Store;

Q_DECLARE_METATYPE(fixture::Store)

namespace {

struct Listed
{
    QString term;
    std::optional<QString> definition; // std::nullopt: NULL, or no row found by the lookup
    bool operator==(const Listed &) const = default;
};

char *toString(const Listed &item)
{
    return QTest::toString(QStringLiteral("%1 → %2").arg(
        item.term.left(80), item.definition ? item.definition->left(80) : QStringLiteral("(NULL)")));
}

// What the viewer shows for a glossary file: its list, and for each entry the definition a click
// on it shows, read through the viewer's own data layer and list order.
QList<Listed> viewerShows(const QString &file)
{
    glossary::Reader reader(file);
    reader.open();
    TADOTable *table = reader.ADOTable1;
    TADOQuery *query = reader.ADOQuery1;
    TStrings list;
    list.setCollation(std::make_unique<RussianCollator>());
    list.setSorted(true);
    list.BeginUpdate();
    glossary::enumerateTerms(*table, *reader.ADOTable1slovo,
                             [&](QStringView t, db::RowKey row) { list.AddObject(t, row); });
    list.EndUpdate();
    QList<Listed> shown;
    for (int i = 0; i < list.Count(); ++i) {
        glossary::lookupTerm(*query, list.Strings(i), list.occurrence(i), list.Objects(i));
        TField *definition = query->FieldByName(glossary::DefinitionColumn);
        shown.append({list.Strings(i), query->HasRecord() && !definition->IsNull()
                                           ? std::optional<QString>(definition->AsString())
                                           : std::nullopt});
    }
    return shown;
}

// The viewer's message for a glossary it cannot show, or nothing when it shows it.
std::optional<QString> viewerRefuses(const QString &file)
{
    try {
        viewerShows(file);
    } catch (const Exception &error) {
        return error.message();
    }
    return std::nullopt;
}

// A definition of five million characters: Cyrillic, with a character outside the BMP now and then.
QString hugeDefinition()
{
    QString text;
    text.reserve(5'000'000);
    const QString piece = QStringLiteral("Очень длинное определение, ёмкое и подробное 𝄞. ");
    while (text.size() + piece.size() <= 5'000'000)
        text += piece;
    text += QString(5'000'000 - text.size(), QLatin1Char('.'));
    return text;
}

// A term whose UTF-8 is longer than a StarDict headword may be.
QString longTerm()
{
    return QStringLiteral("Длинный термин ") + QString(180, QChar(u'ж'));
}

QList<Entry> glossaryRows()
{
    return {
        {QStringLiteral("Глосса"), QStringLiteral("Толкование непонятного слова на полях рукописи.")},
        {QStringLiteral("ёж"), QStringLiteral("Зверёк с иголками.")},
        {QStringLiteral("Еж"), QStringLiteral("То же слово, написанное через «е».")},
        {QStringLiteral("Ель"), QStringLiteral("Хвойное дерево.")},
        {QStringLiteral("Глосса"), QStringLiteral("Второе значение: словарь таких толкований.")},
        {QStringLiteral("Абзац"), hugeDefinition()},
        {QStringLiteral("Пусто"), QString()},
        {QStringLiteral("Ничто"), std::nullopt},
        {QStringLiteral("Смайлик 😀"), QStringLiteral("Знак 𝄞 вне основной плоскости.")},
        {QStringLiteral("Таб\tи\nперевод"), QStringLiteral("Строка\r\nс \\ обратной чертой,\tтабом и \\n.")},
        {QStringLiteral("apple"), QStringLiteral("the fruit")},
        {QStringLiteral("Apple"), QStringLiteral("the company")},
        {longTerm(), QStringLiteral("Термин длиннее заголовка словаря StarDict.")},
    };
}

struct Run
{
    int status = -1;
    bool crashed = false;
    QString out;
    QString err;
};

Run runExport(const QStringList &arguments, const QStringList &prefix = {})
{
    QProcess process;
    process.setProgram(prefix.isEmpty() ? QStringLiteral(VEDARY_EXPORT) : prefix.first());
    process.setArguments(prefix.isEmpty() ? arguments : prefix.mid(1) + QStringList{VEDARY_EXPORT} + arguments);
    process.start();
    process.waitForFinished(50'000);
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A path as the program's messages give it: whole, with the system's own separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The SQLite output's rows through SQLite itself, in rowid order.
QList<Listed> sqliteRows(const QString &path, QString *schema)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT group_concat(sql, ';') FROM sqlite_schema", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        *schema = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    QList<Listed> rows;
    sqlite3_prepare_v2(db, "SELECT slovo, opredelenie FROM glossary ORDER BY rowid", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto text = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                     sqlite3_column_bytes(stmt, c));
        };
        rows.append(
            {text(0), sqlite3_column_type(stmt, 1) == SQLITE_NULL ? std::nullopt : std::optional<QString>(text(1))});
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

QString unescaped(QStringView field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const QChar next = field[++i];
        text += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return text;
}

// The headword StarDict keeps for a term: its UTF-8 cut at a character to at most 255 bytes.
QByteArray headwordOf(const QString &term)
{
    QByteArray bytes = term.toUtf8();
    if (bytes.size() <= 255)
        return bytes;
    qsizetype end = 255;
    while ((static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void nullAndEmptyTerms_data();
    void nullAndEmptyTerms();
    void refusals_data();
    void refusals();
    void forceReplaces();
    void forceReplacesOnlyFiles_data();
    void forceReplacesOnlyFiles();
    void starDictWholeOrNothing_data();
    void starDictWholeOrNothing();
    void unwritableFolder();
    void readsTheGlossaryWhereItLies_data();
    void readsTheGlossaryWhereItLies();
    void damagedInput_data();
    void damagedInput();
    void interrupted_data();
    void interrupted();
    void killedLeftoversGo();
    void accessMadeFiles_data();
    void accessMadeFiles();

private:
    void checkSqlite(const QString &output, const QList<Listed> &list);
    void checkTsv(const QString &output, const QList<Listed> &list);
    void checkStarDict(const QString &folder, const QList<Listed> &list);
};

void TestExport::formats_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    for (const Store store : {Store::Sqlite, Store::Jet}) {
        const QString s = fixture::storeName(store);
        QTest::addRow("%s to sqlite, by extension", qPrintable(s)) << store << QString() << "out.sqlite";
        QTest::addRow("%s to sqlite, by --format", qPrintable(s)) << store << "sqlite"
                                                                  << "out.glossary";
        QTest::addRow("%s to stardict", qPrintable(s)) << store << "stardict"
                                                       << "Мой глоссарий.ifo";
        QTest::addRow("%s to tsv", qPrintable(s)) << store << QString() << "out.tsv";
    }
}

void TestExport::formats()
{
    QFETCH(Store, store);
    QFETCH(QString, format);
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, store, glossaryRows());
    const QByteArray before = [&] {
        QFile f(input);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QList<Listed> list = viewerShows(input);
    QCOMPARE(list.size(), glossaryRows().size());
    // The list's own order, which every output keeps: ё after е, equal terms in the store's order,
    // Latin after Cyrillic.
    const auto at = [&](const QString &term, int nth = 0) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].term == term && nth-- == 0)
                return i;
        return qsizetype(-1);
    };
    QVERIFY(at(QStringLiteral("Еж")) + 1 == at(QStringLiteral("ёж")));
    QVERIFY(list[at(QStringLiteral("Глосса"))].definition->startsWith(QStringLiteral("Толкование")));
    QVERIFY(list[at(QStringLiteral("Глосса"), 1)].definition->startsWith(QStringLiteral("Второе")));
    QVERIFY(at(QStringLiteral("Смайлик 😀")) < at(QStringLiteral("apple")));
    QCOMPARE(list[at(QStringLiteral("Ничто"))].definition, std::nullopt);

    const QString outFolder = folder.filePath(QStringLiteral("out"));
    QDir().mkpath(outFolder);
    const QString output = QDir(outFolder).filePath(name);
    QStringList arguments;
    if (!format.isEmpty())
        arguments << QStringLiteral("--format") << format;
    arguments << input << output;
    const Run run = runExport(arguments);
    QCOMPARE(run.err, QString()); // nothing on stderr when it is not a terminal
    QCOMPARE(run.status, 0);
    QFile in(input);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(in.readAll() == before);

    if (format == QLatin1String("stardict")) {
        QCOMPARE(filesIn(outFolder),
                 QStringList({QStringLiteral("Мой глоссарий.dict"), QStringLiteral("Мой глоссарий.idx"),
                              QStringLiteral("Мой глоссарий.ifo")}));
        checkStarDict(outFolder, list);
    } else {
        QCOMPARE(filesIn(outFolder), QStringList{name});
        if (name.endsWith(QLatin1String(".tsv")))
            checkTsv(output, list);
        else
            checkSqlite(output, list);
    }
}

void TestExport::checkSqlite(const QString &output, const QList<Listed> &list)
{
    // Opened by the viewer, the new glossary shows what the old one showed.
    QCOMPARE(viewerShows(output), list);
    // Its rows stand in list order, NULL kept as NULL.
    QString schema;
    QCOMPARE(sqliteRows(output, &schema), list);
    QVERIFY2(schema.contains(QLatin1String("glossary (slovo TEXT, opredelenie TEXT)")), qPrintable(schema));
}

void TestExport::checkTsv(const QString &output, const QList<Listed> &list)
{
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith('\n'));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("slovo\topredelenie"));
    QCOMPARE(lines.size(), list.size() + 2); // the header, and nothing after the last newline
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QStringList fields = lines[i + 1].split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 2);
        QCOMPARE(Listed({unescaped(fields[0]), unescaped(fields[1])}),
                 Listed({list[i].term, list[i].definition.value_or(QString())}));
    }
}

void TestExport::checkStarDict(const QString &folder, const QList<Listed> &list)
{
    const QString sdcv = QStandardPaths::findExecutable(QStringLiteral("sdcv"));
    if (sdcv.isEmpty())
        QSKIP("sdcv is not installed (scripts/install-deps.sh installs it)");
    QFile ifoFile(QDir(folder).filePath(QStringLiteral("Мой глоссарий.ifo")));
    QVERIFY(ifoFile.open(QIODevice::ReadOnly));
    const QString ifo = QString::fromUtf8(ifoFile.readAll());
    QVERIFY(ifo.startsWith(QLatin1String("StarDict's dict ifo file\nversion=")));
    QVERIFY(ifo.contains(QStringLiteral("\nbookname=Мой глоссарий\n")));
    QVERIFY(ifo.contains(QLatin1String("\nsametypesequence=m\n")));
    const QFileInfo idx(QDir(folder).filePath(QStringLiteral("Мой глоссарий.idx")));
    QVERIFY(ifo.contains(QStringLiteral("\nidxfilesize=%1\n").arg(idx.size())));

    // A data folder of sdcv's own, and no other dictionary it might find.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("data/dic"));
    for (const QString &name : filesIn(folder))
        QFile::copy(QDir(folder).filePath(name), home.filePath(QStringLiteral("data/dic/") + name));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.remove(QStringLiteral("STARDICT_DATA_DIR"));

    // Every term looked up shows each of its definitions.
    QMap<QString, QList<Listed>> byTerm;
    for (const Listed &item : list)
        byTerm[item.term].append(item);
    for (auto it = byTerm.cbegin(); it != byTerm.cend(); ++it) {
        const QString asked = QString::fromUtf8(headwordOf(it.key()));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(sdcv, {QStringLiteral("--data-dir"), home.filePath(QStringLiteral("data")),
                             QStringLiteral("--non-interactive"), QStringLiteral("--exact-search"),
                             QStringLiteral("--utf8-output"), QStringLiteral("--utf8-input"), asked});
        QVERIFY(process.waitForFinished(30'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QString shownText = QString::fromUtf8(process.readAllStandardOutput());
        if (shownText.startsWith(QLatin1String("save to cache "))) // the first run notes its index cache
            shownText = shownText.mid(shownText.indexOf(QLatin1Char('\n')) + 1);
        QVERIFY2(shownText.startsWith(QStringLiteral("Found 1 items")), qPrintable(asked + shownText.left(300)));
        QVERIFY2(shownText.contains(QStringLiteral("-->") + asked + QLatin1Char('\n')), qPrintable(asked));
        if (asked != it.key()) // a term longer than a headword opens its article whole
            QVERIFY(shownText.contains(it.key() + QLatin1Char('\n')));
        for (const Listed &item : it.value())
            QVERIFY2(shownText.contains(item.definition.value_or(QString())), qPrintable(item.term));
        if (it.value().size() > 1)
            for (qsizetype n = 0; n < it.value().size(); ++n)
                QVERIFY(shownText.contains(QStringLiteral("%1. %2").arg(n + 1).arg(*it.value()[n].definition)));
    }
}

void TestExport::nullAndEmptyTerms_data()
{
    QTest::addColumn<Store>("store");
    QTest::newRow("sqlite") << Store::Sqlite;
    QTest::newRow("access") << Store::Jet;
}

// A NULL term and an empty one are one and the same in the list, and two values in the output
// that can tell them apart.
void TestExport::nullAndEmptyTerms()
{
    QFETCH(Store, store);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, store,
                           {{QStringLiteral("Бета"), QStringLiteral("Вторая.")},
                            {std::nullopt, QStringLiteral("Без термина.")},
                            {QString(""), QStringLiteral("С пустым термином.")},
                            {QStringLiteral("Альфа"), std::nullopt}});
    const QString output = folder.filePath(QStringLiteral("out.sqlite"));
    const Run run = runExport({input, output});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(output.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT quote(slovo), quote(opredelenie) FROM glossary ORDER BY rowid", -1, &stmt, nullptr);
    QStringList rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))) + u' '
                    + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Both empty ones first, in the file's order.
    QCOMPARE(rows, QStringList({QStringLiteral("NULL 'Без термина.'"), QStringLiteral("'' 'С пустым термином.'"),
                                QStringLiteral("'Альфа' NULL"), QStringLiteral("'Бета' 'Вторая.'")}));
}

void TestExport::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // {in} is the glossary, {out} the output, {dir} the folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left"); // the files in the folder afterwards

    const QStringList glos{QStringLiteral("glos")};
    QTest::newRow("no arguments") << QStringList() << 2 << "Использование: vedary-export" << glos;
    QTest::newRow("one file") << QStringList{"{in}"} << 2 << "нужны два файла" << glos;
    QTest::newRow("three files") << QStringList{"{in}", "{out}.tsv", "x"} << 2 << "лишний аргумент «x»" << glos;
    QTest::newRow("unknown format") << QStringList{"--format", "csv", "{in}", "{out}.tsv"} << 2
                                    << "неизвестный формат «csv»" << glos;
    QTest::newRow("no format given or named") << QStringList{"{in}", "{out}.txt"} << 2 << "укажите --format" << glos;
    QTest::newRow("unknown option") << QStringList{"--fast", "{in}", "{out}.tsv"} << 2
                                    << "неизвестный параметр «--fast»" << glos;
    QTest::newRow("a missing glossary") << QStringList{"{dir}/nothing", "{out}.tsv"} << 1
                                        << "Файл глоссария «{dir}/nothing» не найден" << glos;
    QTest::newRow("a file that is no glossary")
        << QStringList{"{dir}/notes", "{out}.tsv"} << 1
        << "Файл глоссария «{dir}/notes» не является базой данных SQLite или Access" << QStringList{"glos", "notes"};
    QTest::newRow("no glossary table") << QStringList{"{dir}/other", "{out}.tsv"} << 1
                                       << "В файле глоссария «{dir}/other» нет таблицы «glossary»"
                                       << QStringList{"glos", "other"};
    QTest::newRow("the output is already there")
        << QStringList{"{in}", "{dir}/old.tsv"} << 1
        << "Файл «{dir}/old.tsv» уже есть; чтобы заменить его, добавьте --force" << QStringList{"glos", "old.tsv"};
    QTest::newRow("a StarDict file is already there")
        << QStringList{"{in}", "{dir}/old.ifo"} << 1 << "Файл «{dir}/old.idx» уже есть"
        << QStringList{"glos", "old.idx"};
    QTest::newRow("the output is the glossary")
        << QStringList{"--force", "--format", "sqlite", "{in}", "{in}"} << 1 << "это сам глоссарий" << glos;
    QTest::newRow("the output is a link to the glossary")
        << QStringList{"--force", "{in}", "{dir}/link.sqlite"} << 1
        << "Файл «{dir}/link.sqlite» — это сам глоссарий «{dir}/glos»" << QStringList{"glos", "link.sqlite"};
    QTest::newRow("the output's folder is missing") << QStringList{"{in}", "{dir}/none/out.tsv"} << 1
                                                    << "Не удаётся записать файл «{dir}/none/out.tsv»: папки" << glos;
    QTest::newRow("the output is a folder")
        << QStringList{"--force", "--format", "tsv", "{in}", "{dir}/sub"} << 1 << "это папка" << glos;
}

void TestExport::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
#ifdef _WIN32
    if (arguments.contains(QStringLiteral("{dir}/link.sqlite")))
        QSKIP("Windows has no symbolic link a user may make: QFile::link makes a shortcut, a file of its own");
#endif
    QTemporaryDir folder;
    const QString dir = folder.path();
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, Store::Sqlite, glossaryRows().mid(0, 4));
    {
        QFile notes(folder.filePath(QStringLiteral("notes")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("Это просто текст, а не база данных.\n");
    }
    fixture::writeSqlite(folder.filePath(QStringLiteral("other")), QStringLiteral("CREATE TABLE terms (t TEXT)"));
    for (const QString &old : {QStringLiteral("old.tsv"), QStringLiteral("old.idx")}) {
        QFile file(folder.filePath(old));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    QVERIFY(QFile::link(input, folder.filePath(QStringLiteral("link.sqlite"))));
    QDir(dir).mkdir(QStringLiteral("sub"));
    const QList<Listed> before = viewerShows(input);

    QStringList resolved;
    for (const QString &a : arguments)
        resolved.append(QString(a)
                            .replace(QLatin1String("{in}"), input)
                            .replace(QLatin1String("{out}"), folder.filePath(QStringLiteral("out")))
                            .replace(QLatin1String("{dir}"), dir));
    const Run run = runExport(resolved);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(QDir::toNativeSeparators(QString(message).replace(QLatin1String("{dir}"), dir))),
             qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QLatin1String("vedary-export: ")) || run.err.startsWith(QLatin1String("Использование")),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    left.append(QStringLiteral("link.sqlite"));
    left.append(QStringLiteral("notes"));
    left.append(QStringLiteral("old.idx"));
    left.append(QStringLiteral("old.tsv"));
    left.append(QStringLiteral("other"));
    left.removeDuplicates();
    left.sort();
    QCOMPARE(filesIn(dir), left);
    QVERIFY(QDir(folder.filePath(QStringLiteral("sub"))).isEmpty());
    QFile old(folder.filePath(QStringLiteral("old.tsv")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(viewerShows(input), before);
}

void TestExport::forceReplaces()
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, Store::Jet, glossaryRows().mid(0, 5));
    const QString output = folder.filePath(QStringLiteral("out.sqlite"));
    fixture::writeGlossary(output, Store::Sqlite, {{QStringLiteral("Старое"), QStringLiteral("Прежний файл.")}});
    const Run run = runExport({QStringLiteral("--force"), input, output});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(viewerShows(output), viewerShows(input));
    QCOMPARE(filesIn(folder.path()), QStringList({QStringLiteral("glos"), QStringLiteral("out.sqlite")}));
    // A StarDict dictionary with --force, where none is yet, and then over itself.
    for (int round = 0; round < 2; ++round) {
        const Run again = runExport({QStringLiteral("--force"), input, folder.filePath(QStringLiteral("dic.ifo"))});
        QCOMPARE(again.err, QString());
        QCOMPARE(again.status, 0);
        QCOMPARE(filesIn(folder.path()),
                 QStringList({QStringLiteral("dic.dict"), QStringLiteral("dic.idx"), QStringLiteral("dic.ifo"),
                              QStringLiteral("glos"), QStringLiteral("out.sqlite")}));
    }
}

void TestExport::forceReplacesOnlyFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a device") << "device";
}

// What is no plain file is never replaced, nor written through, with --force either.
void TestExport::forceReplacesOnlyFiles()
{
    QFETCH(QString, kind);
#ifdef _WIN32
    QSKIP("FIFOs, device nodes and symbolic links a user may make are POSIX's");
#else
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, Store::Sqlite, glossaryRows().mid(0, 3));
    const QString target = folder.filePath(QStringLiteral("target.tsv"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    QString output = folder.filePath(QStringLiteral("out.tsv"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, output));
    else if (::mknod(QFile::encodeName(output).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("no leave to make a device (the null device's double) here");
    const Run run =
        runExport({QStringLiteral("--force"), QStringLiteral("--format"), QStringLiteral("tsv"), input, output});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("vedary-export: Файл «%1» — не обычный файл (папка, устройство, канал или "
                                     "ссылка): заменяется только обычный файл\n")
                          .arg(output));
    // What was there is there still, of the same kind; the file a link leads to is untouched.
    struct stat info = {};
    QCOMPARE(::lstat(QFile::encodeName(output).constData(), &info), 0);
    QVERIFY(kind == QLatin1String("fifo")   ? S_ISFIFO(info.st_mode)
            : kind == QLatin1String("link") ? S_ISLNK(info.st_mode)
                                            : S_ISCHR(info.st_mode));
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(filesIn(folder.path()).size(), 3);
#endif
}

void TestExport::starDictWholeOrNothing_data()
{
    QTest::addColumn<int>("failing");   // which of the renames that put the .dict, .idx and .ifo in place
    QTest::addColumn<bool>("over");     // over a dictionary already there, with --force
    QTest::addColumn<bool>("exchange"); // whether two files may change places, as not on Windows
    for (int n = 1; n <= 3; ++n) {
        QTest::addRow("rename %d fails", n) << n << false << true;
        QTest::addRow("rename %d fails, --force over a dictionary", n) << n << true << true;
        QTest::addRow("rename %d fails, --force over a dictionary, no exchange", n) << n << true << false;
    }
    QTest::newRow("none fails, --force over a dictionary, no exchange") << 0 << true << false;
}

// A failure while the three files are put in place leaves no dictionary of this run under the
// final names, and every file there before as it was.
void TestExport::starDictWholeOrNothing()
{
#ifndef VEDARY_FAIL_RENAME
    QSKIP("renames are made to fail through a library loaded first, which this system does not offer");
#else
    QFETCH(int, failing);
    QFETCH(bool, over);
    QFETCH(bool, exchange);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, Store::Sqlite, glossaryRows().mid(0, 5));
    QMap<QString, QByteArray> before;
    const QStringList others = over ? QStringList{QStringLiteral("dic.dict"), QStringLiteral("dic.idx"),
                                                  QStringLiteral("dic.ifo"), QStringLiteral("notes.txt")}
                                    : QStringList{QStringLiteral("notes.txt")};
    for (const QString &name : others) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        before[name] = "the old " + name.toUtf8();
        file.write(before[name]);
    }
    QStringList arguments;
    if (over)
        arguments << QStringLiteral("--force");
    arguments << input << folder.filePath(QStringLiteral("dic.ifo"));
    QStringList prefix{QStringLiteral("env"), QStringLiteral("LD_PRELOAD=" VEDARY_FAIL_RENAME),
                       QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0"),
                       QStringLiteral("VEDARY_TEST_FAIL_RENAME=%1").arg(failing)};
    if (!exchange)
        prefix.append(QStringLiteral("VEDARY_TEST_NO_EXCHANGE=1"));
    const Run run = runExport(arguments, prefix);
    if (failing == 0) {
        // The new dictionary in place of the old, whole, and nothing else touched or left.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QCOMPARE(filesIn(folder.path()),
                 QStringList({QStringLiteral("dic.dict"), QStringLiteral("dic.idx"), QStringLiteral("dic.ifo"),
                              QStringLiteral("glos"), QStringLiteral("notes.txt")}));
        QFile ifo(folder.filePath(QStringLiteral("dic.ifo")));
        QVERIFY(ifo.open(QIODevice::ReadOnly));
        QVERIFY(ifo.readAll().startsWith("StarDict's dict ifo file\n"));
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("dic.dict"))).size() > 100);
        QFile notes(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), before[QStringLiteral("notes.txt")]);
        return;
    }
    QCOMPARE(run.status, 1);
    const QString named =
        QStringList{QStringLiteral("dic.dict"), QStringLiteral("dic.idx"), QStringLiteral("dic.ifo")}[failing - 1];
    QVERIFY2(run.err.startsWith(QStringLiteral("vedary-export: Не удаётся записать файл «%1»: ошибка ввода-вывода")
                                    .arg(folder.filePath(named))),
             qPrintable(run.err));
    if (failing > 1 || over)
        QVERIFY2(run.err.endsWith(QStringLiteral("; на месте ничего из выгрузки не осталось, прежние файлы не "
                                                 "тронуты\n")),
                 qPrintable(run.err));
    QStringList expected = others + QStringList{QStringLiteral("glos")};
    expected.sort();
    QCOMPARE(filesIn(folder.path()), expected);
    for (const QString &name : others) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before[name]);
    }
#endif
}

void TestExport::readsTheGlossaryWhereItLies_data()
{
    QTest::addColumn<Store>("store");
    QTest::newRow("sqlite") << Store::Sqlite;
    QTest::newRow("access") << Store::Jet;
}

// The glossary is read in its own folder, named through a link, with no temporary folder to be
// had: nothing but the file itself is needed to read it.
void TestExport::readsTheGlossaryWhereItLies()
{
    QFETCH(Store, store);
#ifdef _WIN32
    QSKIP("names the glossary through a symbolic link and runs with TMPDIR=/proc, both POSIX's");
#endif
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("словарь"));
    fixture::writeGlossary(input, store, glossaryRows().mid(0, 4));
    const QString link = folder.filePath(QStringLiteral("ссылка"));
    QVERIFY(QFile::link(input, link));
    const QString output = folder.filePath(QStringLiteral("out.sqlite"));
    const Run run = runExport({link, output}, {QStringLiteral("env"), QStringLiteral("TMPDIR=/proc")});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(viewerShows(output), viewerShows(input));
    QCOMPARE(filesIn(folder.path()),
             QStringList({QStringLiteral("out.sqlite"), QStringLiteral("словарь"), QStringLiteral("ссылка")}));
}

void TestExport::unwritableFolder()
{
#ifdef _WIN32
    QSKIP("a folder closed to writing by its permission bits is POSIX's");
#else
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, Store::Sqlite, glossaryRows().mid(0, 3));
    const QString closed = folder.filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkdir(closed));
    QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Root passes permission bits: run it without its capabilities.
    QStringList prefix;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv to drop the capabilities");
        prefix = {setpriv, QStringLiteral("--bounding-set=-all"), QStringLiteral("--inh-caps=-all"),
                  QStringLiteral("--")};
    }
    const QString output = QDir(closed).filePath(QStringLiteral("out.ifo"));
    const Run run = runExport({input, output}, prefix);
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("vedary-export: Не удаётся записать файл «%1»: нет прав на запись в папку, где он "
                                     "должен лежать\n")
                          .arg(shown(QDir(closed).filePath(QStringLiteral("out.ifo")))));
    QVERIFY(QDir(closed).isEmpty());
#endif
}

void TestExport::damagedInput_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("message");
    // Rows silently missing: found by the check beside the reading.
    QTest::newRow("cut leaf") << int(fixture::SqliteDamage::CutLeafCellCount) << "проверка нашла ошибки в строении";
    // Rows silently doubled: the same.
    QTest::newRow("repeated child page") << int(fixture::SqliteDamage::RepeatedChildPage)
                                         << "проверка нашла ошибки в строении";
    // A read that fails half-way.
    QTest::newRow("broken overflow link") << int(fixture::SqliteDamage::BrokenOverflowLink) << "повреждён";
}

void TestExport::damagedInput()
{
    QFETCH(int, damage);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    QList<Entry> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QStringLiteral("Термин %1").arg(i), QStringLiteral("Определение %1 ").arg(i).repeated(8)});
    rows.append({QStringLiteral("Длинное"), QString(20'000, QChar(u'ф'))});
    fixture::writeGlossary(input, Store::Sqlite, rows);
    fixture::damageSqlite(input, fixture::SqliteDamage(damage));
    const std::optional<QString> viewer = viewerRefuses(input);
    for (const QString &name : {QStringLiteral("out.sqlite"), QStringLiteral("out.ifo"), QStringLiteral("out.tsv")}) {
        const Run run = runExport({input, folder.filePath(name)});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("vedary-export: Файл глоссария «%1» повреждён: ").arg(shown(input))),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        if (viewer) // where the list's own reading fails, in the viewer's words
            QCOMPARE(run.err, QStringLiteral("vedary-export: %1\n").arg(*viewer));
        QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("glos")});
    }
}

void TestExport::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("Ctrl+C, sqlite") << int(SIGINT) << "out.sqlite";
    QTest::newRow("SIGTERM, stardict") << int(SIGTERM) << "out.ifo";
    QTest::newRow("SIGINT, tsv") << int(SIGINT) << "out.tsv";
#ifndef _WIN32
    // Not even a signal that cannot be handled leaves a file: the outputs have no name until they
    // are whole.
    QTest::newRow("SIGKILL, sqlite") << int(SIGKILL) << "out.sqlite";
    QTest::newRow("SIGKILL, tsv") << int(SIGKILL) << "out.tsv";
    QTest::newRow("SIGKILL, stardict") << int(SIGKILL) << "out.ifo";
#endif
}

// Where the output cannot be made without a name, a killed export leaves a hidden file: the next
// export into that folder removes those whose writer is gone, and nothing else.
void TestExport::killedLeftoversGo()
{
#ifdef _WIN32
    QSKIP("the ids of processes that have ended are found through sh, POSIX's");
#else
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    fixture::writeGlossary(input, Store::Sqlite, {{QStringLiteral("термин"), QStringLiteral("определение")}});
    // The id of a process that has ended.
    QProcess done;
    done.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(done.waitForFinished());
    const QString deadPid = QString::fromLatin1(done.readAllStandardOutput()).trimmed();
    // Names of this program's with a writer gone, with one still there (this test), and others'.
    const QStringList dead{QStringLiteral(".out.sqlite.vedary-export-%1-AbC123").arg(deadPid),
                           QStringLiteral(".other.tsv.vedary-export-%1-Qw3rty").arg(deadPid)};
    QStringList others{QStringLiteral(".out.sqlite.vedary-export-%1-AbC123").arg(::getpid()),
                       QStringLiteral(".out.sqlite.Xy12Zq"), QStringLiteral(".out.sqlite.vedary-export-x-AbC123"),
                       QStringLiteral("out.sqlite.vedary-export-%1-AbC123").arg(deadPid),
                       QStringLiteral(".out.sqlite.vedary-export-%1-AbC1234").arg(deadPid)};
    for (const QString &name : dead + others) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // A folder of such a name is not a file the program made.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral(".dir.vedary-export-%1-AbC123").arg(deadPid)));
    QCOMPARE(runExport({QStringLiteral("--quiet"), input, folder.filePath(QStringLiteral("out.sqlite"))}).status, 0);
    QStringList left = filesIn(folder.path());
    left.removeOne(QStringLiteral("glos"));
    left.removeOne(QStringLiteral("out.sqlite"));
    others.sort();
    QCOMPARE(left, others);
    QVERIFY(QDir(folder.path()).exists(QStringLiteral(".dir.vedary-export-%1-AbC123").arg(deadPid)));
#endif
}

// Stopped at any moment, the export leaves either nothing or the whole output.
void TestExport::interrupted()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
#ifdef _WIN32
    Q_UNUSED(signal);
    Q_UNUSED(name);
    QSKIP("signals are POSIX's; Ctrl+C reaches only the programs of one console, which a test cannot share with "
          "the program it starts");
#else
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("glos"));
    QList<Entry> rows;
    for (int i = 0; i < 40'000; ++i)
        rows.append({QStringLiteral("Термин %1").arg(i * 7919 % 40'000),
                     QStringLiteral("Определение термина номер %1. ").arg(i).repeated(30)});
    fixture::writeGlossary(input, Store::Sqlite, rows);
    // What a whole export writes, to hold any output left against.
    QTemporaryDir whole;
    QCOMPARE(runExport({input, whole.filePath(name)}).status, 0);
    const QStringList wholeFiles = filesIn(whole.path());
    const auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const QString output = folder.filePath(name);
    // Nothing is left in the temporary folder either.
    QTemporaryDir temporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    int stopped = 0;
    for (int delayMs : {20, 80, 200, 350, 550}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VEDARY_EXPORT), {input, output});
        QVERIFY(process.waitForStarted());
        QTest::qSleep(delayMs);
        // A process that has ended has no id (0), and kill(0) would signal this test's whole group.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(pid_t(pid), signal);
        QVERIFY(process.waitForFinished(30'000));
        const bool killed = process.exitStatus() == QProcess::CrashExit;
        stopped += killed ? 1 : 0;
        if (!killed)
            QCOMPARE(process.exitCode(), 0); // it finished before the signal came
        QVERIFY2(QDir(temporary.path()).isEmpty(), qPrintable(QDir(temporary.path()).entryList().join(u' ')));
        QStringList left = filesIn(folder.path());
        left.removeOne(QStringLiteral("glos"));
        // Nothing, or (stopped once it was renamed into place) the whole output.
        if (left.isEmpty() && killed)
            continue;
        QCOMPARE(left, wholeFiles);
        for (const QString &file : left) {
            if (file.endsWith(QLatin1String(".sqlite")))
                QCOMPARE(viewerShows(folder.filePath(file)), viewerShows(whole.filePath(file)));
            else
                QVERIFY(contents(folder.filePath(file)) == contents(whole.filePath(file)));
            QFile::remove(folder.filePath(file));
        }
    }
    if (stopped == 0)
        QSKIP("every export ended before its signal came: the machine is faster than the delays");
#endif
}

void TestExport::accessMadeFiles_data()
{
    QTest::addColumn<QString>("file");
    const QDir shared(QStringLiteral(VEDARY_SHARED_TESTDATA "/jet"));
    for (const QString &name : shared.entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << shared.filePath(name);
    if (shared.isEmpty())
        QTest::newRow("none") << QString();
}

// A file made by Access exports whole when the viewer shows it, and is refused in the viewer's own
// words when it does not.
void TestExport::accessMadeFiles()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("the shared test data folder " VEDARY_SHARED_TESTDATA " is not here");
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("out.sqlite"));
    const Run run = runExport({file, output});
    if (const std::optional<QString> refused = viewerRefuses(file)) {
        QCOMPARE(run.status, 1);
        const QString expected = refused->startsWith(QLatin1String("ADOTable1:"))
                                     ? QStringLiteral("Файл глоссария «%1»: %2").arg(shown(file), *refused)
                                     : *refused;
        QCOMPARE(run.err, QStringLiteral("vedary-export: %1\n").arg(expected));
        QVERIFY(run.err.contains(QStringLiteral("«%1»").arg(shown(file))));
        QVERIFY(QDir(folder.path()).isEmpty());
        return;
    }
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(viewerShows(output), viewerShows(file));
}

QTEST_GUILESS_MAIN(TestExport)

#include "tst_export.moc"
