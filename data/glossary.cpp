#include "glossary.h"

namespace glossary {

void configureConnection(TADOConnection &connection)
{
    connection.ConnectionString = ConnectionString;
    connection.Mode = TConnectMode::cmShareDenyNone;
    connection.LoginPrompt = false;
    connection.ConnectedWhenLoaded = true;
}

void configureTable(TADOTable &table, TADOConnection &connection)
{
    table.Connection = &connection;
    table.TableName = TableName;
    table.CursorType = TCursorType::ctStatic;
    table.ActiveWhenLoaded = true;
}

void configureQuery(TADOQuery &query, TADOConnection &connection)
{
    query.Connection = &connection;
    query.CursorType = TCursorType::ctStatic;
    query.SQL = {QStringLiteral("select * from ") + TableName};
}

void configureDataSource(TDataSource &source, TADOQuery &query)
{
    source.SetDataSet(&query);
    source.AutoEdit = true;
}

void enumerateTerms(TADOTable &table, TField &term, const std::function<void(const QString &, db::RowKey)> &yield)
{
    const std::int64_t count = table.RecordCount();
    for (std::int64_t i = 0; i < count; ++i) {
        yield(term.AsString(), table.Bookmark());
        table.Next();
    }
}

void lookupTerm(TADOQuery &query, const QString &term, int occurrence, db::RowKey hint)
{
    query.Close();
    TLookupCommand command;
    command.table = TableName;
    command.columns = {TermColumn, DefinitionColumn};
    command.matchColumn = TermColumn;
    command.value = term;
    command.occurrence = occurrence;
    command.hint = hint;
    query.SetCommand(command);
    query.Open();
}

} // namespace glossary
