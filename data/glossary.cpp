/*
 * Sets up the database components that read a glossary and runs the reads, giving store errors the
 * glossary's own wording on the way out. The configure functions set properties only; the table
 * and the connection open in loaded, after which an enumeration walks the table from its current
 * row. lookupTerm works apart from these on a query, which it closes and opens again for each
 * term. Opening and reading run inside inGlossaryWords, so callers catch the same EStoreError type
 * with a different message.
 */
#include "glossary.h"

#include "db/storemessages.h"

namespace glossary {

namespace {

// A store's fault in the glossary's words: its file and its list of terms.
EStoreError reworded(const EStoreError &error)
{
    static const db::messages::FileWords words{QStringLiteral("Файл глоссария"), QStringLiteral("В файле глоссария"),
                                               QStringLiteral("список терминов")};
    // Fault, path, detail and doubt are carried over unchanged, so code that tests them is not
    // affected; only the message is made anew.
    return EStoreError(error.fault(), error.path(), error.detail(),
                       db::messages::faultMessage(error.fault(), error.path(), error.detail(), error.doubt(), words),
                       error.doubt());
}

// Runs a read of the glossary, raising a store's fault again in the glossary's words.
template <typename Read> void inGlossaryWords(const Read &read)
{
    // Only EStoreError is reworded. The callbacks of the enumerations run in here too, and any
    // other exception they throw passes through as it is.
    try {
        read();
    } catch (const EStoreError &error) {
        throw reworded(error);
    }
}

} // namespace

QString connectionString(const QString &file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(connectionStringValue(file));
}

void configureConnection(TADOConnection &connection, const QString &file)
{
    connection.ConnectionString = connectionString(file);
    connection.Mode = TConnectMode::cmShareDenyNone;
    connection.LoginPrompt = false;
    connection.ConnectedWhenLoaded = true;
    // Damage found beside the enumeration goes to the error box, as a failing enumeration's would.
    connection.OnStoreDamage = [](const EStoreError &error) { throw reworded(error); };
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
}

void configureWholeTable(TADOTable &table, TADOConnection &connection)
{
    configureTable(table, connection);
    // Has to follow configureTable, which sets a static cursor and would overwrite this one.
    table.CursorType = TCursorType::ctOpenForwardOnly;
}

void configureDataSource(TDataSource &source, TADOQuery &query)
{
    source.setDataSet(&query);
    source.AutoEdit = true;
}

void loaded(TADOTable &table, TADOConnection &connection)
{
    inGlossaryWords([&] {
        table.Loaded();
        connection.Loaded();
    });
}

void enumerateTerms(TADOTable &table, TField &term, const std::function<void(QStringView, db::RowKey)> &yield)
{
    inGlossaryWords([&] {
        // The count is taken once, before the loop; with 0 records yield is not called at all.
        const std::int64_t count = table.RecordCount();
        for (std::int64_t i = 0; i < count; ++i) {
            yield(term.AsStringView(), table.Bookmark());
            table.Next();
        }
    });
}

void enumerateEntries(TADOTable &table, TField &term, TField &definition,
                      const std::function<void(QStringView, std::optional<QByteArrayView>, db::RowKey)> &yield)
{
    inGlossaryWords([&] {
        // Goes by Eof and asks for no count. NULL is tested before the text is taken, so that a
        // NULL definition stays distinct from an empty one.
        for (; !table.Eof(); table.Next())
            yield(term.AsStringView(),
                  definition.IsNull() ? std::nullopt : std::optional<QByteArrayView>(definition.AsUtf8View()),
                  table.Bookmark());
    });
}

void lookupTerm(TADOQuery &query, const QString &term, int occurrence, db::RowKey hint)
{
    // Closed first, so that the command is replaced on an inactive query and Open below runs the
    // new one.
    query.Close();
    TLookupCommand command;
    command.table = TableName;
    command.columns = {TermColumn, DefinitionColumn};
    command.matchColumn = TermColumn;
    command.value = term;
    command.occurrence = occurrence;
    command.hint = hint;
    query.setCommand(command);
    inGlossaryWords([&] { query.Open(); });
}

} // namespace glossary
