#pragma once

// What each outside reader should make of a table the writer was given, worked out from
// the table itself.

#include "jetwriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace expected {

// mdb-json's objects: every non-NULL, non-empty value (a Boolean always), text as mdbtools shows it.
QList<QJsonObject> mdbJson(const jetwriter::Table &table);
// mdbnulls' lines: N for a NULL cell (or a false Boolean), V otherwise.
QStringList mdbNulls(const jetwriter::Table &table);
// mdb-schema's kinds for the table's columns.
QMap<QString, QString> mdbSchemaColumns(const jetwriter::Table &table);
// mdb-reader's rows: every cell exactly, NULL as null, a NULL Boolean as false, a large number as
// its decimal text.
QJsonArray mdbReaderRows(const jetwriter::Table &table);
// mdb-reader's column list: {name, type}.
QJsonArray mdbReaderColumns(const jetwriter::Table &table);

// A memo value of the given length in UTF-16 bytes (even), Cyrillic and Latin with numbered
// pieces, so that pieces read back out of order or twice do not compare equal.
QString memoText(int bytes, QChar first);

} // namespace expected
