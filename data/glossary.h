#pragma once

// The glossary's own settings, its one way in (Reader) and its two reads: every term once, and the
// rows of one term. A fault of the file, from opening it to the last read, is raised in the
// glossary's own words.

#include "db/ado.h"

#include <functional>
#include <memory>

namespace glossary {

// The file opened when none is named: "glos" in the working directory.
inline const QString DefaultFile = QStringLiteral("glos");
// The connection string that describes a glossary file: opened read-only and shared with everyone.
QString connectionString(const QString &file = DefaultFile);
inline const QString TableName = QStringLiteral("glossary");
inline const QString TermColumn = QStringLiteral("slovo");
inline const QString DefinitionColumn = QStringLiteral("opredelenie");

// Where the password of a glossary protected with one comes from, for every reader made after
// this is set: the viewer's prompt, the export's terminal. None set: such a glossary is refused.
void setPasswordSource(db::PasswordSource source);

// How the table is read: as the viewer reads it, every term listed and then one term's rows at a
// time; or whole, once from its first row to its last, each row with its definition whole, holding
// none but the current one (for handing the whole glossary on).
enum class Reading { Viewer, Whole };

// The data components of a glossary, with the window's names (its messages name them), created in
// its order (the source, the table and its two fields, the connection, the query) and configured to
// read the file at the path given, where it lies. They are children of the owner given, or of the
// reader itself; the file is opened by open().
class Reader
{
public:
    explicit Reader(const QString &file = DefaultFile, QObject *owner = nullptr, Reading reading = Reading::Viewer);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Begins the table's reading now, ahead of open(): the connection and the table opened and the
    // rows' read started, so that they are read while the caller builds the rest. A fault met here
    // is raised by open(), where it would have been met without this.
    void readAhead();
    // The loaded notifications of the table and the connection, in that order: the table opens,
    // and with it the connection.
    void open();

private:
    // The components' owner when none is given; made before them, so that it holds them.
    std::unique_ptr<QObject> m_ownOwner;

public:
    TDataSource *const DataSource1;
    TADOTable *const ADOTable1;
    TWideStringField *const ADOTable1slovo;
    TMemoField *const ADOTable1opredelenie;
    TADOConnection *const ADOConnection1;
    TADOQuery *const ADOQuery1;
};

// Every term once, one per row, in the order the store keeps the rows, with where its row lies.
// Reads from the table's current row on and never rewinds.
// Each term is handed over as a view that lasts until the next one.
void enumerateTerms(TADOTable &table, TField &term, const std::function<void(QStringView, db::RowKey)> &yield);

// Every row once, in the order the store keeps the rows: its term, its definition as UTF-8
// (std::nullopt for NULL) and where its row lies, on a table read whole. Each is handed over
// as views that last until the next one. A fault met on the way is raised, never taken for the end.
void enumerateEntries(TADOTable &table, TField &term, TField &definition,
                      const std::function<void(QStringView, std::optional<QByteArrayView>, db::RowKey)> &yield);

// Puts the rows of one term into the query: exactly that text, the occurrence-th entry of it
// (counted in the order enumerateTerms gave them) as the current row; the row last seen at
// hint is tried first.
void lookupTerm(TADOQuery &query, const QString &term, int occurrence, db::RowKey hint);

} // namespace glossary
