// Jet 3 text in every code page the driver has a table for, read as Windows reads it: each
// byte, each sequence of two and all of them in a row, against what Windows' own conversion
// gives, kept in tests/jet/codepages. On Windows (and so under Wine) the kept tables are first
// checked against MultiByteToWideChar itself; a table that differs is written beside the test.
//
// A table file: "#" lines are comments; the line "--" gives the single bytes 00 to FF, then a
// line per first byte of a two-byte sequence (its hex) gives the second bytes 00 to FF. A
// line's words cover the bytes in order: "XXXX" is the UTF-16 unit read, "XXXX+n" that unit
// and the n units after it for the n bytes after it, "-" a byte or sequence Windows leaves
// undefined, "L" (single bytes only) the first byte of a sequence of two; "-*n" and "L*n"
// stand for n of them.

#include "db/jet/jetcodepage.h"
#include "db/jet/jetformat.h"

#include <QFile>
#include <QTest>

#include <array>
#include <map>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using db::jet::CodePageDecoder;

namespace {

constexpr int Undefined = -1;
constexpr int FirstOfTwo = -2;

using Row = std::array<int, 256>;

// What Windows reads: the single bytes, and the sequences of each first byte.
struct Table
{
    Row single{};
    std::map<int, Row> pairs;
};

QString tableFile(int codePage)
{
    return QStringLiteral(VEDARY_SOURCE_DIR "/tests/jet/codepages/cp%1.txt").arg(codePage);
}

bool parseRow(const QStringList &words, Row &row)
{
    int at = 0;
    for (const QString &word : words) {
        const qsizetype plus = word.indexOf(QLatin1Char('+'));
        const qsizetype times = word.indexOf(QLatin1Char('*'));
        bool ok = true;
        int count = 1;
        int value = 0;
        const QString head = word.left(plus >= 0 ? plus : times);
        if (plus >= 0)
            count = word.mid(plus + 1).toInt(&ok) + 1;
        else if (times >= 0)
            count = word.mid(times + 1).toInt(&ok);
        if (!ok || count < 1 || at + count > 256)
            return false;
        if (head == QLatin1String("-"))
            value = Undefined;
        else if (head == QLatin1String("L"))
            value = FirstOfTwo;
        else if ((value = head.toInt(&ok, 16)), !ok || head.size() != 4 || times >= 0)
            return false;
        for (int i = 0; i < count; ++i)
            row[std::size_t(at++)] = value < 0 ? value : value + i;
    }
    return at == 256;
}

// The table's lines, comments left out.
QStringList tableLines(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromLatin1(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#')))
            lines.append(line);
    return lines;
}

std::optional<Table> parseTable(const QStringList &lines)
{
    Table table;
    bool single = false;
    for (const QString &line : lines) {
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString first = words.takeFirst();
        bool ok = true;
        if (first == QLatin1String("--")) {
            single = parseRow(words, table.single);
        } else {
            const int lead = first.toInt(&ok, 16);
            if (!ok || !parseRow(words, table.pairs[lead]))
                return std::nullopt;
        }
    }
    if (!single)
        return std::nullopt;
    for (int b = 0; b < 256; ++b)
        if ((table.single[std::size_t(b)] == FirstOfTwo) != table.pairs.contains(b))
            return std::nullopt;
    return table;
}

QString decoded(const CodePageDecoder &decoder, const QByteArray &bytes)
{
    QString text;
    decoder.append(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), text);
    return text;
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

#ifdef Q_OS_WIN
// The words of a row, as a table file gives them.
QString rowText(const Row &row)
{
    QStringList words;
    for (int at = 0; at < 256;) {
        int end = at + 1;
        const int value = row[std::size_t(at)];
        if (value < 0) {
            while (end < 256 && row[std::size_t(end)] == value)
                ++end;
            const QString mark = value == Undefined ? QStringLiteral("-") : QStringLiteral("L");
            words.append(end - at == 1 ? mark : QStringLiteral("%1*%2").arg(mark).arg(end - at));
        } else {
            while (end < 256 && row[std::size_t(end)] == value + (end - at))
                ++end;
            const QString unit = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
            words.append(end - at == 1 ? unit : QStringLiteral("%1+%2").arg(unit).arg(end - at - 1));
        }
        at = end;
    }
    return words.join(QLatin1Char(' '));
}

// One unit, or Undefined where Windows refuses the bytes.
int windowsReads(UINT codePage, const QByteArray &bytes)
{
    WCHAR out[4];
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()), out, 4);
    return n == 1 ? int(out[0]) : Undefined;
}

