// The glossary's reads over both stores: opening, binding the two fields, the enumeration, the
// exact lookup, and the faults of files handed to the program.

#include "db/ado.h"
#include "db/openstore.h"
#include "glossary.h"
#include "glossaryfixture.h"
#include "jetwriter.h"
#include "testkit.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <limits>

#include <sqlite3.h>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using fixture::Entry;
using fixture::Store;

Q_DECLARE_METATYPE(fixture::Store)
Q_DECLARE_METATYPE(StoreFault)

namespace {

// The window's data components, as the window has them, on "glos" in the working directory.
struct Glossary
{
    glossary::Reader reader;
    TADOTable *table = reader.ADOTable1;
    TWideStringField *slovo = reader.ADOTable1slovo;
    TMemoField *opredelenie = reader.ADOTable1opredelenie;
    TADOQuery *query = reader.ADOQuery1;

    Glossary() { reader.open(); }

    struct Term
    {
        QString text;
        db::RowKey row;
    };
    QList<Term> terms()
    {
        QList<Term> all;
        glossary::enumerateTerms(*table, *slovo, [&](QStringView t, db::RowKey row) {
            all.append({t.toString(), row});
        });
        return all;
    }

    // The definition the pane would show after looking up this entry, or nullopt for none.
    std::optional<QString> lookup(const QString &term, int occurrence, db::RowKey hint)
    {
        glossary::lookupTerm(*query, term, occurrence, hint);
        if (!query->HasRecord())
            return std::nullopt;
        return query->FieldByName(glossary::DefinitionColumn)->AsString();
    }
};

// The same components reading the table whole, as a program handing the glossary on has them.
struct WholeGlossary
{
    glossary::Reader reader{glossary::DefaultFile, nullptr, glossary::Reading::Whole};
    TADOTable *table = reader.ADOTable1;

