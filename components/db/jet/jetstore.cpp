#include "db/jet/jetstore.h"

#include "db/jet/jettable.h"
#include "db/jet/jetvalue.h"
#include "db/storemessages.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "db/jet/jetmdb.h"

namespace db {

namespace {

using namespace jet;

// Column types later than libmdb's list. The large number (Access 2016 on) is a 64-bit
// integer, ADO's adBigInt: "LargeInt". The extended date and time (Access 2019 on) is a fixed
// text of date, time to 100 ns and precision; of the names these messages use, the nearest is
// "TimeStamp" (a date and time with fractions of a second), not "DateTime", which stops at
// milliseconds.
constexpr int LargeNumberType = 0x13;
constexpr int ExtendedDateTimeType = 0x14;

ColumnInfo columnInfo(const ColumnDef &column)
{
    const auto info = [&](ColumnKind kind, const char *name) {
        return ColumnInfo{column.name, kind, QString::fromLatin1(name)};
    };
    if (column.memo)
        return info(ColumnKind::Memo, "Memo");
    switch (column.type) {
    case MDB_TEXT: return info(ColumnKind::Text, "WideString");
    case MDB_MEMO: return info(ColumnKind::Memo, "Memo");
    case MDB_LONGINT: return info(ColumnKind::Number, "Integer");
    case MDB_INT: return info(ColumnKind::Number, "SmallInt");
    case MDB_BYTE: return info(ColumnKind::Number, "Byte");
    case MDB_FLOAT:
    case MDB_DOUBLE: return info(ColumnKind::Number, "Float");
    case MDB_MONEY: return info(ColumnKind::Number, "Currency");
    case MDB_NUMERIC: return info(ColumnKind::Number, "BCD");
    case MDB_BOOL: return info(ColumnKind::Boolean, "Boolean");
    case MDB_DATETIME: return info(ColumnKind::DateTime, "DateTime");
    case MDB_BINARY: return info(ColumnKind::Binary, "VarBytes");
    case MDB_OLE: return info(ColumnKind::Binary, "Blob");
    case MDB_REPID: return info(ColumnKind::Other, "Guid");
    case LargeNumberType: return info(ColumnKind::Number, "LargeInt");
    case ExtendedDateTimeType: return info(ColumnKind::DateTime, "TimeStamp");
    default: return info(ColumnKind::Other, "Unknown");
    }
}

// A table opened for reading: the file, the definition and its page map, the columns.
struct TableState
{
    TableState(std::shared_ptr<Database> database, TableDef def)
        : db(std::move(database))
        , source(db->file, std::move(def))
    {
        for (const ColumnDef &column : source.def.columns)
            columns.append(columnInfo(column));
    }

    std::shared_ptr<Database> db;
    TableSource source;
    QList<ColumnInfo> columns;

    // Appends the column's value in the row to text; false for NULL. Memo pages are read only here.
    bool appendValue(const RowView &view, int index, QString &text) const
    {
        const ColumnDef &column = source.def.columns[index];
        const Field field = view.field(column);
        if (field.null)
            return false;
        QByteArray memo;
        QByteArrayView bytes(view.page().data() + field.start, field.length);
        if (column.memo) {
            memo = readMemo(db->file, view.page(), field);
            bytes = memo;
        }
        if (column.calculated) {
            const std::optional<QByteArrayView> inside = unwrapCalculated(bytes);
            if (!inside)
                throw messages::unsupported(db->file.path(),
                                            QStringLiteral("значение вычисляемого столбца «%1» таблицы "
                                                           "«%2» записано в неизвестном программе виде")
                                                .arg(column.name, source.def.name));
            bytes = *inside;
        }
        db->text.append(reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()), text);
        return true;
    }

    QList<Value> values(const RowBytes &bytes, const QList<int> &wanted) const
    {
        const RowView view(bytes, db->file.jet3(), source.def.hasVarColumns);
        QList<Value> result;
        result.reserve(wanted.size());
        for (int index : wanted) {
            QString text;
            result.append(appendValue(view, index, text) ? Value(std::move(text)) : std::nullopt);
        }
        return result;
    }

    // Only text and memo columns are ever read.
    void checkWanted(const QList<int> &wanted) const
    {
        for (int index : wanted) {
            if (index < 0 || index >= columns.size())
                throw EListError(QStringLiteral("Номер столбца %1 вне списка столбцов таблицы «%2» (их %3)")
                                     .arg(index)
                                     .arg(source.def.name)
                                     .arg(columns.size()));
            const ColumnInfo &info = columns[index];
            if (info.kind != ColumnKind::Text && info.kind != ColumnKind::Memo)
                throw messages::unsupported(db->file.path(),
                                            QStringLiteral("столбец «%1» таблицы «%2» имеет тип %3, а не текст")
                                                .arg(info.name, source.def.name, info.kindName));
        }
    }
};

// One enumeration, one read of the file: the rows are those the table's pages hold, whatever
// the counts the file records say (Access lets them go stale by a few rows either way until
// the file is compacted).
class JetCursor final : public RowCursor
{
public:
    JetCursor(std::shared_ptr<const TableState> table, QList<int> wanted)
        : m_table(std::move(table))
        , m_wanted(std::move(wanted))
        , m_read(std::in_place, m_table->db->file)
        , m_walk(m_table->db->file, m_table->source)
    {}