// The table file's lines, as Windows' conversion gives them.
QStringList windowsTable(UINT codePage)
{
    Row single{};
    QStringList pairs;
    for (int b = 0; b < 256; ++b) {
        if (!IsDBCSLeadByteEx(codePage, BYTE(b))) {
            single[std::size_t(b)] = windowsReads(codePage, QByteArray(1, char(b)));
            continue;
        }
        single[std::size_t(b)] = FirstOfTwo;
        Row row{};
        for (int t = 0; t < 256; ++t)
            row[std::size_t(t)] = windowsReads(codePage, QByteArray(1, char(b)) + char(t));
        pairs.append(QStringLiteral("%1 %2").arg(b, 2, 16, QLatin1Char('0')).toUpper().arg(rowText(row)));
    }
    return QStringList{QStringLiteral("-- ") + rowText(single)} + pairs;
}
#endif

} // namespace

class TestCodePages : public QObject
{
    Q_OBJECT

private slots:
    void readsAsWindows_data();
    void readsAsWindows();
    void aCodePageWithoutATableHasNoDecoder();
};

void TestCodePages::readsAsWindows_data()
{
    QTest::addColumn<int>("codePage");
    const int codePages[] = {437,   737,   775,   850,   852,   855,   857,   860,   861,   862,
                             863,   864,   865,   866,   869,   874,   932,   936,   949,   950,
                             1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  20866,
                             21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599};
    for (const int codePage : codePages)
        QTest::addRow("%d", codePage) << codePage;
}

void TestCodePages::readsAsWindows()
{
    QFETCH(int, codePage);
    const QStringList lines = tableLines(tableFile(codePage));
    QVERIFY2(!lines.isEmpty(), qPrintable(tableFile(codePage)));
#ifdef Q_OS_WIN
    const QStringList windows = windowsTable(UINT(codePage));
    if (windows != lines) {
        QFile out(QStringLiteral("cp%1.txt").arg(codePage));
        if (out.open(QIODevice::WriteOnly | QIODevice::Text))
            out.write(windows.join(QLatin1Char('\n')).toLatin1() + '\n');
        QCOMPARE(windows, lines);
    }
#endif
    const std::optional<Table> table = parseTable(lines);
    QVERIFY(table);
    const std::unique_ptr<CodePageDecoder> decoder = CodePageDecoder::open(std::uint16_t(codePage));
    QVERIFY(decoder);

    // Every defined character in a row, to be read in one go as a text of the file is.
    QByteArray all;
    QString allText;
    const auto check = [&](const QByteArray &bytes, int expected) {
        const QString text = decoded(*decoder, bytes);
        if (expected == Undefined || expected == FirstOfTwo) {
            // No character: one replacement character for each byte that makes none.
            QVERIFY2(text.startsWith(QChar(0xFFFD)), qPrintable(hexOf(bytes) + QStringLiteral(": ") + text));
            return;
        }
        QVERIFY2(text == QString(QChar(char16_t(expected))),
                 qPrintable(QStringLiteral("%1: U+%2, Windows reads U+%3")
                                .arg(hexOf(bytes))
                                .arg(text.isEmpty() ? 0 : text.front().unicode(), 4, 16, QLatin1Char('0'))
                                .arg(expected, 4, 16, QLatin1Char('0'))));
        all += bytes;
        allText += QChar(char16_t(expected));
    };
    for (int b = 0; b < 256; ++b) {
        check(QByteArray(1, char(b)), table->single[std::size_t(b)]);
        if (QTest::currentTestFailed())
            return;
        const auto pairs = table->pairs.find(b);
        if (pairs == table->pairs.end())
            continue;
        for (int t = 0; t < 256; ++t) {
            check(QByteArray(1, char(b)) + char(t), pairs->second[std::size_t(t)]);
            if (QTest::currentTestFailed())
                return;
        }
    }
    QCOMPARE(decoded(*decoder, all), allText);
}

void TestCodePages::aCodePageWithoutATableHasNoDecoder()
{
    QVERIFY(!CodePageDecoder::open(1));
    // Access 97 records none for the western code page.
    const std::unique_ptr<CodePageDecoder> none = CodePageDecoder::open(0);
    QVERIFY(none);
    QCOMPARE(decoded(*none, QByteArray("\x80\x9E", 2)), QStringLiteral("€ž"));
}

QTEST_GUILESS_MAIN(TestCodePages)
#include "tst_codepages.moc"