    WholeGlossary() { reader.open(); }
    void entries(const std::function<void(QStringView, std::optional<QByteArrayView>, db::RowKey)> &yield)
    {
        glossary::enumerateEntries(*table, *reader.ADOTable1slovo, *reader.ADOTable1opredelenie, yield);
    }
};

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

void addStoreColumn()
{
    QTest::addColumn<Store>("store");
}

// A row for each store, when the store is all a test varies.
void addBothStores()
{
    addStoreColumn();
    QTest::newRow("sqlite") << Store::Sqlite;
    QTest::newRow("access") << Store::Jet;
}

void sqliteExec(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

} // namespace

class TestGlossaryData : public QObject
{
    Q_OBJECT

private slots:
    void componentsAreTheWindowsInItsOrder();
    void enumeratesEveryRowInStoreOrder_data();
    void enumeratesEveryRowInStoreOrder();
    void tableDefinitionsAreReadWhenAsked_data();
    void tableDefinitionsAreReadWhenAsked();
    void listingNeverReadsDefinitions();
    void wholeTableReadsEachRowWithItsDefinition_data();
    void wholeTableReadsEachRowWithItsDefinition();
    void wholeTableHandsOnWhatTheViewerShows();
    void lookupFindsTheEntrysOwnRow_data();
    void lookupFindsTheEntrysOwnRow();
    void rowKeysOfEverySizeLeadBackToTheirRows_data();
    void rowKeysOfEverySizeLeadBackToTheirRows();
    void lookupFallsBackWhenTheRowMoved();
    void lookupOfRowsSharingAKeyInADamagedFile();
    void lookupSeesChangesToAWalFile();
    void fieldsBindByNameAndKind_data();
    void fieldsBindByNameAndKind();
    void accessFieldsOfLaterTypes_data();
    void accessFieldsOfLaterTypes();
    void badFilesAreNamedAndExplained_data();
    void badFilesAreNamedAndExplained();
    void sqliteFilesFromAnywhereAreReadSafely_data();
    void sqliteFilesFromAnywhereAreReadSafely();
    void nothingIsWritten_data();
    void nothingIsWritten();
};

// The reader's components carry the window's names, which its messages give, are made in the
// window's order as children of the owner given, and read nothing before they are opened.
void TestGlossaryData::componentsAreTheWindowsInItsOrder()
{
    const auto names = [](const QObject &parent) {
        QStringList found;
        for (const QObject *child : parent.children())
            found.append(child->objectName());
        return found;
    };
    QObject owner;
    const glossary::Reader reader(QStringLiteral("нет такого"), &owner);
    QCOMPARE(names(owner), QStringList({"DataSource1", "ADOTable1", "ADOConnection1", "ADOQuery1"}));
    QCOMPARE(names(*reader.ADOTable1), QStringList({"ADOTable1slovo", "ADOTable1opredelenie"}));
    QCOMPARE(reader.DataSource1->DataSet(), reader.ADOQuery1);
    QVERIFY(!reader.ADOTable1->Active());
    QCOMPARE(reader.ADOConnection1->FileName, QStringLiteral("нет такого"));
}

void TestGlossaryData::enumeratesEveryRowInStoreOrder_data()
{
    addBothStores();
}

void TestGlossaryData::enumeratesEveryRowInStoreOrder()
{
    QFETCH(Store, store);
    testkit::WorkingFolder folder;
    folder.writeGlos(store, {{"яблоко", "плод"},
                             {std::nullopt, "без термина"},
                             {"Арбуз", std::nullopt},
                             {"яблоко", "второе"},
                             {"", "пустой"},
                             {"ёж 🦔", "зверь"}});
    Glossary g;
    QCOMPARE(g.table->RecordCount(), 6);
    QStringList texts;
    for (const auto &term : g.terms())
        texts.append(term.text);
    // A NULL term comes as the empty text; the rows come as stored, the list sorts them itself.
    QCOMPARE(texts, QStringList({"яблоко", "", "Арбуз", "яблоко", "", "ёж 🦔"}));
    QVERIFY(g.table->Eof());
}

void TestGlossaryData::tableDefinitionsAreReadWhenAsked_data()
{
    addBothStores();
}

// The table's definition field is read by its row's key only when asked: each row still gets
// its own definition, a long one whole, NULL as the empty text.
void TestGlossaryData::tableDefinitionsAreReadWhenAsked()
{
    QFETCH(Store, store);
    const QString longDefinition = QStringLiteral("долгое ").repeated(3000);
    const QList<Entry> rows{{"ключ", "родник"},
                            {"ключ", "от замка"},
                            {"пусто", std::nullopt},
                            {"длинное", longDefinition},
                            {std::nullopt, "ничей"}};
    testkit::WorkingFolder folder;
    folder.writeGlos(store, rows);
    Glossary g;
    QCOMPARE(g.table->RecordCount(), rows.size());
    for (const Entry &row : rows) {
        QCOMPARE(g.slovo->AsString(), row.term.value_or(QString()));
        QCOMPARE(g.opredelenie->AsString(), row.definition.value_or(QString()));
        g.table->Next();
    }
    QVERIFY(g.table->Eof());
    QVERIFY(g.opredelenie->AsString().isEmpty());
}

void TestGlossaryData::wholeTableReadsEachRowWithItsDefinition_data()
{
    addBothStores();
}

// The table configured whole reads the rows once, forward, each with its definition: whole however
// long, as UTF-8 equal to its text, NULL told from the empty text, the row keys those of the listing.
void TestGlossaryData::wholeTableReadsEachRowWithItsDefinition()
{
    QFETCH(Store, store);
    const QString longDefinition = QStringLiteral("долгое 𝄞 ").repeated(40000);
    const QList<Entry> rows{{"ключ", "родник"},
                            {"ключ", "от замка"},
                            {"пусто", std::nullopt},
                            {"длинное", longDefinition},
                            {std::nullopt, "ничей"},
                            {"ноль", ""},
                            {"смайлик 😀", "знак\tс\nпереводом"}};
    testkit::WorkingFolder folder;
    folder.writeGlos(store, rows);
    QList<db::RowKey> listed;
    {
        Glossary g;
        for (const auto &term : g.terms())
            listed.append(term.row);
    }
    WholeGlossary whole;
    QCOMPARE(whole.table->RecordCount(), -1); // known only at the end
    struct Read
    {
        QString term;
        std::optional<QString> definition;
        db::RowKey key;
    };
    QList<Read> read;
    whole.entries([&](QStringView term, std::optional<QByteArrayView> definition, db::RowKey key) {
        read.append(
            {term.toString(), definition ? std::optional<QString>(QString::fromUtf8(*definition)) : std::nullopt, key});
    });
    QCOMPARE(read.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(read[i].term, rows[i].term.value_or(QString()));
        QCOMPARE(read[i].definition, rows[i].definition);
        QCOMPARE(read[i].key, listed[i]);
    }
    QVERIFY(whole.table->Eof());
}

// An SQLite definition that is not UTF-8 is handed on as the viewer shows it (what it cannot decode
// replaced), never as the bytes it was.
void TestGlossaryData::wholeTableHandsOnWhatTheViewerShows()
{
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"ясно", "чистый текст"}});
    sqliteExec(folder.path(QStringLiteral("glos")),
               QStringLiteral("INSERT INTO glossary VALUES ('сломано', CAST(X'D0BFC3FF41' AS TEXT))"));
    Glossary viewer;
    viewer.terms();
    const std::optional<QString> shown = viewer.lookup(QStringLiteral("сломано"), 0, -1);
    QVERIFY(shown);
    QVERIFY(shown->contains(QChar::ReplacementCharacter));

    WholeGlossary whole;
    QList<QByteArray> handed;
    whole.entries([&](QStringView, std::optional<QByteArrayView> definition, db::RowKey) {
        handed.append(definition->toByteArray());
    });
    QCOMPARE(handed, QList<QByteArray>({QByteArray("чистый текст"), shown->toUtf8()}));
    QVERIFY(QByteArrayView(handed.last()).isValidUtf8());
}

