// The Jet 4 writer, checked by readers that are not ours: mdbtools' command-line tools, the
// libmdb NULL probe, and mdb-reader when it is installed. A file only our own driver could
// read would be a fixture that proves nothing.

#include "expected.h"
#include "glossarytext.h"
#include "jetwriter.h"
#include "readers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using jetwriter::Cell;
using jetwriter::Column;
using jetwriter::ColumnType;
using jetwriter::MemoStorage;
using jetwriter::Table;

Q_DECLARE_METATYPE(jetwriter::Table)
Q_DECLARE_METATYPE(jetwriter::MemoStorage)

namespace {

const Cell kNull = std::nullopt;
const QString kBom(QChar(0xFEFF));

Table glossary(const QList<QPair<Cell, Cell>> &rows, bool compress = false)
{
    Table table = jetwriter::glossaryTable(rows);
    table.compressText = compress;
    return table;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a data page of a user table holds a memo header with this length and storage flag:
// 3 bytes of length, the flag, a pointer, 4 zero bytes.
bool hasMemoHeader(const QByteArray &file, int length, int flag)
{
    const char head[4] = {char(length & 0xFF), char((length >> 8) & 0xFF), char((length >> 16) & 0xFF), char(flag)};
    constexpr int kPage = 4096;
    for (qsizetype at = file.indexOf(QByteArrayView(head, 4)); at >= 0;
         at = file.indexOf(QByteArrayView(head, 4), at + 1)) {
        const qsizetype page = at / kPage * kPage;
        const QByteArrayView owner(file.constData() + page + 4, 4);
        const bool userRows = file[page] == 1 && owner != "LVAL" && owner != QByteArrayView("\2\0\0\0", 4)
                              && owner != QByteArrayView("\0\0\0\0", 4);
        if (userRows && at + 12 <= page + kPage
            && QByteArrayView(file.constData() + at + 8, 4) == QByteArrayView("\0\0\0\0", 4))
            return true;
    }
    return false;
}

} // namespace

class TestJetWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void valuesReadBack_data();
    void valuesReadBack();
    void compressedForm_data();
    void compressedForm();
    void memoStorage_data();
    void memoStorage();
    void tablesAndKinds_data();
    void tablesAndKinds();
    void manyRows();
    void accessLeftovers_data();
    void accessLeftovers();
    void databasePassword_data();
    void databasePassword();
    void passwordOfAccessFiles_data();
    void passwordOfAccessFiles();
    void rejectsWhatCannotBeStored_data();
    void rejectsWhatCannotBeStored();
    void rejectsVersions_data();
    void rejectsVersions();

private:
    QString fixture(const QList<Table> &tables, const jetwriter::Options &options = {});

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestJetWriter::initTestCase()
{
    if (readers::run("mdb-ver", {"-M"}).exitCode != 0)
        QFAIL("mdbtools' command-line tools (Debian package mdbtools) are needed to check the files");
}

void TestJetWriter::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString TestJetWriter::fixture(const QList<Table> &tables, const jetwriter::Options &options)
{
    QString path = dir_->filePath("fixture.mdb");
    jetwriter::write(path, tables, options);
    return path;
}

void TestJetWriter::valuesReadBack_data()
{
    QTest::addColumn<Table>("table");
    QTest::newRow("Cyrillic") << glossary(
        {{u"Абажур"_s, u"Колпак для лампы; светильник."_s}, {u"ёлка"_s, u"Ель, ЁЛКА — дерево"_s}});
    QTest::newRow("duplicates") << glossary(
        {{u"мир"_s, u"покой"_s}, {u"мир"_s, u"вселенная"_s}, {u"мир"_s, u"покой"_s}});
    QTest::newRow("NULL and empty") << glossary(
        {{kNull, u"no term"_s}, {u""_s, kNull}, {u"empty definition"_s, u""_s}, {kNull, kNull}, {u""_s, u""_s}});
    QTest::newRow("quotes and wildcards") << glossary({{u"Bob's"_s, u"it's 100% \"done\""_s},
                                                       {u"a_b"_s, u"%_%"_s},
                                                       {u"back\\slash"_s, u"'; DROP TABLE glossary; --"_s}});
    QTest::newRow("line breaks in a memo") << glossary(
        {{u"lines"_s, u"one\ntwo\r\nthree\n"_s}, {u"tab"_s, u"a\tb"_s}, {u"blank lines"_s, u"\n\nmiddle\n\n"_s}});
    QTest::newRow("outside the BMP") << glossary({{u"😀"_s, u"a😀b"_s}, {u"𝔸lpha"_s, u"at the end 🎉"_s}});
    QTest::newRow("compressed text") << glossary({{u"plain Latin text"_s, u"an inline memo in Latin"_s},
                                                  {u"Мир world"_s, u"смешанный mixed текст"_s},
                                                  {u"Мир"_s, u"plain Ā text"_s},
                                                  {kBom + u"marked"_s, u"x"_s}},
                                                 true);
    QTest::newRow("text that begins with U+FEFF") << glossary({{kBom + u"term"_s, kBom + u"definition"_s}});
}

void TestJetWriter::valuesReadBack()
{
    QFETCH(Table, table);
    const QString file = fixture({table});

    QCOMPARE(readers::mdbTables(file), QStringList{table.name});
    QCOMPARE(readers::mdbJson(file, table.name), expected::mdbJson(table));
    QCOMPARE(readers::mdbNulls(file, table.name), expected::mdbNulls(table));
    // The terms are stored in exactly the form encodeText gives (compressed or not).
    const QByteArray bytes = readAll(file);
    for (const QList<Cell> &row : table.rows) {
        if (row[0] && row[0]->size() > 1)
            QVERIFY2(bytes.contains(jetwriter::encodeText(*row[0], table.compressText)), qPrintable(*row[0]));
    }

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    const QJsonObject read = readers::mdbReader(file);
    QCOMPARE(read["tables"].toArray(), QJsonArray{table.name});
    QCOMPARE(read["data"][table.name]["rows"].toArray(), expected::mdbReaderRows(table));
}

void TestJetWriter::compressedForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("Latin") << u"plain Latin text"_s << true << true;
    QTest::newRow("Latin, compression off") << u"plain Latin text"_s << false << false;
    QTest::newRow("Cyrillic only: not shorter") << u"Мир"_s << true << false;
    QTest::newRow("Cyrillic and Latin") << u"Мир world"_s << true << true;
    QTest::newRow("a character whose low byte is 00") << u"plain Ā text"_s << true << false;
    QTest::newRow("empty") << QString() << true << false;
    QTest::newRow("begins with U+FEFF, compression off") << kBom + u"x"_s << false << true;
}

