#include "glossary.h"

#include <QDir>

namespace glossary {

namespace {

QString glossaryMessage(const EStoreError &error)
{
    const QString file = QDir::toNativeSeparators(error.path());
    const QString &detail = error.detail();
    switch (error.fault()) {
    case StoreFault::NotFound: return QStringLiteral("Файл глоссария «%1» не найден").arg(file);
    case StoreFault::Unreadable:
        return QStringLiteral("Файл глоссария «%1» не удаётся прочитать: %2").arg(file, detail);
    case StoreFault::Empty: return QStringLiteral("Файл глоссария «%1» пуст").arg(file);
    case StoreFault::UnknownFormat:
        return QStringLiteral("Файл глоссария «%1» не является базой данных SQLite или Access").arg(file);
    case StoreFault::Damaged: return QStringLiteral("Файл глоссария «%1» повреждён: %2").arg(file, detail);
    case StoreFault::Unsupported: return QStringLiteral("Файл глоссария «%1» не поддерживается: %2").arg(file, detail);
    case StoreFault::NoTable: return QStringLiteral("В файле глоссария «%1» нет таблицы «%2»").arg(file, detail);
    }
    return error.message();
}

EStoreError inGlossaryWords(const EStoreError &error)
{
    return EStoreError(error.fault(), error.path(), error.detail(), glossaryMessage(error));
}

// Runs a read of the glossary, raising a store's fault again in the glossary's words.
template <typename Read> void inGlossaryWords(const Read &read)
{
    try {
        read();
    } catch (const EStoreError &error) {
        throw inGlossaryWords(error);
    }
}

} // namespace

void configureConnection(TADOConnection &connection)
{
    connection.ConnectionString = ConnectionString;
    connection.Mode = TConnectMode::cmShareDenyNone;
    connection.LoginPrompt = false;
    connection.ConnectedWhenLoaded = true;
    // Damage found beside the enumeration goes to the error box, as a failing enumeration's would.
    connection.OnStoreDamage = [](const EStoreError &error) { throw inGlossaryWords(error); };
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
        for (; !table.Eof(); table.Next())
            yield(term.AsStringView(),
                  definition.IsNull() ? std::nullopt : std::optional<QByteArrayView>(definition.AsUtf8View()),
                  table.Bookmark());
    });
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
    query.setCommand(command);
    inGlossaryWords([&] { query.Open(); });
}

} // namespace glossary