// Listing the terms reads no definition: with every memo page of an Access file broken, every
// term is still listed, and only looking up a term whose definition lies there fails.
void TestGlossaryData::listingNeverReadsDefinitions()
{
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Jet,
                     {{"альфа", "коротко"}, {"длинное", QStringLiteral("ц").repeated(10000)}, {"омега", "тоже"}});
    QFile file(folder.path("glos"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    constexpr qsizetype Page = 4096;
    int broken = 0;
    for (qsizetype at = 0; at + Page <= bytes.size(); at += Page)
        if (bytes.at(at) == 1 && bytes.mid(at + 4, 4) == "LVAL") {
            bytes.replace(at + 4, 4, "XXXX");
            ++broken;
        }
    QVERIFY(broken > 0);
    file.seek(0);
    file.write(bytes);
    file.close();

    Glossary g;
    QStringList texts;
    for (const auto &term : g.terms())
        texts.append(term.text);
    QCOMPARE(texts, QStringList({"альфа", "длинное", "омега"}));
    QCOMPARE(g.lookup("альфа", 0, -1), std::optional<QString>("коротко"));
    const QString error = errorOf([&] { g.lookup("длинное", 0, -1); });
    QVERIFY2(error.contains(QLatin1String("glos")), qPrintable(error));
}

void TestGlossaryData::lookupFindsTheEntrysOwnRow_data()
{
    addStoreColumn();
    QTest::addColumn<QString>("term");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<std::optional<QString>>("shown");

    const std::pair<Store, const char *> stores[] = {{Store::Sqlite, "sqlite"}, {Store::Jet, "access"}};
    for (const auto &entry : stores) {
        // Named, not bound: clang before 16, which the static checks use, cannot capture a structured binding.
        const Store store = entry.first;
        const char *const name = entry.second;
        auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(name, tag))); };
        *row("plain") << store << QStringLiteral("кот") << 0 << std::optional<QString>("зверь");
        *row("percent is literal") << store << QStringLiteral("50%") << 0 << std::optional<QString>("половина");
        *row("underscore is literal") << store << QStringLiteral("a_c") << 0 << std::optional<QString>("подчерк");
        *row("apostrophe") << store << QStringLiteral("O'Brien") << 0 << std::optional<QString>("фамилия");
        *row("case matters") << store << QStringLiteral("Кот") << 0 << std::optional<QString>("большой");
        *row("first of equals") << store << QStringLiteral("ключ") << 0 << std::optional<QString>("родник");
        *row("second of equals") << store << QStringLiteral("ключ") << 1 << std::optional<QString>("от замка");
        *row("past the last equal") << store << QStringLiteral("ключ") << 5 << std::optional<QString>("от замка");
        *row("NULL term as empty") << store << QString() << 0 << std::optional<QString>("ничей");
        *row("NULL definition") << store << QStringLiteral("пусто") << 0 << std::optional<QString>("");
        *row("no such term") << store << QStringLiteral("нет") << 0 << std::optional<QString>();
    }
}

