#include "db/rowsource.h"

namespace db {
namespace {

// Rows read already, handed over whole.
class GivenRows final : public RowSource
{
public:
    explicit GivenRows(QList<Row> rows)
        : m_rows(std::move(rows))
    {}

    std::int64_t count() const override { return m_rows.size(); }
    bool onRow() const override { return m_current < m_rows.size(); }
    bool next() override
    {
        ++m_current;
        return onRow();
    }
    RowKey key() const override { return m_rows.at(m_current).key; }

    std::optional<QStringView> value(int index) const override
    {
        const QList<Value> &values = m_rows.at(m_current).values;
        if (index >= values.size() || !values.at(index))
            return std::nullopt;
        return QStringView(*values.at(index));
    }

private:
    QList<Row> m_rows;
    qsizetype m_current = 0;
};

} // namespace

std::unique_ptr<RowSource> givenRows(QList<Row> rows)
{
    return std::make_unique<GivenRows>(std::move(rows));
}

} // namespace db
