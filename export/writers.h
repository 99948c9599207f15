#pragma once

// The formats a glossary is handed on in. Each writer writes the entries whole into temporary
// files beside the output (outputfile.h) and puts them into place only at the end.

#include "entries.h"
#include "progress.h"

#include <QString>
#include <QStringList>

namespace exporting {

enum class Format { Sqlite, StarDict, Tsv };

// The files a format writes for the output named: the name itself, or for StarDict the .ifo,
// .idx and .dict of its stem (the name without ".ifo").
QStringList outputFiles(Format format, const QString &output);

// A new SQLite glossary: the table glossary (slovo TEXT, opredelenie TEXT), rows in list order.
void writeSqlite(Entries &entries, const QString &output, Progress &progress);
// A StarDict dictionary of plain-text entries.
void writeStarDict(Entries &entries, const QString &output, Progress &progress);
// UTF-8 text: a header line, then one "term<TAB>definition" line per entry, escaped.
void writeTsv(Entries &entries, const QString &output, Progress &progress);

} // namespace exporting