void TestGlossaryData::lookupFindsTheEntrysOwnRow()
{
    QFETCH(Store, store);
    QFETCH(QString, term);
    QFETCH(int, occurrence);
    QFETCH(std::optional<QString>, shown);
    testkit::WorkingFolder folder;
    folder.writeGlos(store, {{"abc", "буквы"},
                             {"50%", "половина"},
                             {"5050%", "не то"},
                             {"a_c", "подчерк"},
                             {"кот", "зверь"},
                             {"Кот", "большой"},
                             {"ключ", "родник"},
                             {"O'Brien", "фамилия"},
                             {"ключ", "от замка"},
                             {std::nullopt, "ничей"},
                             {"пусто", std::nullopt}});
    Glossary g;
    const auto terms = g.terms();
    // The hint is where the enumeration saw this entry; without one the lookup searches.
    db::RowKey hint = -1;
    int seen = 0;
    for (const auto &t : terms)
        if (t.text == term && seen++ == occurrence)
            hint = t.row;
    QCOMPARE(g.lookup(term, occurrence, hint), shown);
    QCOMPARE(g.lookup(term, occurrence, -1), shown);
}

void TestGlossaryData::rowKeysOfEverySizeLeadBackToTheirRows_data()
{
    // SQLite row ids in the order a scan meets them: small ones first and then ones past 32 bits,
    // and ones below zero.
    QTest::addColumn<QList<qint64>>("rowids");
    QTest::newRow("past 32 bits") << QList<qint64>{1, 2, 4'294'967'295, 4'294'967'296,
                                                   std::numeric_limits<qint64>::max()};
    QTest::newRow("below zero") << QList<qint64>{std::numeric_limits<qint64>::min(), -1, 0, 7};
}

void TestGlossaryData::rowKeysOfEverySizeLeadBackToTheirRows()
{
    QFETCH(QList<qint64>, rowids);
    testkit::WorkingFolder folder;
    QString sql = QStringLiteral("CREATE TABLE glossary (slovo TEXT, opredelenie TEXT);");
    for (qsizetype i = 0; i < rowids.size(); ++i)
        sql += QStringLiteral("INSERT INTO glossary (rowid, slovo, opredelenie) VALUES (%1, 'слово', 'строка %2');")
                   .arg(rowids.at(i))
                   .arg(i);
    sqliteExec(folder.path("glos"), sql);
    Glossary g;
    const auto terms = g.terms();
    QCOMPARE(terms.size(), rowids.size());
    for (qsizetype i = 0; i < terms.size(); ++i) {
        QCOMPARE(terms.at(i).row, rowids.at(i));
        // Every entry has the same term: only its key finds its own row.
        QCOMPARE(g.lookup(QStringLiteral("слово"), int(i), terms.at(i).row), QStringLiteral("строка %1").arg(i));
    }
}

