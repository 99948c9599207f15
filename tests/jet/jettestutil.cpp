#include "jettestutil.h"

#include "db/jet/jetformat.h"
#include "db/jet/jetstore.h"
#include "db/storemessages.h"
#include "support/errors.h"
#include "readers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <cstring>

namespace jettest {

Pairs pairsOf(const QList<db::Row> &rows)
{
    Pairs pairs;
    // value() gives a default value past the end, so a row with fewer than two columns does not
    // assert here.
    for (const db::Row &row : rows)
        pairs.append({row.values.value(0), row.values.value(1)});
    return pairs;
}

QString repeated(const QString &unit, int times)
{
    QString s;
    s.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

QString writeFile(QTemporaryDir &dir, const QList<jetwriter::Table> &tables, const jetwriter::Options &options)
{
    // Counts over the whole process, not per folder: the first file is glos1.mdb, the next
    // glos2.mdb, even in another QTemporaryDir.
    static int serial = 0;
    QString path = dir.filePath(QStringLiteral("glos%1.mdb").arg(++serial));
    jetwriter::write(path, tables, options);
    return path;
}

QString writeGlossary(QTemporaryDir &dir, const Pairs &rows, jetwriter::MemoStorage storage, bool compress)
{
    jetwriter::Table table = jetwriter::glossaryTable(rows);
    table.memoStorage = storage;
    table.compressText = compress;
    return writeFile(dir, {table});
}

bool namesFile(const QString &message, const QString &path)
{
    return message.contains(db::messages::shownName(path));
}

QString sharedFile(const QString &relative)
{
    const QString path = QStringLiteral(VEDARY_SHARED_TESTDATA "/") + relative;
    return QFileInfo::exists(path) ? path : QString();
}

QList<db::Row> scanAll(db::StoreTable &table, const QList<int> &columns)
{
    QList<db::Row> rows;
    const auto cursor = table.scan(columns);
    db::Row row;
    while (cursor->next(row))
        rows.append(row);
    return rows;
}

TableRead readTable(const QString &path, const QString &table)
{
    TableRead result;
    const auto store = db::openJetStore(path);
    const auto t = store->openTable(table);
    result.columns = t->columns();
    // The rows hold values in the order of result.read, not of the table: with text in columns 1
    // and 3 only, read is {1, 3} and column 3 is value 1 of each row.
    for (int i = 0; i < result.columns.size(); ++i) {
        if (result.columns[i].kind == db::ColumnKind::Text || result.columns[i].kind == db::ColumnKind::Memo)
            result.read.append(i);
    }
    result.rows = scanAll(*t, result.read);
    return result;
}

QList<db::Row> readColumns(const QString &path, const QString &table, const QStringList &columns)
{
    const auto store = db::openJetStore(path);
    const auto t = store->openTable(table);
    QList<int> wanted;
    // The outer loop runs over the names asked for, so values come in the caller's order whatever
    // the table's. Names must match exactly, case included.
    for (const QString &name : columns) {
        for (int i = 0; i < t->columns().size(); ++i) {
            if (t->columns()[i].name == name)
                wanted.append(i);
        }
    }
    if (wanted.size() != columns.size())
        throw std::runtime_error("the table lacks a column the test asks for");
    return scanAll(*t, wanted);
}

std::optional<QString> storeError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EStoreError &e) {
        return e.message();
    } catch (const std::exception &e) {
        // qFail records the failure but does not leave the test, so an empty message is returned:
        // std::nullopt would tell the caller that f threw nothing.
        QTest::qFail(qPrintable(QStringLiteral("not an EStoreError: ") + QString::fromUtf8(e.what())), __FILE__,
                     __LINE__);
        return QString();
    }
    return std::nullopt;
}

QByteArray load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a fixture");
    return file.readAll();
}

void save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture");
}