void TestJetWriter::compressedForm()
{
    QFETCH(QString, text);
    QFETCH(bool, compress);
    QFETCH(bool, compressed);
    QCOMPARE(jetwriter::encodeText(text, compress).startsWith("\xFF\xFE"), compressed);
}

void TestJetWriter::memoStorage_data()
{
    using jetwriter::kMaxInlineMemoBytes;
    using jetwriter::kMaxSinglePageMemoBytes;
    QTest::addColumn<MemoStorage>("storage");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("flag"); // what the memo header must say
    QTest::newRow("auto, empty") << MemoStorage::Auto << 0 << 0x80;
    QTest::newRow("auto, at the inline limit") << MemoStorage::Auto << kMaxInlineMemoBytes << 0x80;
    QTest::newRow("auto, past the inline limit") << MemoStorage::Auto << kMaxInlineMemoBytes + 2 << 0x40;
    QTest::newRow("auto, at the single-page limit") << MemoStorage::Auto << kMaxSinglePageMemoBytes << 0x40;
    QTest::newRow("auto, past the single-page limit") << MemoStorage::Auto << kMaxSinglePageMemoBytes + 2 << 0x00;
    // Under 200,000 bytes in UTF-8 too, where mdb-export cuts a value.
    QTest::newRow("auto, almost 200 KB") << MemoStorage::Auto << 199'000 << 0x00;
    QTest::newRow("inline, long") << MemoStorage::Inline << 3'800 << 0x80;
    QTest::newRow("single page, one character") << MemoStorage::SinglePage << 2 << 0x40;
    QTest::newRow("single page, a whole page") << MemoStorage::SinglePage << jetwriter::kMaxRowBytes << 0x40;
    QTest::newRow("chain, one character") << MemoStorage::Chain << 2 << 0x00;
    QTest::newRow("chain, two full pieces") << MemoStorage::Chain << 2 * kMaxSinglePageMemoBytes << 0x00;
    QTest::newRow("chain, one piece and a bit") << MemoStorage::Chain << kMaxSinglePageMemoBytes + 2 << 0x00;
}

