// The Access store driver on files protected with a password: the Jet 4 files with a database
// password and the ACE files encrypted with one (RC4 through CryptoAPI with a 40- and a 128-bit
// key, the agile scheme with AES-128/SHA-1 and AES-256/SHA-512), from the shared test data.

#include "tst_jetstore.h"

#include "db/jet/jetcrypt.h"
#include "db/jet/jetformat.h"
#include "db/jet/jetstore.h"
#include "readers.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace jettest;

namespace {

platform::SecretBytes secret(const QString &password)
{
    return platform::SecretBytes(reinterpret_cast<const unsigned char *>(password.utf16()),
                                 std::size_t(password.size()) * 2);
}

// A source that gives the passwords in turn, then none, and counts the times it was asked and
// told the one before was wrong.
struct Passwords
{
    QStringList given;
    int asked = 0;
    int wrongs = 0;

    db::StoreOptions options()
    {
        db::StoreOptions o;
        o.password = [this](bool wrongBefore) -> std::optional<platform::SecretBytes> {
            wrongs += wrongBefore ? 1 : 0;
            if (asked >= given.size())
                return std::nullopt;
            return secret(given.at(asked++));
        };
        return o;
    }
};

// Every text and memo value of the table, row by row, each row read again by its key.
QList<QStringList> textRows(db::StoreTable &table)
{
    QList<int> wanted;
    for (int i = 0; i < table.columns().size(); ++i)
        if (table.columns()[i].kind == db::ColumnKind::Text || table.columns()[i].kind == db::ColumnKind::Memo)
            wanted.append(i);
    QList<QStringList> rows;
    const auto cursor = table.scan(wanted);
    for (db::Row row; cursor->next(row);) {
        const auto again = table.fetch(row.key, wanted);
        if (!again || again->values != row.values)
            throw std::runtime_error("a row read by its key differs from the scan's");
        QStringList values;
        for (const db::Value &value : row.values)
            values.append(value.value_or(QStringLiteral("<NULL>")));
        rows.append(values);
    }
    return rows;
}

#ifndef VEDARY_HOST_READINGS
// What mdb-reader reads of the same table's text columns, in the same form.
QList<QStringList> mdbReaderRows(const QString &path, const QString &password, const QString &table,
                                 const QStringList &names)
{
    const QJsonObject read = readers::mdbReader(path, password)[QLatin1String("data")][table].toObject();
    QStringList readNames;
    for (const auto &column : read[QLatin1String("columns")].toArray())
        readNames.append(column[QLatin1String("name")].toString());
    QList<QStringList> rows;
    for (const auto &row : read[QLatin1String("rows")].toArray()) {
        QStringList values;
        for (const QString &name : names) {
            const QJsonValue value = row.toArray()[readNames.indexOf(name)];
            values.append(value.isNull() ? QStringLiteral("<NULL>") : value.toString());
        }
        rows.append(values);
    }
    return rows;
}

QStringList textColumnNames(const db::StoreTable &table)
{
    QStringList names;
    for (const db::ColumnInfo &column : table.columns())
        if (column.kind == db::ColumnKind::Text || column.kind == db::ColumnKind::Memo)
            names.append(column.name);
    return names;
}
#endif

} // namespace

void TestJetStore::protectedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    // Whether mdb-reader reads the file (it reads the Jet 4 ones ignoring the password, and of the
    // encrypted ones the 128-bit RC4 and the AES-256 one); else "twin" names a file of the same
    // content under another scheme, read here, whose rows must be the same.
    QTest::addColumn<bool>("mdbReaderReads");
    QTest::addColumn<QString>("twin");
    const QString none;
    QTest::newRow("Jet 4, Access 2003") << "jet/V2003_with-password.mdb"
                                        << "password"
                                        << "Table1" << 3 << true << none;
    QTest::newRow("Jet 4, Access 2000, a VBA password too") << "jet/vbaPasswordOnlyV2000.mdb"
                                                            << "1234567890"
                                                            << "Table1" << 1 << true << none;
    QTest::newRow("RC4 CryptoAPI, 40 bits")
        << "jet/protected/jackcessencrypt__db2007-oldenc.accdb"
        << "Test123"
        << "Table1" << 1 << false << "jet/protected/jackcessencrypt__db2007-enc.accdb";
    QTest::newRow("RC4 CryptoAPI, 128 bits") << "jet/protected/ucanaccess__password-protected.accdb"
                                             << "alligator3"
                                             << "t_demo" << 1 << true << none;
    QTest::newRow("agile, AES-128 and SHA-1")
        << "jet/protected/jackcessencrypt__db2007-enc.accdb"
        << "Test123"
        << "Table1" << 1 << false << "jet/protected/jackcessencrypt__db2007-oldenc.accdb";
    QTest::newRow("agile, AES-256 and SHA-512") << "jet/protected/tika__testAccess2_encrypted.accdb"
                                                << "tika"
                                                << "Table1" << 2 << true << none;
    QTest::newRow("agile, AES-256 and SHA-512, a second table") << "jet/protected/tika__testAccess2_encrypted.accdb"
                                                                << "tika"
                                                                << "Table2" << 1 << true << none;
}

