// The list view's geometry on its own: the arithmetic that places rows all one height, checked
// against what a row's place must be whatever the numbers.

#include "widgets/listgeometry.h"

#include <QTest>

#include <algorithm>

class TestListGeometry : public QObject
{
    Q_OBJECT
private slots:
    void pageTargetIsRowsInViewLessOne_data();
    void pageTargetIsRowsInViewLessOne();
    void rowsAndPointsAgree_data();
    void rowsAndPointsAgree();
};

void TestListGeometry::pageTargetIsRowsInViewLessOne_data()
{
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("rows");
    QTest::newRow("rows of 2 px") << 2 << 40;
    QTest::newRow("rows of 13 px") << 13 << 60;
    QTest::newRow("rows of 17 px, few") << 17 << 3;
}

// For a viewport at least one row high and rows of 2 px or more, a page moves by the rows in view
// less one (at least one), clamped to the rows, from every row, at every viewport height.
void TestListGeometry::pageTargetIsRowsInViewLessOne()
{
    QFETCH(int, rowHeight);
    QFETCH(int, rows);
    for (int height = rowHeight; height <= 30 * rowHeight; ++height) {
        const ListGeometry geometry{rowHeight, rows, 0, QSize(100, height)};
        const int step = std::max(1, height / rowHeight - 1);
        for (int row = 0; row < rows; ++row)
            for (const bool down : {false, true}) {
                const int expected = std::clamp(down ? row + step : row - step, 0, rows - 1);
                if (geometry.pageTarget(row, down) != expected)
                    QFAIL(qPrintable(QStringLiteral("height %1, row %2, %3: %4 instead of %5")
                                         .arg(height)
                                         .arg(row)
                                         .arg(down ? "down" : "up")
                                         .arg(geometry.pageTarget(row, down))
                                         .arg(expected)));
            }
    }
}

void TestListGeometry::rowsAndPointsAgree_data()
{
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("top");
    QTest::newRow("at the top") << 13 << 0;
    QTest::newRow("scrolled") << 7 << 500;
    QTest::newRow("one pixel rows, scrolled far") << 1 << 50'000'000;
}

// Every point of a row's rectangle finds that row, and nothing outside the viewport's width
// finds one.
void TestListGeometry::rowsAndPointsAgree()
{
    QFETCH(int, rowHeight);
    QFETCH(int, top);
    const int rows = top + 50;
    const ListGeometry geometry{rowHeight, rows, top, QSize(120, 10 * rowHeight + 3)};
    for (int row = top; row < top + 12; ++row) {
        const QRect rect = geometry.rowRect(row);
        QCOMPARE(rect.height(), rowHeight);
        QCOMPARE(rect.width(), 120);
        QCOMPARE(geometry.rowAt(rect.topLeft()), row);
        QCOMPARE(geometry.rowAt(rect.bottomRight()), row);
        QCOMPARE(geometry.rowAt(QPoint(120, rect.top())), -1);
        QCOMPARE(geometry.rowAt(QPoint(-1, rect.top())), -1);
    }
    QCOMPARE(geometry.rowAt(QPoint(0, -1)), top > 0 ? top - 1 : -1);
}

QTEST_GUILESS_MAIN(TestListGeometry)
#include "tst_listgeometry.moc"