void TestJetWriter::memoStorage()
{
    QFETCH(MemoStorage, storage);
    QFETCH(int, bytes);
    QFETCH(int, flag);
    // Three memos of the same length, so that memo pages hold more than one when they can.
    Table table = glossary({{u"A"_s, expected::memoText(bytes, u'A')},
                            {u"B"_s, expected::memoText(bytes, u'B')},
                            {u"C"_s, expected::memoText(bytes, u'C')}});
    table.memoStorage = storage;
    const QString file = fixture({table});

    QVERIFY2(hasMemoHeader(readAll(file), bytes, flag), "the memo is not stored the way it was asked");
    QList<QStringList> exported{{"slovo", "opredelenie"}};
    for (const QList<Cell> &row : table.rows)
        exported.append({*row[0], *row[1]});
    QCOMPARE(readers::mdbExport(file, table.name), exported);

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    QCOMPARE(readers::mdbReader(file)["data"][table.name]["rows"].toArray(), expected::mdbReaderRows(table));
}

void TestJetWriter::tablesAndKinds_data()
{
    QTest::addColumn<QList<Table>>("tables");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("versionShown"); // as mdb-ver prints it
    const int jet4 = jetwriter::kJet4;
    QTest::newRow("glossary with no rows") << QList{jetwriter::glossaryTable({})} << jet4 << u"JET4"_s;
    QTest::newRow("other table and column names")
        << QList{Table{u"Термины"_s,
                       {{u"Слово"_s, ColumnType::Text, 100}, {u"Значение"_s, ColumnType::Memo}},
                       {{u"кот"_s, u"животное"_s}}}}
        << jet4 << u"JET4"_s;
    QTest::newRow("Memo slovo, Long opredelenie")
        << QList{Table{u"glossary"_s,
                       {{u"slovo"_s, ColumnType::Memo}, {u"opredelenie"_s, ColumnType::Long}},
                       {{u"термин"_s, u"42"_s}, {u"x"_s, kNull}, {kNull, u"-7"_s}}}}
        << jet4 << u"JET4"_s;
    QTest::newRow("every kind") << QList{Table{u"kinds"_s,
                                               {{u"t"_s, ColumnType::Text, 10},
                                                {u"m"_s, ColumnType::Memo},
                                                {u"l"_s, ColumnType::Long},
                                                {u"d"_s, ColumnType::Double},
                                                {u"b"_s, ColumnType::Boolean}},
                                               {{u"a"_s, u"m"_s, u"2147483647"_s, u"1.5"_s, u"1"_s},
                                                {u"b"_s, kNull, u"-2147483648"_s, u"-0.25"_s, u"0"_s},
                                                {kNull, kNull, kNull, kNull, kNull}}}}
                                << jet4 << u"JET4"_s;
    QTest::newRow("two tables") << QList{jetwriter::glossaryTable({{u"a"_s, u"b"_s}}),
                                         Table{u"notes"_s, {{u"n"_s, ColumnType::Long}}, {{u"1"_s}, {u"2"_s}}}}
                                << jet4 << u"JET4"_s;

    // The types of Access 2016 and 2019 beside a glossary's columns, under each ACE version.
    const Table later{u"glossary"_s,
                      {{u"slovo"_s, ColumnType::Text, 255},
                       {u"n"_s, ColumnType::LargeInt},
                       {u"opredelenie"_s, ColumnType::Memo},
                       {u"when"_s, ColumnType::ExtendedDateTime}},
                      {{u"предел"_s, u"9223372036854775807"_s, u"наибольшее"_s, u"9999-12-31T23:59:59.999"_s},
                       {u"начало"_s, u"-9223372036854775808"_s, u"наименьшее"_s, u"0001-01-01T00:00:00.000"_s},
                       {u"ноль"_s, u"0"_s, kNull, u"1899-12-30T12:00:00.500"_s},
                       {u"пусто"_s, kNull, u"—"_s, kNull}}};
    const QStringList shown{u"ACE12"_s, u"ACE14"_s, u"ACE15"_s, u"ACE16"_s, u"ACE17"_s};
    for (int version = jetwriter::kAce12; version <= jetwriter::kAce17; ++version)
        QTest::addRow("large number and extended date, version %d", version)
            << QList{later} << version << shown[version - jetwriter::kAce12];
}

