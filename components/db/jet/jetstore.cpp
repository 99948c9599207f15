#include "db/jet/jetstore.h"

#include "db/jet/jettable.h"
#include "db/jet/jetvalue.h"
#include "db/storemessages.h"
#include "support/batchqueue.h"
#include "support/threadcount.h"
#include "support/threads.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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
//
// A large table's pages are walked on a thread of its own, ahead of the caller: there its pages are
// read and its live rows found, batch by batch, while the caller reads the values of the rows
// before (and their memo pages). The thread is this cursor's: started by it, stopped by it (the
// queue stopped) and joined at the last row, at the first error, or when it goes; it reads the file
// through reads of its own (JetFile::ThreadReads), touches only the walk and the queue, and never
// calls back into the program. What the walk finds wrong is thrown by advance at the row where it
// was found, as where the caller walks the pages itself: where the system starts no thread, for a
// small table, and for an encrypted file.
class JetCursor final : public RowCursor
{
public:
    JetCursor(std::shared_ptr<const TableState> table, QList<int> wanted)
        : m_table(std::move(table))
        , m_wanted(std::move(wanted))
        , m_read(std::in_place, m_table->db->file)
        , m_walk(m_table->db->file, m_table->source)
    {
        if (m_table->db->file.readableOnAnotherThread() && helperThreads(m_table->source.def.recordedRows) > 0)
            startReading();
    }

    ~JetCursor() override { stopReading(); }

    bool advance() override
    {
        m_view.reset();
        if (!m_read)
            return false;
        return whileReading([&] {
            if (!(m_ahead ? takeRow() : m_walk.next(m_key, m_bytes))) {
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
    static constexpr size_t BatchRows = 2048;
    static constexpr size_t BatchesAhead = 8;
    static constexpr size_t SpareBatches = BatchesAhead; // every batch taken comes back

    struct Found
    {
        std::int64_t key = 0;
        const Page *page = nullptr; // one of the batch's pages
        int start = 0;
        int end = 0;
    };

    struct Batch
    {
        std::vector<Found> rows;
        std::vector<PagePtr> pages; // those the rows lie on
        bool last = false;          // no batch follows
        std::exception_ptr failure; // with last: the walk failed after this batch's rows
    };

    struct Ahead
    {
        // The batches walked, and those the caller is done with, kept with their memory for the
        // thread to fill again.
        BatchQueue<Batch> batches{BatchesAhead, SpareBatches};
        std::exception_ptr failure; // what ended the thread where no batch could carry it
        std::jthread thread;
    };

    // The next row the thread walked, into m_key and m_bytes; false after the last. The walk's
    // failure is thrown here, after the rows before it.
    bool takeRow()
    {
        while (m_row + 1 >= m_batch.rows.size()) {
            if (m_batch.last) {
                const std::exception_ptr failure = m_batch.failure;
                stopReading();
                if (failure)
                    std::rethrow_exception(failure);
                return false;
            }
            m_batch = take();
            m_row = size_t(-1);
            m_page = 0;
        }
        const Found &found = m_batch.rows[++m_row];
        // The row's page is referred to anew only where it is another than the last row's.
        if (m_bytes.page.get() != found.page) {
            while (m_batch.pages[m_page].get() != found.page)
                ++m_page;
            m_bytes.page = m_batch.pages[m_page];
        }
        m_key = found.key;
        m_bytes.start = found.start;
        m_bytes.end = found.end;
        return true;
    }

    void startReading()
    {
        m_ahead = std::make_unique<Ahead>();
        m_ahead->thread =
            startThread([ahead = m_ahead.get(), walk = &m_walk, file = &m_table->db->file,
                         pageCount = m_table->db->file.pageCount()] { readAhead(*ahead, *walk, *file, pageCount); });
        if (!m_ahead->thread.joinable())
            m_ahead.reset();
    }

    // Nothing leaves the thread: a failure no batch can carry (no memory to queue one) is kept
    // and the queue closed, which the caller takes as the walk's end with that failure.
    static void readAhead(Ahead &ahead, TableWalk &walk, const JetFile &file, std::uint32_t pageCount)
    {
        const JetFile::ThreadReads reads(file, pageCount);
        try {
            for (Batch batch;; batch = ahead.batches.spare()) {
                const bool more = walkBatch(walk, batch);
                if (!ahead.batches.push(std::move(batch)) || !more)
                    return;
            }
        } catch (...) {
            ahead.failure = std::current_exception();
            ahead.batches.close();
        }
    }

    // Walks the next rows into batch; false after the last (or the failure that ended the walk).
    static bool walkBatch(TableWalk &walk, Batch &batch)
    {
        // The batch is emptied here, so that the pages it held are let go on this thread, whose
        // next pages then take their memory again.
        batch.rows.clear();
        batch.pages.clear();
        bool more = true;
        try {
            batch.rows.reserve(BatchRows);
            Found found;
            RowBytes bytes;
            while (batch.rows.size() < BatchRows && (more = walk.next(found.key, bytes))) {
                if (batch.pages.empty() || batch.pages.back() != bytes.page)
                    batch.pages.push_back(bytes.page);
                found.page = bytes.page.get();
                found.start = bytes.start;
                found.end = bytes.end;
                batch.rows.push_back(found);
            }
        } catch (...) {
            batch.failure = std::current_exception();
            more = false;
        }
        batch.last = !more;
        return more;
    }

    // The next batch walked; only this cursor stops the queue, so there always is one, or the end
    // of a thread that failed.
    Batch take() { return nextBatch(m_ahead->batches, std::move(m_batch), m_ahead->failure); }

    // The thread stopped and joined.
    void stopReading()
    {
        if (!m_ahead)
            return;
        m_ahead->batches.stop();
        if (m_ahead->thread.joinable())
            m_ahead->thread.join();
        m_ahead.reset();
    }

    // Runs f; an error ends the read, as the last row does.
    template <class F> bool whileReading(F &&f)
    {
        try {
            return guarded(m_table->db->file.path(), f);
        } catch (...) {
            m_view.reset();
            stopReading();
            m_read.reset();
            throw;
        }
    }

    std::shared_ptr<const TableState> m_table;
    QList<int> m_wanted;
    std::optional<ReadScope> m_read; // until the last row or the first error
    TableWalk m_walk;                // by the thread while there is one
    std::unique_ptr<Ahead> m_ahead;  // the thread walking ahead, if one was started
    Batch m_batch;                   // the rows the thread walked, being taken
    size_t m_row = size_t(-1);       // the current one in m_batch
    size_t m_page = 0;               // its page in m_batch.pages
    RowBytes m_bytes;                // the current row
    std::optional<RowView> m_view;   // and its view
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
