#pragma once

// The outside readers the writer's files are checked with: mdbtools' command-line tools,
// a small libmdb probe for NULLs (mdbnulls), and the JavaScript reader mdb-reader.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace readers {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program with an environment of PATH and a UTF-8 locale only, so that no MDBPATH,
// MDBOPTS or MDBICONV can change what mdbtools does.
Run run(const QString &program, const QStringList &arguments);

QStringList mdbTables(const QString &file);
// mdb-schema's column list of one table: name -> kind as mdbtools spells it.
QMap<QString, QString> mdbSchemaColumns(const QString &file, const QString &table);
qint64 mdbCount(const QString &file, const QString &table);
// mdb-json: one object per row; NULL and "" are both left out.
QList<QJsonObject> mdbJson(const QString &file, const QString &table);
// mdb-export as CSV, header row first.
QList<QStringList> mdbExport(const QString &file, const QString &table);
// One string per row, a letter per column: N for NULL, V for a value.
QStringList mdbNulls(const QString &file, const QString &table);

// A text as mdbtools prints it: it converts UCS-2, so each half of a surrogate pair turns into '?'.
QString asMdbtoolsShows(const QString &text);

// What a reader printed, as JSON, a leading U+FEFF of a string kept (Qt's parser drops it).
QJsonDocument parseJson(QByteArray json, QJsonParseError *error = nullptr);

// Why mdb-reader cannot be used here (as a QSKIP message), or nothing when it can.
std::optional<QString> mdbReaderMissing();
// What mdb-reader reads from the file: {password, tables, data: {table: {columns, rows}}}.
QJsonObject mdbReader(const QString &file, const QString &password = {});

} // namespace readers
