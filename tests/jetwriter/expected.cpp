/*
 * Computes, from the table given to the writer, the values that the matching functions in readers
 * should return, so that a test can compare the two directly. The table functions walk the table
 * without changing it and carry no results from one call to the next. Cells are matched to columns
 * by position, so a row needs at least as many cells as the table has columns. A cell is an
 * optional text; the column's type decides how that text is read, and isTrue and number hold the
 * conversions that several of these functions share.
 */
#include "expected.h"

#include "readers.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace expected {

namespace {

using jetwriter::ColumnType;

// A NULL cell counts as false, and so does text other than "1" or "true": "TRUE" is true, "-1" is
// not.
bool isTrue(const jetwriter::Cell &cell)
{
    return cell && (*cell == u"1" || cell->compare(u"true", Qt::CaseInsensitive) == 0);
}

QJsonValue number(const jetwriter::Cell &cell, ColumnType type)
{
    if (!cell)
        return QJsonValue::Null;
    // Long goes through int so that the JSON value is a whole number; text that does not parse as
    // the type becomes 0.
    return type == ColumnType::Long ? QJsonValue(cell->toInt()) : QJsonValue(cell->toDouble());
}

// An extended date and time the way mdb-reader prints it: the date with dots, the time to the
// nanosecond.
QJsonValue extendedDateTime(const jetwriter::Cell &cell)
{
    if (!cell)
        return QJsonValue::Null;
    const QDateTime when = QDateTime::fromString(*cell, Qt::ISODateWithMs);
    // QDateTime holds milliseconds, so the last six digits are fixed zeros:
    // "2024-01-02T03:04:05.678" becomes "2024.01.02 03:04:05.678000000".
    return when.toString(u"yyyy.MM.dd HH:mm:ss.zzz"_s) + u"000000"_s;
}

} // namespace

QList<QJsonObject> mdbJson(const jetwriter::Table &table)
{
    QList<QJsonObject> rows;
    for (const QList<jetwriter::Cell> &cells : table.rows) {
        QJsonObject row;
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const jetwriter::Column &column = table.columns[c];
            const jetwriter::Cell &cell = cells[c];
            switch (column.type) {
            case ColumnType::Text:
            case ColumnType::Memo:
                if (cell && !cell->isEmpty())
                    row.insert(column.name, readers::asMdbtoolsShows(*cell));
                break;
            case ColumnType::Long:
            case ColumnType::Double:
                if (cell)
                    row.insert(column.name, number(cell, column.type));
                break;
            // Unlike the cases above, this one has no test for NULL: the key is present even then,
            // with 0.
            case ColumnType::Boolean: row.insert(column.name, isTrue(cell) ? 1 : 0); break;
            case ColumnType::LargeInt:
            case ColumnType::ExtendedDateTime: break; // mdbtools 1.0 prints no value of these types
            }
        }
        // A row of NULLs still adds an object, even an empty one, so the row count and order stay
        // those of the table.
        rows.append(row);
    }
    return rows;
}

QStringList mdbNulls(const jetwriter::Table &table)
{
    QStringList lines;
    for (const QList<jetwriter::Cell> &cells : table.rows) {
        QString line;
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            // An empty text has a value and gives V. The cells "" (Text), "0" (Boolean) and NULL
            // (Long) make the line "VNN".
            const bool bit = table.columns[c].type == ColumnType::Boolean ? isTrue(cells[c]) : cells[c].has_value();
            line += bit ? u'V' : u'N';
        }
        lines.append(line);
    }
    return lines;
}

// The map is keyed by name, so column order plays no part in a comparison. The values must equal
// what the pattern in readers::mdbSchemaColumns captures after the bracketed name, which is why
// NOT NULL belongs to the Boolean text and a Text column with textChars 50 gives "Text (50)".
QMap<QString, QString> mdbSchemaColumns(const jetwriter::Table &table)
{
    QMap<QString, QString> columns;
    for (const jetwriter::Column &column : table.columns) {
        switch (column.type) {
        case ColumnType::Text: columns.insert(column.name, QString("Text (%1)").arg(column.textChars)); break;
        case ColumnType::Memo: columns.insert(column.name, "Memo/Hyperlink (255)"); break;
        case ColumnType::Long: columns.insert(column.name, "Long Integer"); break;
        case ColumnType::Double: columns.insert(column.name, "Double"); break;
        case ColumnType::Boolean: columns.insert(column.name, "Boolean NOT NULL"); break;
        case ColumnType::LargeInt: columns.insert(column.name, "Unknown_0013"); break;
        case ColumnType::ExtendedDateTime: columns.insert(column.name, "Unknown_0014"); break;
        }
    }
    return columns;
}

QJsonArray mdbReaderRows(const jetwriter::Table &table)
{
    QJsonArray rows;
    for (const QList<jetwriter::Cell> &cells : table.rows) {
        // Rows are arrays without column names, so a NULL has to fill its place or the later
        // values would shift.
        QJsonArray row;
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const ColumnType type = table.columns[c].type;
            const jetwriter::Cell &cell = cells[c];
            if (type == ColumnType::Boolean)
                row.append(isTrue(cell));
            else if (type == ColumnType::Long || type == ColumnType::Double)
                row.append(number(cell, type));
            else if (type == ColumnType::ExtendedDateTime)
                row.append(extendedDateTime(cell));
            else
                row.append(cell ? QJsonValue(*cell) : QJsonValue(QJsonValue::Null));
        }
        rows.append(row);
    }
    return rows;
}

QJsonArray mdbReaderColumns(const jetwriter::Table &table)
{
    // A type without an entry here would get an empty name, so a new ColumnType needs one.
    static const QMap<ColumnType, QString> names{{ColumnType::Text, "text"},
                                                 {ColumnType::Memo, "memo"},
                                                 {ColumnType::Long, "long"},
                                                 {ColumnType::Double, "double"},
                                                 {ColumnType::Boolean, "boolean"},
                                                 {ColumnType::LargeInt, "bigint"},
                                                 {ColumnType::ExtendedDateTime, "datetimextended"}};
    QJsonArray columns;
    for (const jetwriter::Column &column : table.columns)
        columns.append(QJsonObject{{"name", column.name}, {"type", names[column.type]}});
    return columns;
}

QString memoText(int bytes, QChar first)
{
    QString text;
    // A piece is its number plus nine characters. For 24 bytes the target is 12 characters: two
    // pieces make 20, and the cut leaves "1 словарь 2 ", whose "1" is then replaced by first.
    for (int piece = 1; text.size() < bytes / 2; ++piece) {
        text += QString::number(piece);
        text += u" словарь ";
    }
    text.truncate(bytes / 2);
    // With a length of 0 there is no character to replace.
    if (!text.isEmpty())
        text[0] = first;
    return text;
}

} // namespace expected
