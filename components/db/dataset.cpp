#include "db/dataset.h"

#include "support/keycolumn.h"
#include "support/valueends.h"
#include "support/errors.h"

#include <exception>
#include <limits>
#include <new>
#include <vector>

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType)
    : QObject(dataSet)
    , m_dataSet(dataSet)
    , m_fieldName(fieldName)
    , m_dataType(dataType)
{
    dataSet->addField(this);
}

QString TField::AsString() const
{
    return AsStringView().toString();
}

QStringView TField::AsStringView() const
{
    return m_dataSet->valueOf(*this).value_or(QStringView());
}

bool TField::IsNull() const
{
    return !m_dataSet->utf8Of(*this).has_value();
}

QByteArrayView TField::AsUtf8View() const
{
    return m_dataSet->utf8Of(*this).value_or(QByteArrayView());
}

bool TField::accepts(db::ColumnKind kind) const
{
    switch (m_dataType) {
    case TFieldType::WideString: return kind == db::ColumnKind::Text || kind == db::ColumnKind::AnyText;
    case TFieldType::Memo: return kind == db::ColumnKind::Memo || kind == db::ColumnKind::AnyText;
    case TFieldType::Unknown: return true;
    }
    return false;
}

QString TField::typeName(TFieldType type)
{
    switch (type) {
    case TFieldType::WideString: return QStringLiteral("WideString");
    case TFieldType::Memo: return QStringLiteral("Memo");
    case TFieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

// Every row of a cursor, read to its end in one pass: the row count is the rows there are. The
// rows lie in chunks of a fixed number, each chunk's values in one UTF-16 buffer; a chunk is let
// go once the dataset has moved past it, since nothing moves a dataset back.
class TDataSet::ReadRows
{
public:
    // Reads every row. A failure on the first row is thrown; a later one is kept and raised when
    // the dataset moves onto the row that could not be read, so the rows before it can be used.
    explicit ReadRows(db::RowCursor &cursor)
        : m_columns(cursor.columnCount())
    {
        try {
            while (cursor.advance())
                readRow(cursor);
        } catch (...) {
            if (m_count == 0)
                throw;
            m_failure = std::current_exception();
        }
    }

    // The rows read, and the one that failed, if one did.
    qsizetype count() const { return m_count + (m_failure ? 1 : 0); }
    bool readable(qsizetype row) const { return row < m_count; }
    void raiseFailure() const { std::rethrow_exception(m_failure); }

    db::RowKey key(qsizetype row) const
    {
        const Chunk &chunk = chunkOf(row);
        const auto at = size_t(row % ChunkRows);
        return chunk.keys[at];
    }

    std::optional<QStringView> value(qsizetype row, int column) const
    {
        const Chunk &chunk = chunkOf(row);
        const size_t at = size_t(row % ChunkRows) * size_t(m_columns) + size_t(column);
        if (chunk.ends.isNull(at))
            return std::nullopt;
        const std::uint32_t start = chunk.ends.start(at);
        return QStringView(chunk.text).mid(start, chunk.ends.end(at) - start);
    }

    // The rows before row are not needed again; past the last row, none is.
    void releaseBefore(qsizetype row)
    {
        const qsizetype end = row >= m_count ? qsizetype(m_chunks.size()) : row / ChunkRows;
        for (qsizetype c = m_released; c < end; ++c)
            m_chunks[size_t(c)] = Chunk();
        m_released = std::max(m_released, end);
    }

private:
    static constexpr qsizetype ChunkRows = 1 << 16;
    struct Chunk
    {
        db::KeyColumn keys;
        ValueEnds<std::uint32_t> ends; // where each value ends in text
        QString text;
    };

    const Chunk &chunkOf(qsizetype row) const { return m_chunks[size_t(row / ChunkRows)]; }

    void readRow(db::RowCursor &cursor)
    {
        if (m_count % ChunkRows == 0) {
            m_chunks.emplace_back();
            m_chunks.back().keys.reserve(ChunkRows);
            m_chunks.back().ends.reserve(size_t(ChunkRows) * size_t(m_columns));
        }
        Chunk &chunk = m_chunks.back();
        const qsizetype textBefore = chunk.text.size();
        const size_t endsBefore = chunk.ends.size();
        try {
            for (int c = 0; c < m_columns; ++c) {
                const bool present = cursor.appendValue(c, chunk.text);
                if (chunk.text.size() > qsizetype(ValueEnds<std::uint32_t>::MaxEnd))
                    throw std::bad_alloc();
                if (present)
                    chunk.ends.push(std::uint32_t(chunk.text.size()));
                else
                    chunk.ends.pushNull();
            }
            chunk.keys.push_back(cursor.key()); // whole or not at all
        } catch (...) {
            chunk.text.truncate(textBefore);
            chunk.ends.resize(endsBefore);
            throw;
        }
        ++m_count;
    }

    int m_columns;
    std::vector<Chunk> m_chunks;
    qsizetype m_count = 0;
    qsizetype m_released = 0;
    std::exception_ptr m_failure;
};

void TDataSet::ReadRowsDeleter::operator()(ReadRows *rows) const
{
    delete rows;
}

// A forward-only cursor: the current row alone, each value decoded only when asked for (as text,
// or as UTF-8 for a caller that writes it on), into buffers that keep their memory from row to row.
class TDataSet::StreamRows
{
public:
    explicit StreamRows(std::unique_ptr<db::RowCursor> cursor)
        : m_cursor(std::move(cursor))
        , m_values(size_t(m_cursor->columnCount()))
    {}

    // Moves onto the next row; false after the last. A read error is thrown, the row it stopped
    // at then being no row at all.
    bool next()
    {
        m_onRow = false;
        if (!m_cursor->advance())
            return false;
        for (Value &value : m_values)
            value.text = value.utf8 = false;
        m_key = m_cursor->key();
        m_onRow = true;
        return true;
    }

    db::RowKey key() const { return m_onRow ? m_key : 0; }
    std::optional<QStringView> value(int column) const
    {
        if (!m_onRow)
            return std::nullopt;
        Value &value = m_values[size_t(column)];
        if (!value.text) {
            value.texts.resize(0);
            value.present = m_cursor->appendValue(column, value.texts);
            value.text = true;
        }
        return value.present ? std::optional<QStringView>(value.texts) : std::nullopt;
    }
    std::optional<QByteArrayView> utf8(int column) const
    {
        if (!m_onRow)
            return std::nullopt;
        Value &value = m_values[size_t(column)];
        if (!value.utf8) {
            value.bytes.resize(0);
            value.present = m_cursor->appendValueUtf8(column, value.bytes);
            value.utf8 = true;
        }
        return value.present ? std::optional<QByteArrayView>(value.bytes) : std::nullopt;
    }

private:
    struct Value
    {
        QString texts;
        QByteArray bytes;
        bool text = false; // texts holds the current row's value
        bool utf8 = false; // bytes does
        bool present = false;
    };
    std::unique_ptr<db::RowCursor> m_cursor;
    mutable std::vector<Value> m_values;
    db::RowKey m_key = 0;
    bool m_onRow = false;
};

void TDataSet::StreamRowsDeleter::operator()(StreamRows *rows) const
{
    delete rows;
}

TDataSet::~TDataSet() = default;

EDatabaseError TDataSet::error(const QString &text) const
{
    return EDatabaseError(QStringLiteral("%1: %2").arg(objectName(), text));
}

TField *TDataSet::FindField(const QString &name) const
{
    const int i = db::indexOfName(m_fields, name, [](const TField *field) { return field->FieldName(); });
    return i < 0 ? nullptr : m_fields.at(i);
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return field;
    throw error(QStringLiteral("Field '%1' not found").arg(name));
}

void TDataSet::clearFields()
{
    const QList<TField *> fields = std::exchange(m_fields, {});
    qDeleteAll(fields);
}

void TDataSet::Open()
{
    if (Active())
        return;
    Rows rows = openRows();
    if (rows.cursor && rows.forwardOnly) {
        // Read as the dataset moves: the store's read stays open until the last row or Close().
        std::unique_ptr<StreamRows, StreamRowsDeleter> stream(new StreamRows(std::move(rows.cursor)));
        m_hasRow = stream->next();
        m_eof = !m_hasRow;
        m_stream = std::move(stream);
        m_current = 0;
        m_state = TDataSetState::dsBrowse;
        emit stateChanged();
        emit recordChanged();
        return;
    }
    // A cursor is read to its end and closed at once: no read of the store stays open.
    std::unique_ptr<ReadRows, ReadRowsDeleter> read(rows.cursor ? new ReadRows(*rows.cursor) : nullptr);
    rows.cursor.reset();
    m_read = std::move(read);
    m_rows = std::move(rows.rows);
    m_deferred = std::move(rows.deferred);
    m_state = TDataSetState::dsBrowse;
    moveTo(0);
    emit stateChanged();
    emit recordChanged();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    m_read.reset();
    m_stream.reset();
    m_rows.clear();
    m_deferred = nullptr;
    m_deferredValues.clear();
    m_current = 0;
    m_hasRow = false;
    m_eof = true;
    closeRows();
    setState(TDataSetState::dsInactive);
    emit recordChanged();
}

void TDataSet::moveTo(qsizetype row)
{
    if (m_read && row < m_read->count() && !m_read->readable(row))
        m_read->raiseFailure(); // the current row stays where it was
    m_current = row;
    m_hasRow = row < RecordCount();
    m_eof = !m_hasRow;
    m_deferredValues.clear();
    if (m_read)
        m_read->releaseBefore(row);
}

void TDataSet::Next()
{
    if (!Active() || m_eof)
        return;
    Cancel();
    if (m_stream) {
        m_hasRow = false;
        m_eof = true;
        m_hasRow = m_stream->next();
        m_eof = !m_hasRow;
        ++m_current;
        emit recordChanged();
        return;
    }
    moveTo(m_current + 1);
    emit recordChanged();
}

std::int64_t TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    if (m_stream)
        return -1;
    return m_read ? m_read->count() : m_rows.size();
}

db::RowKey TDataSet::Bookmark() const
{
    if (!m_hasRow)
        return 0;
    if (m_stream)
        return m_stream->key();
    return m_read ? m_read->key(m_current) : m_rows.at(m_current).key;
}

std::optional<QStringView> TDataSet::valueOf(const TField &field) const
{
    if (!m_hasRow || field.m_valueIndex < 0)
        return std::nullopt;
    if (field.m_deferred) {
        if (!m_deferred)
            return std::nullopt;
        if (m_deferredValues.size() <= field.m_valueIndex)
            m_deferredValues.resize(field.m_valueIndex + 1);
        std::optional<db::Value> &value = m_deferredValues[field.m_valueIndex];
        if (!value)
            value = m_deferred(Bookmark(), field.m_valueIndex);
        return value->has_value() ? std::optional<QStringView>(**value) : std::nullopt;
    }
    if (m_stream)
        return m_stream->value(field.m_valueIndex);
    if (m_read)
        return m_read->value(m_current, field.m_valueIndex);
    const QList<db::Value> &values = m_rows.at(m_current).values;
    if (field.m_valueIndex >= values.size() || !values.at(field.m_valueIndex))
        return std::nullopt;
    return QStringView(*values.at(field.m_valueIndex));
}

std::optional<QByteArrayView> TDataSet::utf8Of(const TField &field) const
{
    if (m_stream && m_hasRow && field.m_valueIndex >= 0 && !field.m_deferred)
        return m_stream->utf8(field.m_valueIndex);
    const std::optional<QStringView> text = valueOf(field);
    if (!text)
        return std::nullopt;
    m_utf8 = text->toUtf8();
    return QByteArrayView(m_utf8);
}

void TDataSet::Edit()
{
    if (m_state == TDataSetState::dsBrowse && m_hasRow)
        setState(TDataSetState::dsEdit);
}

void TDataSet::Cancel()
{
    if (m_state == TDataSetState::dsEdit)
        setState(TDataSetState::dsBrowse);
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}
