// A table's rows read on a thread of their own, ahead of the caller. The reading thread is this
// cursor's: started by it, stopped by it (the queue stopped, the statement interrupted) and joined
// before the connection closes; it touches only the connection, the statement and the queue, and
// never calls back into the program. Where the system starts no thread, the caller reads each
// batch itself when it needs it.

#include "db/sqlite/cursor.h"

#include "db/sqlite/check.h"
#include "db/sqlite/connection.h"
#include "db/storemessages.h"
#include "support/batchqueue.h"
#include "support/threads.h"
#include "support/valueends.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace db::sqlite {

namespace {

// UTF-8 straight into the end of text, with no string in between; a leading BOM is kept as the
// character it is, as QString::fromUtf8 keeps it.
void appendUtf8(QString &text, const char *bytes, int size)
{
    const qsizetype at = text.size();
    text.resize(at + size); // never more UTF-16 units than UTF-8 bytes
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar *end = decoder.appendToBuffer(text.data() + at, QByteArrayView(bytes, size));
    text.truncate(end - text.constData());
}

// Reads a table's rows on a thread of its own, ahead of the caller: there SQLite steps and each
// row's bytes are copied into batches, while the caller decodes the rows before. From the first
// step until that thread ends, the connection is used by it alone (the caller only interrupts it);
// the caller checks the file and closes the connection once the last row is taken, as a read on
// one thread does. At most a few batches wait, so the bytes read ahead stay small.
class Cursor final : public RowCursor
{
public:
    Cursor(const QString &path, const QString &select, bool numbered, std::shared_ptr<SqliteCheck> check)
        : m_path(path)
        , m_check(std::move(check))
        , m_numbered(numbered)
    {
        std::unique_ptr<Connection> db;
        Statement rows;
        try {
            db = std::make_unique<Connection>(path);
            // The rows come from one read transaction, which ends with the last row.
            db->exec("BEGIN");
            rows = db->prepare(select);
            m_columns = sqlite3_column_count(rows.get()) - 1;
        } catch (const EStoreError &error) {
            throw failed(db && !db->unchanged(), error);
        }
        m_ahead = std::make_unique<Ahead>();
        m_ahead->db = std::move(db);
        m_ahead->rows = std::move(rows);
        m_ahead->thread = startThread(
            [ahead = m_ahead.get(), numbered, columns = m_columns] { readAhead(*ahead, numbered, columns); });
    }

    ~Cursor() override { stop(); }

    bool advance() override
    {
        while (m_batch.keys.empty() || m_row + 1 >= m_batch.keys.size()) {
            if (m_batch.last)
                return finishRead();
            m_batch = take();
            m_row = size_t(-1);
            if (!m_batch.keys.empty())
                break;
        }
        ++m_row;
        return true;
    }

    RowKey key() const override { return m_batch.keys[m_row]; }
    int columnCount() const override { return m_columns; }

    bool appendValue(int column, QString &text) override
    {
        const std::optional<QByteArrayView> bytes = bytesOf(column);
        if (!bytes)
            return false;
        appendUtf8(text, bytes->data(), int(bytes->size()));
        return true;
    }

    bool appendValueUtf8(int column, QByteArray &bytes) override
    {
        const std::optional<QByteArrayView> value = bytesOf(column);
        if (!value)
            return false;
        // Bytes that are not UTF-8 go the way of appendValue, which replaces what it cannot decode.
        if (value->isValidUtf8()) {
            bytes.append(*value);
        } else {
            QString text;
            appendUtf8(text, value->data(), int(value->size()));
            bytes += text.toUtf8();
        }
        return true;
    }

private:
    // The bytes of one of the current row's values as SQLite gave them; std::nullopt for NULL.
    std::optional<QByteArrayView> bytesOf(int column) const
    {
        const size_t at = m_row * size_t(m_columns) + size_t(column);
        if (m_batch.ends.isNull(at))
            return std::nullopt;
        const std::uint64_t start = m_batch.ends.start(at);
        return QByteArrayView(m_batch.bytes.data() + start, qsizetype(m_batch.ends.end(at) - start));
    }

    static constexpr size_t BatchRows = 4096;
    static constexpr size_t BatchesAhead = 8;
    static constexpr size_t SpareBatches = 2;

    struct Batch
    {
        std::vector<RowKey> keys;
        ValueEnds<std::uint64_t> ends; // where each value's bytes end
        std::vector<char> bytes;
        bool last = false;          // no batch follows
        std::exception_ptr failure; // with last: the step after this batch's rows failed
    };

    struct Ahead
    {
        std::unique_ptr<Connection> db;
        Statement rows;
        // The batches read, and those the caller is done with, kept with their memory for the
        // thread to fill again.
        BatchQueue<Batch> batches{BatchesAhead, SpareBatches};
        std::int64_t read = 0;      // the rows read so far, by whichever thread reads them
        std::exception_ptr failure; // what ended the thread where no batch could carry it
        std::jthread thread;        // none where the system would not start one
    };