void TestJetWriter::tablesAndKinds()
{
    QFETCH(QList<Table>, tables);
    QFETCH(int, version);
    QFETCH(QString, versionShown);
    jetwriter::Options options;
    options.version = version;
    const QString file = fixture(tables, options);

    QCOMPARE(readers::run("mdb-ver", {file}).out, versionShown.toLatin1() + '\n');
    QStringList names;
    for (const Table &table : tables)
        names.append(table.name);
    QCOMPARE(readers::mdbTables(file), names);
    for (const Table &table : tables) {
        QCOMPARE(readers::mdbSchemaColumns(file, table.name), expected::mdbSchemaColumns(table));
        QCOMPARE(readers::mdbCount(file, table.name), qint64(table.rows.size())); // the definition's row count
        QCOMPARE(readers::mdbJson(file, table.name), expected::mdbJson(table));
        QCOMPARE(readers::mdbNulls(file, table.name), expected::mdbNulls(table));
    }

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    const QJsonObject read = readers::mdbReader(file);
    QCOMPARE(read["tables"].toArray(), QJsonArray::fromStringList(names));
    for (const Table &table : tables) {
        QCOMPARE(read["data"][table.name]["columns"].toArray(), expected::mdbReaderColumns(table));
        QCOMPARE(read["data"][table.name]["rows"].toArray(), expected::mdbReaderRows(table));
    }
}