    bool advance() override
    {
        m_view.reset();
        if (!m_read)
            return false;
        return whileReading([&] {
            if (!m_walk.next(m_key, m_bytes)) {
                m_read.reset();
                return false;
            }
            m_view.emplace(m_bytes, m_table->db->file.jet3(), m_table->source.def.hasVarColumns);
            return true;
        });
    }

    RowKey key() const override { return m_key; }
    int columnCount() const override { return int(m_wanted.size()); }

    bool appendValue(int column, QString &text) override
    {
        return whileReading([&] { return m_table->appendValue(*m_view, m_wanted.at(column), text); });
    }

private:
    // Runs f; an error ends the read, as the last row does.
    template <class F> bool whileReading(F &&f)
    {
        try {
            return guarded(m_table->db->file.path(), f);
        } catch (...) {
            m_read.reset();
            throw;
        }
    }

    std::shared_ptr<const TableState> m_table;
    QList<int> m_wanted;
    std::optional<ReadScope> m_read; // until the last row or the first error
    TableWalk m_walk;
    RowBytes m_bytes;              // the current row, kept whole for its view
    std::optional<RowView> m_view; // the current row
    std::int64_t m_key = 0;
};

class JetTable final : public StoreTable
{
public:
    explicit JetTable(std::shared_ptr<TableState> state)
        : m_state(std::move(state))
    {}

    QString name() const override { return m_state->source.def.name; }
    const QList<ColumnInfo> &columns() const override { return m_state->columns; }

    std::unique_ptr<RowCursor> scan(const QList<int> &columns) override
    {
        m_state->checkWanted(columns);
        return guarded(m_state->db->file.path(), [&] { return std::make_unique<JetCursor>(m_state, columns); });
    }

    std::optional<Row> fetch(RowKey key, const QList<int> &columns) override
    {
        m_state->checkWanted(columns);
        return guarded(m_state->db->file.path(), [&]() -> std::optional<Row> {
            const ReadScope read(m_state->db->file);
            const std::optional<RowBytes> bytes = rowAt(m_state->db->file, m_state->source, key);
            if (!bytes)
                return std::nullopt;
            Row row;
            row.key = key;
            row.values = m_state->values(*bytes, columns);
            return row;
        });
    }

private:
    std::shared_ptr<TableState> m_state;
};

// The file open at path, with its page 0 read through it and checked for what this driver reads,
// and, for a file protected with a password, the password that opens it and, for an encrypted
// one, the cipher of its pages.
struct Opened
{
    platform::ReadOnlyFile file;
    QByteArray page0;
    Header header;
    std::shared_ptr<const platform::SecretBytes> password;
    std::shared_ptr<const PageCipher> cipher;
};

// Throws EStoreError. A protected file is opened with the password known (a file opened again
// after another program replaced it), else with one from the options' source.
Opened readable(const QString &path, platform::ReadOnlyFile file, const StoreOptions &options,
                const std::shared_ptr<const platform::SecretBytes> &known = nullptr);

std::shared_ptr<Database> databaseOn(const QString &path, Opened opened)
{
    return std::make_shared<Database>(path, std::move(opened.file), opened.page0, opened.header,
                                      std::move(opened.cipher));
}

// The file at path opened anew. Throws EStoreError.
platform::ReadOnlyFile openedFile(const QString &path)
{
    platform::ReadOnlyFile file;
    if (!file.open(path))
        throw messages::unreadable(path, QStringLiteral("файл не открывается"));
    return file;
}

// The tables the catalog lists, read as the file is now. Throws EStoreError.
QList<CatalogEntry> userTables(Database &db)
{
    return guarded(db.file.path(), [&] {
        const ReadScope read(db.file);
        // MSysObjects is defined on page 2; a file that ends before is cut short.
        if (db.file.pageCount() < 3)
            corrupt(QStringLiteral("в файле нет даже каталога базы данных — файл обрезан"));
        return readUserTables(db);
    });
}

// Every table is looked up in the catalog as the file is when it is opened, and a file that
// another program has replaced under the same name is opened anew: tables opened before
// go on reading the file they began with.
class JetStore final : public StoreDriver
{
public:
    JetStore(const QString &path, Opened opened, StoreOptions options)
        : m_options(std::move(options))
        , m_password(opened.password)
        , m_db(databaseOn(path, std::move(opened)))
    {
        // Reading the catalog now proves the file readable before anyone asks for a table.
        userTables(*m_db);
    }