// Each file opens with its password, after a wrong one too, and lists the rows another reader
// finds; without a password, with a wrong one, or with the right one in another case, it is
// refused with a message that names it and says it is protected.
void TestJetStore::protectedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, table);
    QFETCH(int, rows);
    QFETCH(bool, mdbReaderReads);
    QFETCH(QString, twin);
    const QString path = sharedFile(file);
    if (path.isEmpty())
        QSKIP(NoSharedData);
    Passwords wrongThenRight{{password + QStringLiteral("x"), password}};
    const auto store = db::openJetStore(path, wrongThenRight.options());
    QCOMPARE(wrongThenRight.asked, 2);
    QCOMPARE(wrongThenRight.wrongs, 1);
    const auto t = store->openTable(table);
    const QList<QStringList> read = textRows(*t);
    QCOMPARE(read.size(), rows);

    // Access tells case apart: the password in another case, where it has letters, is wrong.
    const QString otherCase = password.toUpper() == password ? password.toLower() : password.toUpper();
    QList<QStringList> refusals{{}, {QStringLiteral("wrong")}, {password.chopped(1), password + QStringLiteral(" ")}};
    if (otherCase != password)
        refusals.append({otherCase});
    for (const QStringList &refused : refusals) {
        Passwords source{refused};
        const std::optional<QString> error = storeError([&] { db::openJetStore(path, source.options()); });
        QVERIFY2(error && namesFile(*error, path) && error->contains(QStringLiteral("паролем")),
                 qPrintable(refused.join(u',')));
        QCOMPARE(source.asked, refused.size());
    }
    const std::optional<QString> unasked = storeError([&] { db::openJetStore(path); });
    QVERIFY(unasked && unasked->contains(QStringLiteral("паролем")));

    if (!twin.isEmpty()) {
        const QString other = sharedFile(twin);
        Passwords same{{password}};
        QCOMPARE(read, textRows(*db::openJetStore(other, same.options())->openTable(table)));
        return;
    }
#ifdef VEDARY_HOST_READINGS
    Q_UNUSED(mdbReaderReads);
    QSKIP("mdb-reader is not run with a password under Wine: the rows' count is checked");
#else
    if (const auto why = mdbReaderMissing())
        QSKIP(qPrintable(*why));
    QVERIFY(mdbReaderReads);
    QCOMPARE(read, mdbReaderRows(path, password, table, textColumnNames(*t)));
#endif
}

void TestJetStore::jet3Password_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("stored"); // in the code page
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    const QByteArray cafe("Caf\xe9\x80"); // «Café€»: the euro sign is 0x80 in 1252, not in Latin-1
    QTest::newRow("1252, its own characters") << 1252 << cafe << QStringLiteral("Café€") << true;
    QTest::newRow("1252, in capitals") << 1252 << cafe << QStringLiteral("CAFÉ€") << false;
    QTest::newRow("1252, a character it has not") << 1252 << cafe << QStringLiteral("Caf\u00e9\u20ac\u0416") << false;
    const QByteArray secret("\xf1\xe5\xea\xf0\xe5\xf2"); // «секрет» in 1251
    QTest::newRow("1251, Cyrillic") << 1251 << secret << QStringLiteral("секрет") << true;
    QTest::newRow("1251, Cyrillic with a capital") << 1251 << secret << QStringLiteral("Секрет") << false;
    QTest::newRow("1251, one character short") << 1251 << secret << QStringLiteral("секре") << false;
}

// A Jet 3 password is kept in the file's code page: what is typed is compared in it.
void TestJetStore::jet3Password()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, stored);
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    const QString source = sharedFile(QStringLiteral("jet/test2V1997.mdb"));
    if (source.isEmpty())
        QSKIP(NoSharedData);
    QByteArray bytes = load(source);
    setCodePage(bytes, std::uint16_t(codePage));
    setPasswordField(bytes, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jet3.mdb"));
    save(path, bytes);
    Passwords given{{typed}};
    const std::optional<QString> error =
        storeError([&] { db::openJetStore(path, given.options())->openTable(QStringLiteral("MSP_PROJECTS")); });
    QVERIFY2(error.has_value() != opens, qPrintable(error.value_or(QString())));
}

// A lookup reads the encrypted file as it is now: a page another program rewrote (encrypted with
// the file's key, as Access writes it) is read anew.
void TestJetStore::encryptedFileChanged()
{
    const QString source = sharedFile(QStringLiteral("jet/protected/ucanaccess__password-protected.accdb"));
    if (source.isEmpty())
        QSKIP(NoSharedData);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changed.accdb"));
    QVERIFY(QFile::copy(source, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    Passwords passwords{{QStringLiteral("alligator3")}};
    const auto store = db::openJetStore(path, passwords.options());
    const auto table = store->openTable(QStringLiteral("t_demo"));
    const QList<db::Row> before = scanAll(*table, {1});
    QCOMPARE(before.size(), 1);
    QCOMPARE(before[0].values[0], QStringLiteral("Hey! -- how you're doing?"));

    // The row's page, decrypted with the key the password gives, changed, and encrypted again
    // (RC4: the same operation) in place.
    QByteArray bytes = load(path);
    const auto header = db::jet::readHeader(bytes.left(4096));
    QVERIFY(header && header->encrypted);
    const auto cipher = db::jet::readEncryption(bytes.left(4096), header->dbKey)
                            .encryption->unlock(secret(QStringLiteral("alligator3")));
    QVERIFY(cipher);
    const auto number = std::uint32_t(before[0].key >> 8);
    auto *page = reinterpret_cast<unsigned char *>(bytes.data()) + qsizetype(number) * 4096;
    cipher->decrypt(number, page, 4096);
    QByteArray plain(reinterpret_cast<const char *>(page), 4096);
    const qsizetype at = plain.indexOf("Hey!");
    QVERIFY(at >= 0);
    page[at + 1] = 'o';
    cipher->decrypt(number, page, 4096);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(qint64(number) * 4096));
    QCOMPARE(file.write(reinterpret_cast<const char *>(page), 4096), 4096);
    file.close();

    const auto after = table->fetch(before[0].key, {1});
    QVERIFY(after);
    QCOMPARE(after->values[0], QStringLiteral("Hoy! -- how you're doing?"));
}
