#include "db/rowsource.h"

#include "support/keycolumn.h"
#include "support/valueends.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace db {
namespace {

// Every row of a cursor, read to its end in one pass: the row count is the rows there are. The
// rows lie in chunks of a fixed number, each chunk's values in one UTF-16 buffer; a chunk is let
// go once the source has moved past it, since nothing moves a source back.
class ReadRows final : public RowSource
{
public:
    // Reads every row. A failure on the first row is thrown; a later one is kept and raised when
    // the source moves onto the row that could not be read, so the rows before it can be used.
    explicit ReadRows(RowCursor &cursor)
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
    std::int64_t count() const override { return m_count + (m_failure ? 1 : 0); }
    bool onRow() const override { return m_current < count(); }

    bool next() override
    {
        const qsizetype row = m_current + 1;
        if (row < count() && !readable(row))
            std::rethrow_exception(m_failure); // the current row stays where it was
        m_current = row;
        releaseBefore(row);
        return onRow();
    }

    RowKey key() const override
    {
        const Chunk &chunk = chunkOf(m_current);
        const auto at = size_t(m_current % ChunkRows);
        return chunk.keys[at];
    }

    std::optional<QStringView> value(int index) const override
    {
        const Chunk &chunk = chunkOf(m_current);
        const size_t at = size_t(m_current % ChunkRows) * size_t(m_columns) + size_t(index);
        if (chunk.ends.isNull(at))
            return std::nullopt;
        const std::uint32_t start = chunk.ends.start(at);
        return QStringView(chunk.text).mid(start, chunk.ends.end(at) - start);
    }

private:
    static constexpr qsizetype ChunkRows = 1 << 16;
    struct Chunk
    {
        KeyColumn keys;
        ValueEnds<std::uint32_t> ends; // where each value ends in text
        QString text;
    };

    bool readable(qsizetype row) const { return row < m_count; }
    const Chunk &chunkOf(qsizetype row) const { return m_chunks[size_t(row / ChunkRows)]; }

    // The rows before row are not needed again; past the last row, none is.
    void releaseBefore(qsizetype row)
    {
        const qsizetype end = row >= m_count ? qsizetype(m_chunks.size()) : row / ChunkRows;
        for (qsizetype c = m_released; c < end; ++c)
            m_chunks[size_t(c)] = Chunk();
        m_released = std::max(m_released, end);
    }

    void readRow(RowCursor &cursor)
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
    qsizetype m_current = 0;
    std::exception_ptr m_failure;
};

} // namespace

std::unique_ptr<RowSource> readRows(RowCursor &cursor)
{
    return std::make_unique<ReadRows>(cursor);
}

} // namespace db
