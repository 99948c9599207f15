// A dataset over each kind of row source, where a row cannot be read: the rows before it are
// there, and where the dataset stands after the failure depends on the source.

#include "db/dataset.h"

#include <QTest>

namespace {

// Rows "a", "b", ... with keys 10, 11, ...; moving onto the row at failAt throws.
class FailingCursor : public db::RowCursor
{
public:
    FailingCursor(int rows, int failAt)
        : m_rows(rows)
        , m_failAt(failAt)
    {}
    bool advance() override
    {
        if (++m_at == m_failAt)
            throw EStoreError(StoreFault::Damaged, QStringLiteral("/glos"), QStringLiteral("строка"),
                              QStringLiteral("не прочитана"));
        return m_at < m_rows;
    }
    db::RowKey key() const override { return 10 + m_at; }
    int columnCount() const override { return 1; }
    bool appendValue(int /*column*/, QString &text) override
    {
        text += QChar(u'a' + m_at);
        return true;
    }

private:
    int m_rows;
    int m_failAt;
    int m_at = -1;
};

class CursorDataSet : public TDataSet
{
public:
    CursorDataSet(int rows, int failAt, bool forwardOnly)
        : m_rows(rows)
        , m_failAt(failAt)
        , m_forwardOnly(forwardOnly)
    {
        setObjectName(QStringLiteral("rows"));
        bindField(&m_field, 0);
    }
    TField &field() { return m_field; }

protected:
    Rows openRows() override
    {
        Rows rows;
        rows.cursor = std::make_unique<FailingCursor>(m_rows, m_failAt);
        rows.forwardOnly = m_forwardOnly;
        return rows;
    }

private:
    int m_rows;
    int m_failAt;
    bool m_forwardOnly;
    TField m_field{this, QStringLiteral("value"), TFieldType::Unknown};
};

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT
private slots:
    void aRowThatCannotBeRead_data();
    void aRowThatCannotBeRead();
};

void TestDataSet::aRowThatCannotBeRead_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<qint64>("count");    // RecordCount() once open
    QTest::addColumn<bool>("staysOnRow"); // on the last row read, after the failure
    QTest::newRow("read whole, first row") << false << 0 << qint64(0) << false;
    QTest::newRow("read whole, third row") << false << 2 << qint64(3) << true;
    QTest::newRow("read whole, none") << false << -1 << qint64(4) << false;
    QTest::newRow("read as it moves, first row") << true << 0 << qint64(-1) << false;
    QTest::newRow("read as it moves, third row") << true << 2 << qint64(-1) << false;
    QTest::newRow("read as it moves, none") << true << -1 << qint64(-1) << false;
}

void TestDataSet::aRowThatCannotBeRead()
{
    QFETCH(bool, forwardOnly);
    QFETCH(int, failAt);
    QFETCH(qint64, count);
    QFETCH(bool, staysOnRow);
    CursorDataSet rows(4, failAt, forwardOnly);
    if (failAt == 0) {
        // Nothing read: the dataset does not open.
        QVERIFY_THROWS_EXCEPTION(EStoreError, rows.Open());
        QVERIFY(!rows.Active());
        QVERIFY(rows.Eof());
        return;
    }
    rows.Open();
    QCOMPARE(rows.RecordCount(), count);
    const int readable = failAt < 0 ? 4 : failAt;
    for (int r = 0; r < readable; ++r) {
        QVERIFY(rows.HasRecord());
        QCOMPARE(rows.field().AsString(), QString(QChar(u'a' + r)));
        QCOMPARE(rows.field().AsUtf8View(), QByteArray(1, char('a' + r)));
        QCOMPARE(rows.Bookmark(), 10 + r);
        if (r + 1 < readable || failAt < 0)
            rows.Next();
    }
    if (failAt < 0) {
        QVERIFY(rows.Eof());
        QVERIFY(!rows.HasRecord());
        QCOMPARE(rows.Bookmark(), 0);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(EStoreError, rows.Next());
    QCOMPARE(rows.HasRecord(), staysOnRow);
    QCOMPARE(rows.Eof(), !staysOnRow);
    QCOMPARE(rows.Bookmark(), staysOnRow ? 10 + failAt - 1 : 0);
    QCOMPARE(rows.field().AsString(), staysOnRow ? QString(QChar(u'a' + failAt - 1)) : QString());
    QCOMPARE(rows.field().IsNull(), !staysOnRow);
    // Rows read whole fail again on the same row; rows read as they move are at their end.
    if (staysOnRow)
        QVERIFY_THROWS_EXCEPTION(EStoreError, rows.Next());
    else
        rows.Next();
    QCOMPARE(rows.HasRecord(), staysOnRow);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