void TestGlossaryData::lookupFallsBackWhenTheRowMoved()
{
    // Another program changes the file while the glossary is open: the remembered row now holds
    // another term, and the lookup finds the term where it is now.
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"один", "1"}, {"два", "2"}, {"два", "2b"}});
    Glossary g;
    const auto terms = g.terms();
    sqliteExec(folder.path("glos"), "DELETE FROM glossary WHERE slovo = 'один';"
                                    "UPDATE glossary SET slovo = 'один', opredelenie = 'перемещён' WHERE rowid = 2;");
    QCOMPARE(g.lookup("один", 0, terms.at(0).row), std::optional<QString>("перемещён"));
    // The second "два" now is the only one: the last match is shown.
    QCOMPARE(g.lookup("два", 1, terms.at(2).row), std::optional<QString>("2b"));
    QCOMPARE(g.lookup("два", 0, terms.at(1).row), std::optional<QString>("2b"));
}

void TestGlossaryData::lookupOfRowsSharingAKeyInADamagedFile()
{
    // A damaged SQLite table whose two rows carry the same rowid: a scan yields both, a read
    // by that rowid only one of them. Each term still shows its own definition.
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"первое", "1"}, {"второе", "2"}});
    QFile file(folder.path("glos"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The table is the leaf page 2 (pages of 4096 bytes); its second cell starts with the
    // payload size and then the rowid, each a one-byte varint here.
    constexpr qsizetype Page2 = 4096;
    QCOMPARE(quint8(bytes.at(Page2)), quint8(0x0D));
    QCOMPARE((quint8(bytes.at(Page2 + 3)) << 8) | quint8(bytes.at(Page2 + 4)), 2);
    const qsizetype cell = Page2 + ((quint8(bytes.at(Page2 + 10)) << 8) | quint8(bytes.at(Page2 + 11)));
    QCOMPARE(quint8(bytes.at(cell + 1)), quint8(2));
    bytes[cell + 1] = 1;
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    Glossary g;
    const auto terms = g.terms();
    QCOMPARE(terms.size(), 2);
    QCOMPARE(terms.at(0).row, terms.at(1).row);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(g.lookup(terms.at(i).text, 0, terms.at(i).row), std::optional<QString>(QString::number(i + 1)));
        // With the key of no row at all, the search finds it too.
        QCOMPARE(g.lookup(terms.at(i).text, 0, -1), std::optional<QString>(QString::number(i + 1)));
    }
}