std::uint16_t get16(const QByteArray &bytes, qsizetype at)
{
    // Little-endian: bytes 34 12 give 0x1234. The casts to an unsigned byte keep a char of 0x80 or
    // more from being sign-extended over the other half.
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

std::uint32_t get32(const QByteArray &bytes, qsizetype at)
{
    // The upper half is widened before the shift; as a promoted int, 0x8000 or more would not fit
    // once shifted by 16.
    return get16(bytes, at) | (std::uint32_t(get16(bytes, at + 2)) << 16);
}

void put16(QByteArray &bytes, qsizetype at, std::uint16_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void put32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    put16(bytes, at, std::uint16_t(value & 0xFFFF));
    put16(bytes, at + 2, std::uint16_t(value >> 16));
}

qsizetype rowCountAt(const QByteArray &file, std::uint32_t dataPage)
{
    // Offset 4 of a data page holds the number of its owner's definition page. For definition page
    // 5 the result is 5 * 4096 + 16 = 20496.
    return pageStart(get32(file, pageStart(dataPage) + 4)) + 16;
}

namespace {

// Changes a field inside page 0's masked block: the mask taken off, the change, the mask put back.
void inMaskedHeader(QByteArray &file, const std::function<void()> &change)
{
    static const unsigned char headerKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    auto *masked = reinterpret_cast<unsigned char *>(file.data()) + 0x18;
    db::jet::rc4(headerKey, 4, masked, 128);
    change();
    db::jet::rc4(headerKey, 4, masked, 128);
}

} // namespace

void setDatabaseKey(QByteArray &file, std::uint32_t key)
{
    inMaskedHeader(file, [&] { put32(file, 0x3E, key); });
}

void setCodePage(QByteArray &file, std::uint16_t codePage)
{
    inMaskedHeader(file, [&] { put16(file, 0x3C, codePage); });
}

namespace {

// File offsets. The password and the creation date both lie inside the masked block, so they can
// be read or written only between two calls of toggleHeaderMask.
constexpr qsizetype MaskedStart = 0x18;
constexpr qsizetype PasswordStart = 0x42;
constexpr qsizetype CreatedAt = 0x72;

bool isJet3(const QByteArray &file)
{
    return file.at(0x14) == 0;
}

// Takes the header's RC4 off (or puts it back on) the masked block of page 0.
void toggleHeaderMask(QByteArray &file)
{
    static const unsigned char headerKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // The version byte at 0x14 lies before the masked block, so isJet3 answers the same with the
    // mask on or off and both passes cover the same length.
    db::jet::rc4(headerKey, 4, reinterpret_cast<unsigned char *>(file.data()) + MaskedStart, isJet3(file) ? 126 : 128);
}

} // namespace

void setPasswordField(QByteArray &file, const QByteArray &plain, bool dateMasked)
{
    const qsizetype size = isJet3(file) ? 20 : 40;
    // Pads with zeros and, because of the last argument, cuts a longer password to the field's
    // size.
    QByteArray field = plain.leftJustified(size, '\0', true);
    toggleHeaderMask(file);
    if (!isJet3(file) && dateMasked) {
        double created = 0;
        std::memcpy(&created, file.constData() + CreatedAt, sizeof created);
        // Only the whole days count, and their four bytes repeat over the field, lowest first. A
        // date of 36526.75 gives 0x00008EAE, so an empty password is stored as AE 8E 00 00, ten
        // times over.
        const auto days = std::uint32_t(std::int32_t(created));
        for (qsizetype i = 0; i < size; ++i)
            field[i] = char(field[i] ^ char(days >> (8 * (i % 4))));
    }
    file.replace(PasswordStart, size, field);
    toggleHeaderMask(file);
}

QByteArray passwordFieldUnderDateMask(const QByteArray &file)
{
    // Works on a copy of page 0, so the caller's bytes stay masked.
    QByteArray copy = file.left(PageSize);
    toggleHeaderMask(copy);
    return copy.mid(PasswordStart, isJet3(file) ? 20 : 40);
}

void scramblePages(QByteArray &file, std::uint32_t key)
{
    // Page 0 is left out, as it has its own mask, and so is an incomplete page at the end. A
    // second run with the same key undoes the first.
    for (std::uint32_t page = 1; pageStart(page + 1) <= file.size(); ++page) {
        // Each page has its own RC4 key: 0x5A17C0DE on page 3 gives 0x5A17C0DD, passed as the
        // bytes DD C0 17 5A.
        const std::uint32_t k = key ^ page;
        const unsigned char pageKey[4] = {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(k >> 16),
                                          std::uint8_t(k >> 24)};
        db::jet::rc4(pageKey, 4, reinterpret_cast<unsigned char *>(file.data()) + pageStart(page), PageSize);
    }
}

QList<MemoLink> memoLinks(const QByteArray &file)
{
    QList<MemoLink> links;
    for (std::uint32_t page = 1; pageStart(page + 1) <= file.size(); ++page) {
        const qsizetype p = pageStart(page);
        // Memo pages are data pages with "LVAL" where others keep the number of their definition
        // page.
        if (file[p] != 0x01 || file.mid(p + 4, 4) != "LVAL")
            continue;
        const int rows = get16(file, p + 12);
        for (int row = 0; row < rows; ++row) {
            // The low 13 bits are the row's offset in the page, the upper three are flags: a slot
            // of 0x4FF0 means offset 0x0FF0.
            const int start = get16(file, slotAt(page, row)) & 0x1FFF;
            // The first four bytes are taken as the pointer whatever the row holds; in a memo
            // stored whole on a single page they are already its text.
            links.append({page, row, p + start, get32(file, p + start)});
        }
    }
    return links;
}

namespace {

// mdb-json's output: one JSON object a line.
QList<QJsonObject> parseMdbJson(const QByteArray &printed)
{
    QList<QJsonObject> rows;
    for (const QByteArray &line : printed.split('\n')) {
        // The output's closing newline leaves an empty last piece, which must not count as a row.
        // A line that is not a JSON object still counts, as an empty one.
        if (!line.trimmed().isEmpty())
            rows.append(QJsonDocument::fromJson(line).object());
    }
    return rows;
}

#ifdef VEDARY_HOST_READINGS

// What the build host's tool printed for a file of the shared test data, stored by
// tests/support/host-readings.sh as <tool>/<file inside that folder><suffix>.
QByteArray hostReading(const QString &tool, const QString &path, const QString &suffix)
{
    const QString shared = QStringLiteral(VEDARY_SHARED_TESTDATA "/");
    if (!path.startsWith(shared))
        throw std::runtime_error("only the shared test data has readings made on the build host");
    // For jet/a.mdb in the shared folder, the tool mdb-json and the suffix /t.json, this opens
    // mdb-json/jet/a.mdb/t.json among the readings.
    QFile file(QStringLiteral(VEDARY_HOST_READINGS "/") + tool + u'/' + path.mid(shared.size()) + suffix);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("no reading made on the build host: %s", qPrintable(file.fileName()));
        throw std::runtime_error("no reading made on the build host");
    }
    return file.readAll();
}

// Whether the tool was at hand on the build host.
bool hostRead(const QString &tool)
{
    return QFileInfo(QStringLiteral(VEDARY_HOST_READINGS "/") + tool).isDir();
}

#endif

} // namespace

