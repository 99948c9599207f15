// The Access store driver, read against files of our own Jet 4 writer, each built to show
// one thing: values of every kind come back exactly, names are found as Access finds
// them, and what the driver must not read is refused with a message naming the file.

#include "tst_jetstore.h"

#include "db/jet/jetstore.h"
#include "db/storemessages.h"

#include <QTemporaryDir>
#include <QTest>

using jetwriter::MemoStorage;
using namespace jettest;

void TestJetStore::glossaryValues_data()
{
    QTest::addColumn<Pairs>("rows");
    QTest::addColumn<bool>("compress");
    const Pairs cases[] = {
        {{QStringLiteral("Ведарий"), QStringLiteral("Словарь терминов")},
         {QStringLiteral("term"), QStringLiteral("definition")}},
        {{std::nullopt, QStringLiteral("без термина")},
         {QStringLiteral("без определения"), std::nullopt},
         {std::nullopt, std::nullopt}},
        {{QString(), QString()}, {std::nullopt, QString()}, {QString(), std::nullopt}},
        {{QStringLiteral("строки"), QStringLiteral("один\r\nдва\nтри\rчетыре\r\n")}},
        {{QStringLiteral("a😀a"), QStringLiteral("😀 и 𝄞 вне BMP")}, {QStringLiteral("𠜎"), QStringLiteral("𠜱𠝹")}},
        {{QStringLiteral("O'Brien"), QStringLiteral("100% _x_ [a-z] \"q\"")}},
        {{QStringLiteral("дубль"), QStringLiteral("первый")}, {QStringLiteral("дубль"), QStringLiteral("второй")}},
        {{QChar(0xFEFF) + QStringLiteral("BOM"), QChar(0xFEFF) + QStringLiteral("тоже")}},
        {{QStringLiteral("Zürich Ärger"), QStringLiteral("latin1 ÿ and Мир mixed ¥")}},
    };
    const char *names[] = {"cyrillic and latin", "nulls",           "empty versus null",
                           "line breaks",        "outside the BMP", "quotes and wildcards",
                           "duplicates",         "leading U+FEFF",  "mixed alphabets"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        QTest::addRow("%s, plain", names[i]) << cases[i] << false;
        QTest::addRow("%s, compressed", names[i]) << cases[i] << true;
    }
}

// Every value comes back exactly, NULL told from "", in the order written; each row can be
// read again by its key.
void TestJetStore::glossaryValues()
{
    QFETCH(Pairs, rows);
    QFETCH(bool, compress);
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows, MemoStorage::Auto, compress);

    const auto store = db::openJetStore(path);
    const auto table = store->openTable(QStringLiteral("glossary"));
    const QList<int> wanted{0, 1};
    const QList<db::Row> read = scanAll(*table, wanted);
    QCOMPARE(pairsOf(read), rows);
    for (const db::Row &r : read) {
        const std::optional<db::Row> again = table->fetch(r.key, wanted);
        QVERIFY(again);
        QCOMPARE(again->key, r.key);
        QCOMPARE(again->values, r.values);
    }
}

void TestJetStore::memoValues_data()
{
    QTest::addColumn<MemoStorage>("storage");
    QTest::addColumn<QString>("memo");
    QTest::newRow("inline, empty") << MemoStorage::Inline << QString();
    QTest::newRow("inline, short cyrillic") << MemoStorage::Inline << repeated(QStringLiteral("ж"), 30);
    QTest::newRow("single page, one char") << MemoStorage::SinglePage << QStringLiteral("я");
    QTest::newRow("single page, full page")
        << MemoStorage::SinglePage << repeated(QStringLiteral("ю"), jetwriter::kMaxSinglePageMemoBytes / 2);
    QTest::newRow("chain, one char") << MemoStorage::Chain << QStringLiteral("э");
    QTest::newRow("chain, just over a page")
        << MemoStorage::Chain << repeated(QStringLiteral("ь"), jetwriter::kMaxSinglePageMemoBytes / 2 + 1);
    QTest::newRow("chain, over libmdb's 16 KB") << MemoStorage::Chain << repeated(QStringLiteral("ы"), 8193);
    QTest::newRow("chain, 200 KB with line breaks")
        << MemoStorage::Chain << repeated(QStringLiteral("строка\r\n"), 12800);
    // An odd prefix puts surrogate pairs across the boundaries between chain links.
    QTest::newRow("chain, pairs across links")
        << MemoStorage::Chain << QStringLiteral("a") + repeated(QStringLiteral("😀"), 5000);
    QTest::newRow("auto, long") << MemoStorage::Auto << repeated(QStringLiteral("Ω"), 30000);
}