void TestGlossaryData::lookupSeesChangesToAWalFile()
{
    // A WAL file is read without making its WAL; once another program writes, the lookup sees it.
    testkit::WorkingFolder folder;
    folder.writeGlos(Store::Sqlite, {{"один", "1"}, {"два", "2"}});
    sqliteExec(folder.path("glos"), "PRAGMA journal_mode = WAL");
    Glossary g;
    const auto terms = g.terms();
    QCOMPARE(g.lookup("два", 0, terms.at(1).row), std::optional<QString>("2"));
    QVERIFY(!QFile::exists(folder.path("glos-wal")));

    sqlite3 *writer = nullptr;
    sqlite3_open(folder.path("glos").toUtf8().constData(), &writer);
    QCOMPARE(
        sqlite3_exec(writer, "UPDATE glossary SET opredelenie = 'два' WHERE slovo = 'два'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    QCOMPARE(g.lookup("два", 0, terms.at(1).row), std::optional<QString>("два"));
    sqlite3_close(writer);
}

void TestGlossaryData::fieldsBindByNameAndKind_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("message");
    QTest::newRow("further columns are fine")
        << "CREATE TABLE glossary (id INTEGER PRIMARY KEY, slovo TEXT, extra BLOB, opredelenie CLOB)" << QString();
    QTest::newRow("untyped columns are text") << "CREATE TABLE glossary (slovo, opredelenie)" << QString();
    QTest::newRow("names are not case-sensitive")
        << "CREATE TABLE GLOSSARY (Slovo NVARCHAR(80), OPREDELENIE TEXT)" << QString();
    QTest::newRow("no slovo") << "CREATE TABLE glossary (term TEXT, opredelenie TEXT)"
                              << "ADOTable1: Field 'slovo' not found";
    QTest::newRow("no opredelenie") << "CREATE TABLE glossary (slovo TEXT, definition TEXT)"
                                    << "ADOTable1: Field 'opredelenie' not found";
    QTest::newRow("number slovo")
        << "CREATE TABLE glossary (slovo INTEGER, opredelenie TEXT)"
        << "ADOTable1: Type mismatch for field 'slovo', expecting: WideString actual: Integer";
    QTest::newRow("blob opredelenie")
        << "CREATE TABLE glossary (slovo TEXT, opredelenie BLOB)"
        << "ADOTable1: Type mismatch for field 'opredelenie', expecting: Memo actual: Blob";
    QTest::newRow("real opredelenie")
        << "CREATE TABLE glossary (slovo TEXT, opredelenie REAL)"
        << "ADOTable1: Type mismatch for field 'opredelenie', expecting: Memo actual: Float";
}

void TestGlossaryData::fieldsBindByNameAndKind()
{
    QFETCH(QString, schema);
    QFETCH(QString, message);
    testkit::WorkingFolder folder;
    fixture::writeSqlite(folder.path("glos"), schema);
    const QString error = errorOf([] { Glossary g; });
    QCOMPARE(error, message.isEmpty() ? QStringLiteral("(no error)") : message);
}

void TestGlossaryData::accessFieldsOfLaterTypes_data()
{
    using T = jetwriter::ColumnType;
    QTest::addColumn<int>("version"); // the file's engine version byte
    QTest::addColumn<int>("slovoType");
    QTest::addColumn<int>("opredelenieType");
    QTest::addColumn<QString>("message");
    QTest::newRow("Access 2016, a large-number slovo")
        << 5 << int(T::LargeInt) << int(T::Memo)
        << "ADOTable1: Type mismatch for field 'slovo', expecting: WideString actual: LargeInt";
    QTest::newRow("Access 2019, an extended-date slovo")
        << 6 << int(T::ExtendedDateTime) << int(T::Memo)
        << "ADOTable1: Type mismatch for field 'slovo', expecting: WideString actual: TimeStamp";
    QTest::newRow("Access 2016, a large-number opredelenie")
        << 5 << int(T::Text) << int(T::LargeInt)
        << "ADOTable1: Type mismatch for field 'opredelenie', expecting: Memo actual: LargeInt";
    QTest::newRow("Access 2013, the later types beside the two") << 4 << int(T::Text) << int(T::Memo) << QString();
    QTest::newRow("Access 2019, the later types beside the two") << 6 << int(T::Text) << int(T::Memo) << QString();
}

// An Access glossary of a later version opens beside columns of the types it adds, and either
// type where a text is expected is refused the way every other wrong kind is.
void TestGlossaryData::accessFieldsOfLaterTypes()
{
    using T = jetwriter::ColumnType;
    QFETCH(int, version);
    QFETCH(int, slovoType);
    QFETCH(int, opredelenieType);
    QFETCH(QString, message);
    const auto cell = [](int type, const QString &text) {
        return type == int(T::LargeInt)           ? QStringLiteral("42")
               : type == int(T::ExtendedDateTime) ? QStringLiteral("2020-02-29T10:00:00")
                                                  : text;
    };
    testkit::WorkingFolder folder;
    jetwriter::Options options;
    options.version = version;
    jetwriter::write(folder.path("glos"),
                     {{QStringLiteral("glossary"),
                       {{QStringLiteral("id"), T::LargeInt},
                        {QStringLiteral("slovo"), T(slovoType)},
                        {QStringLiteral("opredelenie"), T(opredelenieType)},
                        {QStringLiteral("changed"), T::ExtendedDateTime}},
                       {{QStringLiteral("7"), cell(slovoType, QStringLiteral("ёж")),
                         cell(opredelenieType, QStringLiteral("колючий")), QStringLiteral("2024-01-01T00:00:00.5")}}}},
                     options);
    if (!message.isEmpty()) {
        QCOMPARE(errorOf([] { Glossary g; }), message);
        return;
    }
    Glossary g;
    const auto terms = g.terms();
    QCOMPARE(terms.size(), 1);
    QCOMPARE(terms.at(0).text, QStringLiteral("ёж"));
    QCOMPARE(g.lookup(QStringLiteral("ёж"), 0, terms.at(0).row), std::optional<QString>("колючий"));
}

void TestGlossaryData::badFilesAreNamedAndExplained_data()
{
    QTest::addColumn<QString>("kind");       // what stands at "glos": nothing, a folder, a pipe, a device or a file
    QTest::addColumn<QByteArray>("content"); // of the file
    QTest::addColumn<QString>("expected");   // %1 stands for the file's full path
    QTest::addColumn<StoreFault>("fault");   // as the store raises it

    QTest::newRow("missing") << "nothing" << QByteArray() << "Файл глоссария «%1» не найден" << StoreFault::NotFound;
    QTest::newRow("folder") << "folder" << QByteArray()
                            << "Файл глоссария «%1» не удаётся прочитать: это папка, а не файл"
                            << StoreFault::Unreadable;
    QTest::newRow("pipe") << "pipe" << QByteArray() << "Файл глоссария «%1» не удаётся прочитать: это не обычный файл"
                          << StoreFault::Unreadable;
    QTest::newRow("no read permission") << "unreadable" << QByteArray("SQLite format 3\0", 16)
                                        << "Файл глоссария «%1» не удаётся прочитать: нет прав на чтение"
                                        << StoreFault::Unreadable;
    QTest::newRow("folder not passable")
        << "unreachable" << QByteArray("SQLite format 3\0", 16)
        << "Файл глоссария «%1» не удаётся прочитать: нет прав на доступ к папке, где он лежит"
        << StoreFault::Unreadable;
    QTest::newRow("device") << "device" << QByteArray()
                            << "Файл глоссария «%1» не удаётся прочитать: это устройство, а не файл"
                            << StoreFault::Unreadable;
    QTest::newRow("empty") << "file" << QByteArray("") << "Файл глоссария «%1» пуст" << StoreFault::Empty;
    QTest::newRow("text") << "file" << QByteArray("slovo;opredelenie\nкот;зверь\n")
                          << "Файл глоссария «%1» не является базой данных SQLite или Access"
                          << StoreFault::UnknownFormat;
    QTest::newRow("sqlite header only") << "file" << QByteArray("SQLite format 3\0", 16)
                                        << "Файл глоссария «%1» повреждён: " << StoreFault::Damaged;
    QTest::newRow("jet signature only") << "file" << QByteArray("\0\1\0\0Standard Jet DB\0", 20)
                                        << "Файл глоссария «%1» повреждён:" << StoreFault::Damaged;
}

void TestGlossaryData::badFilesAreNamedAndExplained()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(StoreFault, fault);
    testkit::WorkingFolder folder;
    const QString glos = folder.path("glos");
    if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("glos"));
    } else if (kind == "pipe" || kind == "device") {
#ifdef Q_OS_WIN
        QSKIP("Windows has no FIFOs or device nodes in its folders");
#else
        if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(glos).constData(), 0600), 0);
        } else if (::mknod(QFile::encodeName(glos).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            // The same device as /dev/null, where the system lets a test make one.
            QSKIP("cannot make a device node here");
        }
#endif
    } else if (kind != "nothing") {
        QFile file(glos);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Permission bits stop the reading only where the test cannot override them.
    testkit::PermissionBitsApply permissions;
    if (kind == "unreadable" || kind == "unreachable") {
        if (!permissions)
            QSKIP("permission bits cannot be made to apply to this process");
        QFile::setPermissions(kind == "unreadable" ? glos : folder.path(),
                              kind == "unreadable" ? QFileDevice::Permissions()
                                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    const QString error = errorOf([] { Glossary g; });
    QVERIFY2(error.startsWith(expected.arg(QDir::toNativeSeparators(glos))), qPrintable(error));
    QVERIFY2(kind != "nothing" || !QFile::exists(glos), "a missing file must not be created");

    // The store itself raises the fault with the file and its own detail, in no program's words.
    try {
        db::openStore(QStringLiteral("glos"));
        QFAIL("the store opened");
    } catch (const EStoreError &raised) {
        QCOMPARE(raised.fault(), fault);
        QCOMPARE(raised.path(), QFileInfo(glos).absoluteFilePath());
        QVERIFY2(error.endsWith(raised.detail()), qPrintable(raised.detail()));
        QVERIFY2(!raised.message().contains("глоссари"), qPrintable(raised.message()));
        QVERIFY2(raised.message().contains(QDir::toNativeSeparators(glos)), qPrintable(raised.message()));
    }
}

void TestGlossaryData::sqliteFilesFromAnywhereAreReadSafely_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no glossary table") << "CREATE TABLE words (slovo TEXT, opredelenie TEXT)"
                                       << "В файле глоссария «%1» нет таблицы «glossary»";
    // A view could run any SQL, without end; only a real table is read.
    QTest::newRow("glossary is a view")
        << "CREATE TABLE t (slovo TEXT, opredelenie TEXT); CREATE VIEW glossary AS WITH RECURSIVE r(slovo, "
           "opredelenie) "
           "AS (SELECT 'a', 'b' UNION ALL SELECT slovo, opredelenie FROM r) SELECT * FROM r"
        << "Файл глоссария «%1» не поддерживается: «glossary» — не обычная таблица";
    QTest::newRow("a table without rowids still reads")
        << "CREATE TABLE glossary (slovo TEXT PRIMARY KEY, opredelenie TEXT) WITHOUT ROWID;"
           "INSERT INTO glossary VALUES ('б', 'второй'), ('а', 'первый')"
        << QString();
    QTest::newRow("a column named rowid does not hide the row")
        << "CREATE TABLE glossary (rowid TEXT, slovo TEXT, opredelenie TEXT);"
           "INSERT INTO glossary VALUES ('x', 'а', 'первый'), ('x', 'б', 'второй')"
        << QString();
}

void TestGlossaryData::sqliteFilesFromAnywhereAreReadSafely()
{
    QFETCH(QString, schema);
    QFETCH(QString, expected);
    testkit::WorkingFolder folder;
    fixture::writeSqlite(folder.path("glos"), schema);
    if (!expected.isEmpty()) {
        QCOMPARE(errorOf([] { Glossary g; }), expected.arg(QDir::toNativeSeparators(folder.path("glos"))));
        return;
    }
    Glossary g;
    const auto terms = g.terms();
    QCOMPARE(terms.size(), 2);
    for (const auto &t : terms)
        QCOMPARE(g.lookup(t.text, 0, t.row), std::optional<QString>(t.text == "а" ? "первый" : "второй"));
}

void TestGlossaryData::nothingIsWritten_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<bool>("wal");
    QTest::newRow("sqlite") << Store::Sqlite << false;
    QTest::newRow("sqlite in WAL mode") << Store::Sqlite << true;
    QTest::newRow("access") << Store::Jet << false;
}

void TestGlossaryData::nothingIsWritten()
{
    QFETCH(Store, store);
    QFETCH(bool, wal);
    testkit::WorkingFolder folder;
    folder.writeGlos(store, {{"кот", "зверь"}, {"ключ", "родник"}});
    if (wal)
        sqliteExec(folder.path("glos"), "PRAGMA journal_mode = WAL");
    const auto before = folder.snapshot();
    QCOMPARE(before.size(), 1);
    {
        Glossary g;
        for (const auto &t : g.terms())
            QVERIFY(g.lookup(t.text, 0, t.row).has_value());
        // While the file is open, no journal, lock or WAL file stands beside it either.
        QCOMPARE(folder.snapshot().keys(), before.keys());
    }
    QCOMPARE(folder.snapshot(), before);
}

VEDARY_TEST_MAIN(TestGlossaryData)
#include "tst_glossarydata.moc"