    std::unique_ptr<StoreTable> openTable(const QString &name) override
    {
        if (m_db->file.replaced()) {
            const QString path = m_db->file.path();
            if (!QFileInfo::exists(path))
                throw messages::notFound(path);
            Opened opened = readable(path, openedFile(path), m_options, m_password);
            m_password = opened.password;
            m_db = databaseOn(path, std::move(opened));
        }
        // Access compares object names without regard to case, in any alphabet.
        const QList<CatalogEntry> tables = userTables(*m_db);
        const int found = indexOfName(tables, name, [](const CatalogEntry &entry) { return entry.name; });
        if (found < 0)
            throw messages::noTable(m_db->file.path(), name);
        const CatalogEntry &entry = tables.at(found);
        return guarded(m_db->file.path(), [&] {
            const ReadScope read(m_db->file);
            TableDef def = readTableDef(m_db->file, entry.page, entry.name);
            return std::make_unique<JetTable>(std::make_shared<TableState>(m_db, std::move(def)));
        });
    }

private:
    StoreOptions m_options;
    std::shared_ptr<const platform::SecretBytes> m_password;
    std::shared_ptr<Database> m_db;
};

EStoreError needsPassword(const QString &path)
{
    return messages::unreadable(path, QStringLiteral("база данных защищена паролем, а пароль не введён"));
}

// Whether the password opens the file: for an encrypted one, the cipher of its pages.
bool unlocks(const Opened &opened, const Encryption *encryption, const platform::SecretBytes &password,
             std::shared_ptr<const PageCipher> &cipher)
{
    if (!encryption && opened.header.version == int(Version::Jet3)) {
        const std::optional<platform::SecretBytes> inFile = inCodePage(opened.header.codePage, password);
        return inFile && passwordMatches(opened.page0, *inFile);
    }
    if (!encryption)
        return passwordMatches(opened.page0, password);
    cipher = encryption->unlock(password);
    return cipher != nullptr;
}

// Finds the password of a protected file, from the one known or from the source, or throws.
void unlock(const QString &path, Opened &opened, const StoreOptions &options,
            const std::shared_ptr<const platform::SecretBytes> &known)
{
    std::unique_ptr<Encryption> encryption;
    if (opened.header.encrypted) {
        EncryptionRead read = readEncryption(opened.page0, opened.header.dbKey);
        if (!read.encryption)
            throw messages::unsupported(path, QStringLiteral("база данных зашифрована паролем: %1").arg(read.why));
        encryption = std::move(read.encryption);
    }
    if (known && unlocks(opened, encryption.get(), *known, opened.cipher)) {
        opened.password = known;
        return;
    }
    if (!options.password)
        throw needsPassword(path);
    for (bool wrong = false;; wrong = true) {
        std::optional<platform::SecretBytes> password = options.password(wrong);
        if (!password)
            throw needsPassword(path);
        if (unlocks(opened, encryption.get(), *password, opened.cipher)) {
            opened.password = std::make_shared<const platform::SecretBytes>(std::move(*password));
            return;
        }
    }
}

Opened readable(const QString &path, platform::ReadOnlyFile file, const StoreOptions &options,
                const std::shared_ptr<const platform::SecretBytes> &known)
{
    // Page 0 is at most 4096 bytes (2048 for Jet 3).
    QByteArray page0(4096, '\0');
    qsizetype got = 0;
    while (got < page0.size()) {
        const std::int64_t n = file.readAt(page0.data() + got, page0.size() - got, got);
        // A failed read is not a short file.
        if (n < 0)
            throw messages::unreadable(
                path, QStringLiteral("ошибка чтения (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    page0.truncate(got);

    const std::optional<Header> header = readHeader(page0);
    if (!header)
        throw messages::damaged(path, QStringLiteral("заголовок базы данных неполон — файл обрезан"));
    if (page0.at(0) != 0)
        throw messages::damaged(path, QStringLiteral("первая страница не является заголовком базы данных Access"));
    if (!isReadable(header->version))
        throw messages::unsupported(path, QStringLiteral("это база данных %1; читаются базы %2")
                                              .arg(versionName(header->version), readableVersions()));
    Opened opened{std::move(file), page0, *header, nullptr, nullptr};
    // libmdb would read a Jet file with a password as if it had none: the password is asked for
    // and checked as Access checks it first.
    if (header->hasPassword)
        unlock(path, opened, options, known);
    return opened;
}

} // namespace

std::unique_ptr<StoreDriver> openJetStore(const QString &path, const StoreOptions &options)
{
    return openJetStore(path, openedFile(path), options);
}

std::unique_ptr<StoreDriver> openJetStore(const QString &path, platform::ReadOnlyFile file, const StoreOptions &options)
{
    return std::make_unique<JetStore>(path, readable(path, std::move(file), options), options);
}

} // namespace db
