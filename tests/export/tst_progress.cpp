// The export's progress line: counts written as Russian text writes them.

#include "progress.h"

#include <QTest>

#include <limits>

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void groupedDigits_data();
    void groupedDigits();
};

void TestProgress::groupedDigits_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("text");
    const QString nbsp(QChar(0x00A0));
    QTest::newRow("none") << qint64(0) << "0";
    QTest::newRow("four digits stay whole") << qint64(4096) << "4096";
    QTest::newRow("five") << qint64(10'000) << "10" + nbsp + "000";
    QTest::newRow("six") << qint64(258'048) << "258" + nbsp + "048";
    QTest::newRow("seven") << qint64(1'000'000) << "1" + nbsp + "000" + nbsp + "000";
    QTest::newRow("the largest") << std::numeric_limits<qint64>::max()
                                 << QStringList{"9", "223", "372", "036", "854", "775", "807"}.join(nbsp);
    QTest::newRow("below zero") << qint64(-12'345) << "-12" + nbsp + "345";
}

void TestProgress::groupedDigits()
{
    QFETCH(qint64, number);
    QFETCH(QString, text);
    QCOMPARE(exporting::groupedDigits(number), text);
}

QTEST_APPLESS_MAIN(TestProgress)

#include "tst_progress.moc"