#ifdef VEDARY_HOST_READINGS

std::optional<QString> mdbJsonMissing()
{
    if (!hostRead(QStringLiteral("mdb-json")))
        return QStringLiteral("mdbtools' mdb-json is not installed on the build host");
    return std::nullopt;
}

QList<QJsonObject> mdbJson(const QString &path, const QString &table)
{
    // Makes any table name a plain ASCII file name: a slash cannot start a subfolder, and dots are
    // encoded too, so "a.b" becomes "a%2Eb". The stored files must be named by the same rule.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(table, {}, ".~"));
    return parseMdbJson(hostReading(QStringLiteral("mdb-json"), path, u'/' + name + QStringLiteral(".json")));
}

std::optional<QString> mdbReaderMissing()
{
    if (!hostRead(QStringLiteral("mdb-reader")))
        return QStringLiteral("mdbtools checks done; mdb-reader checks skipped: node or mdb-reader is not installed "
                              "on the build host (npm install in tests/support/mdbreader)");
    return std::nullopt;
}

QJsonObject mdbReader(const QString &path)
{
    return readers::parseJson(hostReading(QStringLiteral("mdb-reader"), path, QStringLiteral(".json"))).object();
}

#else

std::optional<QString> mdbJsonMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-json")).isEmpty())
        return QStringLiteral("mdbtools' mdb-json is not installed");
    return std::nullopt;
}

QList<QJsonObject> mdbJson(const QString &path, const QString &table)
{
    QProcess process;
    // Starts empty instead of copying the test's environment, so variables such as MDBICONV, which
    // a test may have set, cannot change the output. The UTF-8 locale is set explicitly.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("mdb-json"), {path, table});
    // The exit code means something only once the process has finished, so the wait is checked
    // first; it also fails when the tool cannot start or takes over a minute.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        throw std::runtime_error("mdb-json failed");
    return parseMdbJson(process.readAllStandardOutput());
}

std::optional<QString> mdbReaderMissing()
{
    return readers::mdbReaderMissing();
}

QJsonObject mdbReader(const QString &path)
{
    return readers::mdbReader(path);
}

#endif

QString asMdbtoolsPrints(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (c.isSurrogate())
            c = QLatin1Char('?');
    }
    return shown;
}

} // namespace jettest