void TestJetWriter::manyRows()
{
    // Enough rows for the data pages, and the memo pages of the long memos among them, to
    // spread over more than the 512 pages a type-0 page map can list.
    QList<QPair<Cell, Cell>> rows;
    for (int i = 1; i <= 100'000; ++i) {
        const QString term = u"термин %1"_s.arg(i, 6, 10, QChar(u'0'));
        const Cell definition = i % 997 == 0   ? kNull
                                : i % 500 == 0 ? Cell(expected::memoText(6'000, u'Д'))
                                               : Cell(u"определение "_s + QString::number(i));
        rows.append({term, definition});
    }
    const Table table = glossary(rows);
    const QString file = fixture({table});
    QVERIFY2(QFileInfo(file).size() > 2 * 512 * 4096, "the fixture no longer needs type-1 page maps");

    QCOMPARE(readers::mdbCount(file, table.name), qint64(rows.size()));
    QCOMPARE(readers::mdbJson(file, table.name), expected::mdbJson(table));
    QCOMPARE(readers::mdbNulls(file, table.name), expected::mdbNulls(table));

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    QCOMPARE(readers::mdbReader(file)["data"][table.name]["rows"].toArray(), expected::mdbReaderRows(table));
}

void TestJetWriter::accessLeftovers_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<int>("catalogSkew");
    const QList<QPair<Cell, Cell>> rows{{u"кот"_s, u"зверь"_s},
                                        {u"пёс"_s, kNull},
                                        {kNull, u"без термина"_s},
                                        {u"длинный"_s, expected::memoText(9'000, u'Д')}};
    const auto with = [&](int skew, int deleted, bool calculated) {
        Table table = glossary(rows);
        table.recordedRowsSkew = skew;
        table.deletedVariableColumns = deleted;
        for (Column &column : table.columns)
            column.calculated = calculated;
        return table;
    };
    QTest::newRow("the table's count two too high") << with(2, 0, false) << 0;
    QTest::newRow("the table's count two too low") << with(-2, 0, false) << 0;
    QTest::newRow("the catalog's count three too high") << with(0, 0, false) << 3;
    QTest::newRow("the catalog's count two too low") << with(0, 0, false) << -2;
    QTest::newRow("two variable columns deleted") << with(0, 2, false) << 0;
    QTest::newRow("calculated columns") << with(0, 0, true) << 0;
}

// The leftovers of Access the writer can make: both readers list every row the pages hold
// whatever the counts say (mdbtools reports the table's recorded count as its count). Neither
// reader unwraps a calculated value: mdbtools cuts it at the wrapper's first 00 byte and so
// prints nothing, and mdb-reader shows the wrapper's bytes as text, the value inside them.
void TestJetWriter::accessLeftovers()
{
    QFETCH(Table, table);
    QFETCH(int, catalogSkew);
    jetwriter::Options options;
    options.catalogRowsSkew = catalogSkew;
    const QString file = fixture({table}, options);

    QCOMPARE(readers::mdbTables(file), QStringList{table.name});
    QCOMPARE(readers::mdbCount(file, table.name), qint64(table.rows.size() + table.recordedRowsSkew));
    Table shown = table;
    for (QList<Cell> &cells : shown.rows) {
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (table.columns[c].calculated)
                cells[c] = kNull;
        }
    }
    QCOMPARE(readers::mdbJson(file, table.name), expected::mdbJson(shown));

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    const QJsonArray read = readers::mdbReader(file)["data"][table.name]["rows"].toArray();
    const QJsonArray plain = expected::mdbReaderRows(table);
    QCOMPARE(read.size(), plain.size());
    for (qsizetype r = 0; r < read.size(); ++r) {
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const QJsonValue value = read[r].toArray()[c];
            const Cell &cell = table.rows[r][c];
            if (table.columns[c].calculated && cell)
                QVERIFY2(value.toString().contains(*cell) && value.toString() != *cell, qPrintable(*cell));
            else
                QCOMPARE(value, plain[r].toArray()[c]);
        }
    }
}

void TestJetWriter::databasePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QDateTime>("created");
    QTest::newRow("none") << QString() << QDateTime();
    QTest::newRow("Latin") << u"secret"_s << QDateTime();
    QTest::newRow("Cyrillic, another date") << u"пароль"_s << QDateTime(QDate(2003, 5, 17), QTime(10, 20));
    QTest::newRow("twenty characters") << u"abcdefghijKLMNOPQRST"_s << QDateTime(QDate(1999, 12, 31), QTime(23, 59));
}

void TestJetWriter::databasePassword()
{
    QFETCH(QString, password);
    QFETCH(QDateTime, created);
    const Table table = glossary({{u"слово"_s, u"определение"_s}});
    const QString file = fixture({table}, {password, created});

    // mdbtools does not check a Jet 4 password: the file must read as any other.
    QCOMPARE(readers::run("mdb-ver", {file}).out, QByteArray("JET4\n"));
    QCOMPARE(readers::mdbJson(file, table.name), expected::mdbJson(table));
    QCOMPARE(jetwriter::readDatabasePassword(file), password);

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    const QJsonValue read = readers::mdbReader(file)["password"];
    QCOMPARE(read, password.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(password));
}

void TestJetWriter::passwordOfAccessFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasPassword");
    QTest::newRow("Access 2003, with a password") << u"V2003_with-password.mdb"_s << true;
    QTest::newRow("Access 2000") << u"test2V2000.mdb"_s << false;
    QTest::newRow("empty ADOX database") << u"adox_jet4.mdb"_s << false;
    // Its VBA project has a password too; the database's own is in the header all the same.
    QTest::newRow("Access 2000, with a password and a VBA password") << u"vbaPasswordOnlyV2000.mdb"_s << true;
    QTest::newRow("Access 2016") << u"functionsV2016.accdb"_s << false;
    QTest::newRow("Access 2016, a large number") << u"bigintV2016.accdb"_s << false;
}

