#include "db/rowsource.h"

#include <QString>

#include <vector>

namespace db {
namespace {

// A forward-only cursor: the current row alone, each value decoded only when asked for (as text,
// or as UTF-8 for a caller that writes it on), into buffers that keep their memory from row to
// row. The store's read stays open until the last row or until the source goes.
class StreamRows final : public RowSource
{
public:
    explicit StreamRows(std::unique_ptr<RowCursor> cursor)
        : m_cursor(std::move(cursor))
        , m_values(size_t(m_cursor->columnCount()))
    {}

    // The number is known only at the end.
    std::int64_t count() const override { return -1; }
    bool onRow() const override { return m_onRow; }

    // A read error is thrown, the row it stopped at then being no row at all.
    bool next() override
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

    RowKey key() const override { return m_onRow ? m_key : 0; }

    std::optional<QStringView> value(int index) const override
    {
        if (!m_onRow)
            return std::nullopt;
        Value &value = m_values[size_t(index)];
        if (!value.text) {
            value.texts.resize(0);
            value.present = m_cursor->appendValue(index, value.texts);
            value.text = true;
        }
        return value.present ? std::optional<QStringView>(value.texts) : std::nullopt;
    }

    std::optional<QByteArrayView> utf8(int index, QByteArray & /*buffer*/) const override
    {
        if (!m_onRow)
            return std::nullopt;
        Value &value = m_values[size_t(index)];
        if (!value.utf8) {
            value.bytes.resize(0);
            value.present = m_cursor->appendValueUtf8(index, value.bytes);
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
    std::unique_ptr<RowCursor> m_cursor;
    mutable std::vector<Value> m_values;
    RowKey m_key = 0;
    bool m_onRow = false;
};

} // namespace

std::unique_ptr<RowSource> streamRows(std::unique_ptr<RowCursor> cursor)
{
    auto rows = std::make_unique<StreamRows>(std::move(cursor));
    rows->next();
    return rows;
}

} // namespace db