// Memos of every storage form and length come back whole; the row after a long memo is intact.
void TestJetStore::memoValues()
{
    QFETCH(MemoStorage, storage);
    QFETCH(QString, memo);
    QTemporaryDir dir;
    const Pairs rows{{QStringLiteral("длинный"), memo}, {QStringLiteral("следом"), QStringLiteral("после")}};
    const QString path = writeGlossary(dir, rows, storage);
    QCOMPARE(pairsOf(readColumns(path, QStringLiteral("glossary"), GlossaryColumns)), rows);
}

// Enough rows that the table's page map points to bitmap pages of its own.
void TestJetStore::manyRows()
{
    Pairs rows;
    for (int i = 0; i < 100'000; ++i)
        rows.append({QStringLiteral("термин %1").arg(i), QStringLiteral("определение\r\n%1").arg(i * 7)});
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    const auto store = db::openJetStore(path);
    const auto table = store->openTable(QStringLiteral("glossary"));
    const QList<db::Row> read = scanAll(*table);
    QCOMPARE(pairsOf(read), rows);
    for (qsizetype i : {qsizetype(0), rows.size() / 2, rows.size() - 1}) {
        const auto again = table->fetch(read[i].key, {1, 0});
        QVERIFY(again);
        QCOMPARE(again->values, (QList<db::Value>{rows[i].second, rows[i].first}));
    }
}

void TestJetStore::tableNames_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("latin, other case") << "glossary"
                                       << "GLOSSARY" << QStringList{"slovo", "opredelenie"};
    QTest::newRow("cyrillic, other case") << "Словарь"
                                          << "сЛОВАРЬ" << QStringList{"Термин", "Толкование"};
    QTest::newRow("spaces and digits") << "Терм 2 list"
                                       << "терм 2 LIST" << QStringList{"A b", "C d"};
}

// Tables are found by name as Access finds them, whatever the case and alphabet; names of
// the table and its columns come back as written.
void TestJetStore::tableNames()
{
    QFETCH(QString, written);
    QFETCH(QString, asked);
    QFETCH(QStringList, columns);
    jetwriter::Table decoy{QStringLiteral("другая"),
                           {{columns[0]}, {columns[1], jetwriter::ColumnType::Memo}},
                           {{QStringLiteral("не та"), QStringLiteral("таблица")}}};
    jetwriter::Table wanted{written,
                            {{columns[0]}, {columns[1], jetwriter::ColumnType::Memo}},
                            {{QStringLiteral("та"), QStringLiteral("самая")}}};
    QTemporaryDir dir;
    const QString path = writeFile(dir, {decoy, wanted});

    const auto store = db::openJetStore(path);
    const auto table = store->openTable(asked);
    QCOMPARE(table->name(), written);
    QCOMPARE(table->columns().size(), 2);
    QCOMPARE(table->columns()[0].name, columns[0]);
    QCOMPARE(table->columns()[1].name, columns[1]);
    QCOMPARE(pairsOf(readColumns(path, asked, columns)), (Pairs{{QStringLiteral("та"), QStringLiteral("самая")}}));
}

void TestJetStore::missingTable_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("file"); // empty: a glossary of our writer
    QTest::newRow("another name") << "glossary2" << QString();
    QTest::newRow("a prefix") << "gloss" << QString();
    QTest::newRow("the catalog itself") << "MSysObjects" << QString();
    QTest::newRow("an Access database with no table") << "glossary"
                                                      << "jet/adox_jet4.mdb";
}

void TestJetStore::missingTable()
{
    QFETCH(QString, asked);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path =
        file.isEmpty() ? writeGlossary(dir, {{QStringLiteral("a"), QStringLiteral("b")}}) : sharedFile(file);
    if (path.isEmpty())
        QSKIP(NoSharedData);
    const auto store = db::openJetStore(path);
    const std::optional<QString> error = storeError([&] { store->openTable(asked); });
    QVERIFY(error);
    QCOMPARE(*error, db::messages::noTable(path, asked).message());
}

void TestJetStore::columnKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("kindName");
    using T = jetwriter::ColumnType;
    using K = db::ColumnKind;
    QTest::newRow("text") << int(T::Text) << int(K::Text) << "WideString";
    QTest::newRow("memo") << int(T::Memo) << int(K::Memo) << "Memo";
    QTest::newRow("long") << int(T::Long) << int(K::Number) << "Integer";
    QTest::newRow("double") << int(T::Double) << int(K::Number) << "Float";
    QTest::newRow("boolean") << int(T::Boolean) << int(K::Boolean) << "Boolean";
}