// readDatabasePassword reads Access's own files the way mdb-reader does: the rule the writer
// follows is Access's, not one the writer and its reader merely share.
void TestJetWriter::passwordOfAccessFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, hasPassword);
    const QString path = QStringLiteral(VEDARY_SHARED_TESTDATA "/jet/") + name;
    if (!QFileInfo::exists(path))
        QSKIP("the Access-made files of ../shared/testdata are not here");

    const QString password = jetwriter::readDatabasePassword(path);
    QCOMPARE(!password.isEmpty(), hasPassword);
    // A wrong unmasking gives noise; a password is printable text. (Never printed here.)
    QVERIFY(std::all_of(password.begin(), password.end(), [](QChar c) { return c.isPrint(); }));

    if (const auto why = readers::mdbReaderMissing())
        QSKIP(qPrintable(*why));
    QVERIFY2(readers::mdbReader(path)["password"].toString() == password, "mdb-reader unmasks another password");
}

void TestJetWriter::rejectsWhatCannotBeStored_data()
{
    QTest::addColumn<QList<Table>>("tables");
    QTest::addColumn<QString>("password");
    const auto withStorage = [](MemoStorage storage, int bytes) {
        Table table = glossary({{u"term"_s, expected::memoText(bytes, u'x')}});
        table.memoStorage = storage;
        return QList{table};
    };
    const Table good = glossary({{u"term"_s, u"definition"_s}});
    QTest::newRow("password of 21 characters") << QList{good} << u"abcdefghijklmnopqrstu"_s;
    QTest::newRow("inline memo longer than a row") << withStorage(MemoStorage::Inline, 4'100) << QString();
    QTest::newRow("single-page memo longer than a page") << withStorage(MemoStorage::SinglePage, 4'082) << QString();
    QTest::newRow("Long cell that is not a number")
        << QList{Table{u"t"_s, {{u"n"_s, ColumnType::Long}}, {{u"forty-two"_s}}}} << QString();
    QTest::newRow("row with too few cells") << QList{Table{u"t"_s, good.columns, {{u"only one"_s}}}} << QString();
    QTest::newRow("two tables of one name") << QList{good, Table{u"GLOSSARY"_s, good.columns, {}}} << QString();
    QTest::newRow("two columns of one name") << QList{Table{u"t"_s, {{u"a"_s}, {u"A"_s}}, {}}} << QString();
    QTest::newRow("Text column of 300 characters")
        << QList{Table{u"t"_s, {{u"a"_s, ColumnType::Text, 300}}, {}}} << QString();
    QTest::newRow("U+FEFF first and no compressed form") << QList{glossary({{kBom + u"Ā"_s, kNull}})} << QString();
    QTest::newRow("large number beyond 64 bits")
        << QList{Table{u"t"_s, {{u"n"_s, ColumnType::LargeInt}}, {{u"9223372036854775808"_s}}}} << QString();
    QTest::newRow("extended date that is no date")
        << QList{Table{u"t"_s, {{u"d"_s, ColumnType::ExtendedDateTime}}, {{u"2023-02-29T10:00:00"_s}}}} << QString();
}

void TestJetWriter::rejectsWhatCannotBeStored()
{
    QFETCH(QList<Table>, tables);
    QFETCH(QString, password);
    const QString path = fixture({glossary({{u"the file"_s, u"before"_s}})});
    const QByteArray before = readAll(path);

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, jetwriter::write(path, tables, {password, {}}));
    QCOMPARE(readAll(path), before); // a failed write leaves the old file as it was
}

void TestJetWriter::rejectsVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("Jet 3, laid out otherwise") << 0;
    QTest::newRow("a version after ACE 17") << 7;
}

void TestJetWriter::rejectsVersions()
{
    QFETCH(int, version);
    jetwriter::Options options;
    options.version = version;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, fixture({glossary({{u"a"_s, u"b"_s}})}, options));
}

QTEST_GUILESS_MAIN(TestJetWriter)
#include "tst_jetwriter.moc"
