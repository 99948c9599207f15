#include "db/rowsource.h"

namespace db {
namespace {

// Another source's rows, with values left out of them read one row at a time, by the row's key,
// when something first asks for them, and kept until the source moves.
class DeferredRows final : public RowSource
{
public:
    DeferredRows(std::unique_ptr<RowSource> rows, DeferredRead read)
        : m_read(std::move(read))
        , m_rows(std::move(rows))
    {}

    std::int64_t count() const override { return m_rows->count(); }
    bool onRow() const override { return m_rows->onRow(); }
    bool next() override
    {
        const bool on = m_rows->next();
        m_values.clear();
        return on;
    }
    RowKey key() const override { return m_rows->key(); }
    std::optional<QStringView> value(int index) const override { return m_rows->value(index); }
    std::optional<QByteArrayView> utf8(int index, QByteArray &buffer) const override
    {
        return m_rows->utf8(index, buffer);
    }

    std::optional<QStringView> deferredValue(int index) const override
    {
        if (m_values.size() <= index)
            m_values.resize(index + 1);
        std::optional<Value> &value = m_values[index];
        if (!value)
            value = m_read(m_rows->key(), index);
        return value->has_value() ? std::optional<QStringView>(**value) : std::nullopt;
    }

private:
    DeferredRead m_read; // declared first, so that the rows go before it
    std::unique_ptr<RowSource> m_rows;
    mutable QList<std::optional<Value>> m_values; // of the current row, once read
};

} // namespace

std::unique_ptr<RowSource> withDeferredValues(std::unique_ptr<RowSource> rows, DeferredRead read)
{
    return std::make_unique<DeferredRows>(std::move(rows), std::move(read));
}

} // namespace db
