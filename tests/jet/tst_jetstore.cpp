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
    QTest::newRow("large number") << int(T::LargeInt) << int(K::Number) << "LargeInt";
    QTest::newRow("extended date and time") << int(T::ExtendedDateTime) << int(K::DateTime) << "TimeStamp";
}

void TestJetStore::columnKinds()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(QString, kindName);
    const auto columnType = jetwriter::ColumnType(type);
    const QString value = columnType == jetwriter::ColumnType::Boolean ? QStringLiteral("1")
                          : columnType == jetwriter::ColumnType::ExtendedDateTime
                              ? QStringLiteral("2020-02-29T10:00:00")
                              : QStringLiteral("42");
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
    // Made by the same hand as a file of the same creation date without one, whose VBA project it
    // shares; its header carries a database password all the same, which mdb-reader reads too.
    QTest::newRow("Access 2000 file with a password and a VBA password")
        << "jet/vbaPasswordOnlyV2000.mdb" << QString() << false;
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

void TestJetStore::passwordField_data()
{
    QTest::addColumn<QString>("file"); // empty: a file of our writer
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("plain"); // the field as Jet reads it unmasked
    QTest::addColumn<bool>("dateMasked");
    QTest::addColumn<bool>("refused");
    const QByteArray none(40, '\0');
    const QByteArray leftovers("\0\0\x4c\0\x65\0\x66\0\x74\0", 10); // "Left" after the terminating NUL
    const QString glossary = QStringLiteral("glossary");
    QTest::newRow("Jet 4, the masked empty password") << QString() << glossary << none << true << false;
    QTest::newRow("Jet 4, leftovers after the terminating NUL") << QString() << glossary << leftovers << true << false;
    QTest::newRow("Jet 4, a password") << QString() << glossary << QByteArray("k\0e\0y\0", 6) << true << true;
    // Unmasked, such a field is the creation date's mask: a password of its characters.
    QTest::newRow("Jet 4, zeros left under the date mask") << QString() << glossary << none << false << true;
    QTest::newRow("Jet 3, no password") << "jet/test2V1997.mdb"
                                        << "MSP_PROJECTS" << QByteArray(20, '\0') << true << false;
    QTest::newRow("Jet 3, leftovers after the terminating NUL")
        << "jet/test2V1997.mdb"
        << "MSP_PROJECTS" << QByteArray("\0Left", 5) << true << false;
    QTest::newRow("Jet 3, a password") << "jet/test2V1997.mdb"
                                       << "MSP_PROJECTS" << QByteArray("secret") << true << true;
    QTest::newRow("Access 2016, leftovers after the terminating NUL") << "jet/functionsV2016.accdb"
                                                                      << "t_funcs" << leftovers << true << false;
}

// Access reads the database password up to its first NUL, and so does the driver: an empty
// password opens the file whatever bytes lie after it, and any other is refused.
void TestJetStore::passwordField()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QByteArray, plain);
    QFETCH(bool, dateMasked);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const Pairs rows{{QStringLiteral("пароль"), QStringLiteral("не задан")}};
    const QString source = file.isEmpty() ? writeGlossary(dir, rows) : sharedFile(file);
    if (source.isEmpty())
        QSKIP(NoSharedData);
    QByteArray bytes = load(source);
    // Access's own files keep the masked empty password: a reader that forgot the date mask
    // would take them all for protected.
    if (file.isEmpty() || file.endsWith(QLatin1String(".accdb")))
        QVERIFY(passwordFieldUnderDateMask(bytes) != QByteArray(40, '\0'));
    setPasswordField(bytes, plain, dateMasked);
    const QString path = dir.filePath(QStringLiteral("field.mdb"));
    save(path, bytes);

    const std::optional<QString> error = storeError([&] { readTable(path, table); });
    if (refused) {
        QVERIFY(error);
        QVERIFY2(namesFile(*error, path) && error->contains(QStringLiteral("паролем")), qPrintable(*error));
        return;
    }
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    const TableRead read = readTable(path, table);
    QCOMPARE(read.rows.size(), readTable(source, table).rows.size());
    if (file.isEmpty())
        QCOMPARE(pairsOf(read.rows), rows);
}

void TestJetStore::versions_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("Access 2000–2003") << 1;
    QTest::newRow("Access 2007") << 2;
    QTest::newRow("Access 2010") << 3;
    QTest::newRow("Access 2013") << 4;
    QTest::newRow("Access 2016") << 5;
    QTest::newRow("Access 2019, Microsoft 365") << 6;
}

// A glossary of each version the driver reads lists its terms, also beside the column types
// Access 2016 and 2019 add; with a database password, or (ACE) encrypted, it is refused.
void TestJetStore::versions()
{
    QFETCH(int, version);
    using T = jetwriter::ColumnType;
    jetwriter::Table table{QStringLiteral("glossary"),
                           {{QStringLiteral("n"), T::LargeInt},
                            {QStringLiteral("slovo")},
                            {QStringLiteral("when"), T::ExtendedDateTime},
                            {QStringLiteral("opredelenie"), T::Memo}},
                           {{QStringLiteral("-9223372036854775808"), QStringLiteral("наименьшее"),
                             QStringLiteral("0001-01-01T00:00:00"), QStringLiteral("число")},
                            {std::nullopt, QStringLiteral("ничего"), std::nullopt, std::nullopt},
                            {QStringLiteral("9223372036854775807"), QStringLiteral("наибольшее"),
                             QStringLiteral("9999-12-31T23:59:59.999"), repeated(QStringLiteral("длинное "), 900)}}};
    QTemporaryDir dir;
    jetwriter::Options options;
    options.version = version;
    const QString path = writeFile(dir, {table}, options);
    const auto opened = db::openJetStore(path)->openTable(QStringLiteral("glossary"));
    QCOMPARE(opened->columns().size(), 4);
    QCOMPARE(pairsOf(scanAll(*opened, {1, 3})), (Pairs{{table.rows[0][1], table.rows[0][3]},
                                                       {table.rows[1][1], table.rows[1][3]},
                                                       {table.rows[2][1], table.rows[2][3]}}));

    options.databasePassword = QStringLiteral("пароль");
    const QString protectedPath = writeFile(dir, {table}, options);
    std::optional<QString> error = storeError([&] { db::openJetStore(protectedPath); });
    QVERIFY(error);
    QVERIFY2(error->contains(QStringLiteral("паролем")), qPrintable(*error));
    if (version >= 2) {
        QByteArray bytes = load(path);
        setDatabaseKey(bytes, 0x2F00D1E5);
        const QString encrypted = dir.filePath(QStringLiteral("encrypted.accdb"));
        save(encrypted, bytes);
        error = storeError([&] { db::openJetStore(encrypted); });
        QVERIFY(error);
        QVERIFY2(error->contains(QStringLiteral("паролем")), qPrintable(*error));
    }
}

void TestJetStore::refusedVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown 7") << 7 << "0x07";
    QTest::newRow("unknown 8") << 8 << "0x08";
    QTest::newRow("unknown 255") << 255 << "0xff";
}

// A version no test here reads is refused by name, before libmdb reads it, with the versions
// that are read.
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
    QVERIFY2(namesFile(*error, path) && error->contains(named) && error->contains(QStringLiteral("Access 2016"))
                 && error->contains(QStringLiteral("Microsoft 365")),
             qPrintable(*error));
}

QTEST_GUILESS_MAIN(TestJetStore)