    // Nothing leaves the thread: a failure no batch can carry (no memory to queue one) is kept
    // and the queue closed, which the caller takes as the read's end with that failure.
    static void readAhead(Ahead &ahead, bool numbered, int columns)
    {
        try {
            for (Batch batch;; batch = ahead.batches.spare()) {
                const bool more = readBatch(ahead, batch, numbered, columns);
                if (!ahead.batches.push(std::move(batch)) || !more)
                    return;
            }
        } catch (...) {
            ahead.failure = std::current_exception();
            ahead.batches.close();
        }
    }

    // Reads the next rows into batch; false after the last (or the step that failed).
    static bool readBatch(Ahead &ahead, Batch &batch, bool numbered, int columns)
    {
        bool more = true;
        batch.keys.reserve(BatchRows);
        batch.ends.reserve(BatchRows * size_t(columns));
        try {
            sqlite3_stmt *stmt = ahead.rows.get();
            while (batch.keys.size() < BatchRows && (more = ahead.db->step(stmt))) {
                batch.keys.push_back(numbered ? ahead.read : sqlite3_column_int64(stmt, 0));
                ++ahead.read;
                for (int c = 1; c <= columns; ++c) {
                    // The value itself, read as sqlite3_column_text and _bytes read it but without
                    // their bookkeeping for each call: this thread alone uses the connection, which
                    // has no mutex to hold. No text for a NULL, and for a value whose conversion to
                    // text ran out of memory.
                    sqlite3_value *value = sqlite3_column_value(stmt, c);
                    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
                    if (!bytes) {
                        if (sqlite3_column_type(stmt, c) != SQLITE_NULL)
                            throw ahead.db->failure(SQLITE_NOMEM);
                        batch.ends.pushNull();
                        continue;
                    }
                    batch.bytes.insert(batch.bytes.end(), bytes, bytes + sqlite3_value_bytes(value));
                    batch.ends.push(std::uint64_t(batch.bytes.size()));
                }
            }
        } catch (...) {
            batch.failure = std::current_exception();
            more = false;
            // A row the failure cut short is not handed over: only whole rows, with every
            // value's end, come before the failure.
            const std::size_t whole =
                columns > 0 ? std::min(batch.keys.size(), batch.ends.size() / std::size_t(columns)) : batch.keys.size();
            batch.keys.resize(whole);
            batch.ends.resize(whole * std::size_t(columns));
        }
        batch.last = !more;
        return more;
    }

    // The next batch read; only this cursor stops the queue, so there always is one, or the end
    // of a thread that failed.
    Batch take()
    {
        m_batch.keys.clear();
        m_batch.ends.clear();
        m_batch.bytes.clear();
        if (!m_ahead->thread.joinable()) {
            Batch batch = std::move(m_batch);
            readBatch(*m_ahead, batch, m_numbered, m_columns);
            return batch;
        }
        m_ahead->batches.giveBack(std::move(m_batch));
        std::optional<Batch> batch = m_ahead->batches.take();
        if (batch)
            return std::move(*batch);
        Batch end;
        end.last = true;
        end.failure = m_ahead->failure;
        return end;
    }

    // Ends the read: the thread, the statement, its transaction and the connection with its page
    // cache go, so that nothing stays held between reads, whether the read ended well or not.
    void stop()
    {
        if (!m_ahead)
            return;
        m_ahead->batches.stop();
        m_ahead->db->interrupt();
        if (m_ahead->thread.joinable())
            m_ahead->thread.join();
        m_ahead.reset();
    }

    // After the last row: the read's end, or its failure.
    bool finishRead()
    {
        if (!m_ahead)
            return false;
        const bool torn = !m_ahead->db->unchanged();
        stop();
        if (m_batch.failure) {
            try {
                std::rethrow_exception(m_batch.failure);
            } catch (const EStoreError &error) {
                throw failed(torn, error);
            }
        }
        if (torn)
            throw changedMeanwhile();
        return false;
    }

    EStoreError changedMeanwhile() const
    {
        return messages::unreadable(m_path, QStringLiteral("другая программа изменила его во время чтения"),
                                    StoreDoubt::Incomplete);
    }

    EStoreError failed(bool torn, const EStoreError &error)
    {
        // The reading's own error is reported; the check beside it would only repeat it.
        if (m_check)
            m_check->dismiss();
        return torn ? changedMeanwhile() : error;
    }

    QString m_path;
    std::shared_ptr<SqliteCheck> m_check;
    bool m_numbered;
    int m_columns = 0;
    std::unique_ptr<Ahead> m_ahead;
    Batch m_batch;
    size_t m_row = 0;
};

} // namespace

std::unique_ptr<RowCursor> openCursor(const QString &path, const QString &select, bool numbered,
                                      std::shared_ptr<SqliteCheck> check)
{
    return std::make_unique<Cursor>(path, select, numbered, std::move(check));
}

} // namespace db::sqlite