void TestJetStore::columnKinds()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(QString, kindName);
    const auto columnType = jetwriter::ColumnType(type);
    const QString value = columnType == jetwriter::ColumnType::Boolean ? QStringLiteral("1") : QStringLiteral("42");
    jetwriter::Table table{QStringLiteral("kinds"),
                           {{QStringLiteral("key")}, {QStringLiteral("value"), columnType}},
                           {{QStringLiteral("k"), value}}};
    QTemporaryDir dir;
    const QString path = writeFile(dir, {table});
    const auto t = db::openJetStore(path)->openTable(QStringLiteral("kinds"));
    QCOMPARE(int(t->columns()[1].kind), kind);
    QCOMPARE(t->columns()[1].kindName, kindName);
}

// libmdb's variables would change how it converts the column names; the driver clears them.
void TestJetStore::environmentIgnored()
{
    jetwriter::Table table{QStringLiteral("Словарь"),
                           {{QStringLiteral("Термин")}, {QStringLiteral("Толкование"), jetwriter::ColumnType::Memo}},
                           {{QStringLiteral("ёж"), QStringLiteral("колючий")}}};
    QTemporaryDir dir;
    const QString path = writeFile(dir, {table});
    qputenv("MDBICONV", "ASCII");
    qputenv("MDBPATH", ":");
    qputenv("MDB_JET3_CHARSET", "ASCII");
    const auto t = db::openJetStore(path)->openTable(QStringLiteral("Словарь"));
    QCOMPARE(t->columns()[0].name, QStringLiteral("Термин"));
    QCOMPARE(t->columns()[1].name, QStringLiteral("Толкование"));
}

void TestJetStore::password_data()
{
    QTest::addColumn<QString>("file"); // empty: a file of our writer with the password below
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("encrypt"); // give the file a database key: how ACE encrypts with a password
    QTest::newRow("writer, latin password") << QString() << "secret" << false;
    QTest::newRow("writer, one character") << QString() << "я" << false;
    QTest::newRow("writer, 20 characters") << QString() << repeated(QStringLiteral("Ж"), 20) << false;
    QTest::newRow("Access 2003 file with a password") << "jet/V2003_with-password.mdb" << QString() << false;
    QTest::newRow("Access 2007 file, encrypted") << "jet/test2V2007.accdb" << QString() << true;
}

// A database password is refused with a message; the file is not read as if it had none.
void TestJetStore::password()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(bool, encrypt);
    QTemporaryDir dir;
    QString path;
    if (file.isEmpty()) {
        jetwriter::Options options;
        options.databasePassword = password;
        path = writeFile(dir, {jetwriter::glossaryTable({{QStringLiteral("a"), QStringLiteral("b")}})}, options);
    } else {
        path = sharedFile(file);
        if (path.isEmpty())
            QSKIP(NoSharedData);
    }
    if (encrypt) {
        QByteArray bytes = load(path);
        setDatabaseKey(bytes, 0x2F00D1E5);
        path = dir.filePath(QStringLiteral("encrypted.accdb"));
        save(path, bytes);
    }
    const std::optional<QString> error = storeError([&] { db::openJetStore(path); });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path) && error->contains(QStringLiteral("паролем")), qPrintable(*error));
}

// A Jet 4 file whose pages are scrambled with its database key (Access's "encode") has no
// password; libmdb unscrambles it and it reads as the plain one.
void TestJetStore::scrambledJet4()
{
    const Pairs rows{{QStringLiteral("кодировка"), QStringLiteral("RC4 по ключу базы")},
                     {std::nullopt, QStringLiteral("x")}};
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, rows);
    QByteArray bytes = load(path);
    setDatabaseKey(bytes, 0x5A17C0DE);
    scramblePages(bytes, 0x5A17C0DE);
    save(path, bytes);
    QCOMPARE(pairsOf(readColumns(path, QStringLiteral("glossary"), GlossaryColumns)), rows);
}

void TestJetStore::refusedVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("named");
    QTest::newRow("Access 2013") << 4 << "Access 2013";
    QTest::newRow("Access 2016") << 5 << "Access 2016";
    QTest::newRow("Access 2019") << 6 << "Access 2019";
    QTest::newRow("unknown 7") << 7 << "0x07";
    QTest::newRow("unknown 255") << 255 << "0xff";
}

// Versions no test here reads are refused by name, before libmdb reads them.
void TestJetStore::refusedVersions()
{
    QFETCH(int, version);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = writeGlossary(dir, {{QStringLiteral("a"), QStringLiteral("b")}});
    QByteArray bytes = load(path);
    bytes[0x14] = char(version);
    save(path, bytes);
    const std::optional<QString> error = storeError([&] { db::openJetStore(path); });
    QVERIFY(error);
    QVERIFY2(namesFile(*error, path) && error->contains(named), qPrintable(*error));
}

QTEST_GUILESS_MAIN(TestJetStore)
