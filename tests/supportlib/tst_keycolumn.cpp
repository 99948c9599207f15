// The column of row keys: every key read back as it was added, whether the keys stay in their
// blocks (growing close together) or the column has had to keep them whole; kept narrow while
// they allow; and a key that cannot be added leaves the column as it was.

#include "support/keycolumn.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

// Counts the 64-bit values the column keeps room for, and refuses room once a budget is spent.
struct Room
{
    static inline std::size_t wide = 0; // 64-bit values with room kept, all arrays together
    static inline long budget = -1;     // allocations left before one fails; -1: no limit
};

template <class T> class CountedArray
{
public:
    std::size_t size() const { return m_values.size(); }
    std::size_t capacity() const { return m_values.capacity(); }
    const T &operator[](std::size_t i) const { return m_values[i]; }
    const T &back() const { return m_values.back(); }
    bool empty() const { return m_values.empty(); }
    void push_back(T value)
    {
        if (m_values.size() == m_values.capacity())
            reserve(m_values.size() * 2 + 1);
        m_values.push_back(value);
    }
    void reserve(std::size_t count)
    {
        if (count <= m_values.capacity())
            return;
        if (Room::budget == 0)
            throw std::bad_alloc();
        if (Room::budget > 0)
            --Room::budget;
        const std::size_t before = m_values.capacity();
        m_values.reserve(count);
        if constexpr (sizeof(T) == 8)
            Room::wide += m_values.capacity() - before;
    }
    CountedArray() = default;
    CountedArray(CountedArray &&other) noexcept
        : m_values(std::move(other.m_values))
    {
        other.m_values = {};
    }
    CountedArray &operator=(CountedArray &&other) noexcept
    {
        if constexpr (sizeof(T) == 8)
            Room::wide -= m_values.capacity();
        m_values = std::move(other.m_values);
        other.m_values = {};
        return *this;
    }
    CountedArray(const CountedArray &) = delete;
    CountedArray &operator=(const CountedArray &) = delete;
    ~CountedArray()
    {
        if constexpr (sizeof(T) == 8)
            Room::wide -= m_values.capacity();
    }

private:
    std::vector<T> m_values;
};

using Counted = db::BasicKeyColumn<CountedArray>;

constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();

// Keys from first on, each step above the one before, n of them; then the keys of more.
std::vector<std::int64_t> run(std::int64_t first, std::int64_t step, int n, std::vector<std::int64_t> more = {})
{
    std::vector<std::int64_t> keys;
    keys.reserve(size_t(n) + more.size());
    for (int i = 0; i < n; ++i)
        keys.push_back(first + step * i);
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<std::int64_t>)

class TestKeyColumn : public QObject
{
    Q_OBJECT

private slots:
    void keysReadBack_data();
    void keysReadBack();
    void closeKeysStayNarrow();
    void aKeyRefusedLeavesTheColumnAsItWas();
};

void TestKeyColumn::keysReadBack_data()
{
    QTest::addColumn<std::vector<std::int64_t>>("keys");
    QTest::addColumn<bool>("narrow"); // every key fits its block
    QTest::newRow("none") << std::vector<std::int64_t>{} << true;
    QTest::newRow("one") << std::vector<std::int64_t>{-5} << true;
    QTest::newRow("rowids") << run(1, 1, 1000) << true;
    QTest::newRow("gaps of the largest distance") << run(0, 65'535 / 63, 640) << true;
    QTest::newRow("the largest distance") << run(100, 0, 63, {100 + 65'535}) << true;
    QTest::newRow("one above it") << run(100, 0, 63, {100 + 65'536}) << false;
    QTest::newRow("a far jump at a block's start") << run(0, 1, 64, {1'000'000'000'000, 1'000'000'000'001}) << true;
    QTest::newRow("a far jump inside a block") << run(0, 1, 100, {1'000'000'000'000, 5}) << false;
    QTest::newRow("a smaller key") << run(1000, 1, 10, {999}) << false;
    QTest::newRow("keys of any size") << std::vector<std::int64_t>{Max, Min, 0, -1, Max - 1, Min + 1} << false;
    QTest::newRow("below zero, growing") << run(-70'000, 7, 200) << true;
    QTest::newRow("the smallest, then the largest") << run(Min, 0, 1, {Max}) << false;
    QTest::newRow("wide from many blocks on") << run(0, 3, 5000, {0, 1, 2}) << false;
}

void TestKeyColumn::keysReadBack()
{
    QFETCH(std::vector<std::int64_t>, keys);
    QFETCH(bool, narrow);
    for (const bool reserved : {false, true}) {
        Room::wide = 0;
        {
            Counted column;
            if (reserved)
                column.reserve(keys.size() / 2);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                column.push_back(keys[i]);
                QCOMPARE(column.size(), i + 1);
                QCOMPARE(column[i], keys[i]);
            }
            for (std::size_t i = 0; i < keys.size(); ++i)
                QCOMPARE(column[i], keys[i]);
            // In the blocks, only each block's first key is kept whole.
            if (narrow)
                QVERIFY2(Room::wide <= keys.size() / 64 * 2 + 64, qPrintable(QString::number(Room::wide)));
            else
                QVERIFY(Room::wide >= keys.size());
        }
        QCOMPARE(Room::wide, std::size_t(0));
        db::KeyColumn plain; // the program's own: in std::vector
        for (const std::int64_t key : keys)
            plain.push_back(key);
        QCOMPARE(plain.size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            QCOMPARE(plain[i], keys[i]);
    }
}

void TestKeyColumn::closeKeysStayNarrow()
{
    Room::wide = 0;
    Counted column;
    for (std::int64_t key = 0; key < 100'000; ++key)
        column.push_back(key * 3);
    QVERIFY2(Room::wide < 100'000 / 10, qPrintable(QString::number(Room::wide)));
    column.push_back(0); // one smaller key: every key whole from now on
    QVERIFY(Room::wide >= 100'001);
    QCOMPARE(column[99'999], 99'999 * 3);
    QCOMPARE(column[100'000], 0);
}

void TestKeyColumn::aKeyRefusedLeavesTheColumnAsItWas()
{
    // Each key in turn meets a refusal at each of the allocations it makes; the column then holds
    // the keys before it, and takes that key once room is there again.
    const std::vector<std::int64_t> keys = run(0, 1, 200, {7, 8, 9, 1'000'000});
    for (long refusedAt = 0; refusedAt < 4; ++refusedAt) {
        Counted column;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Room::budget = refusedAt;
            try {
                column.push_back(keys[i]);
            } catch (const std::bad_alloc &) {
                QCOMPARE(column.size(), i);
                for (std::size_t j = 0; j < i; ++j)
                    QCOMPARE(column[j], keys[j]);
                Room::budget = -1;
                column.push_back(keys[i]);
            }
            Room::budget = -1;
            QCOMPARE(column.size(), i + 1);
            QCOMPARE(column[i], keys[i]);
        }
    }
}

QTEST_GUILESS_MAIN(TestKeyColumn)
#include "tst_keycolumn.moc"
