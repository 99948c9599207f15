#include "glossary.h"

#include "db/storemessages.h"

#include <utility>

namespace glossary {

QString connectionString(const QString &file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False")
        .arg(connectionStringValue(file));
}

namespace {

db::PasswordSource &passwordSource()
{
    static db::PasswordSource source;
    return source;
}

} // namespace

void setPasswordSource(db::PasswordSource source)
{
    passwordSource() = std::move(source);
}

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

// A component made with its name, the one its messages give.
template <typename Component, typename... Arguments> Component *named(const char *name, Arguments &&...arguments)
{
    auto *component = new Component(std::forward<Arguments>(arguments)...);
    component->setObjectName(QLatin1String(name));
    return component;
}

void configureConnection(TADOConnection &connection, const QString &file, Reading reading)
{
    connection.ConnectionString = connectionString(file);
    connection.FileName = file;
    connection.Mode = TConnectMode::cmShareDenyNone;
    connection.LoginPrompt = false;
    connection.ConnectedWhenLoaded = true;
    connection.Options.password = passwordSource();
    // Damage found beside the enumeration goes to the error box, as a failing enumeration's would.
    connection.OnStoreDamage = [](const EStoreError &error) { throw reworded(error); };
    // The viewer sorts the terms on every core once they are read: the check waits for the window's
    // event loop, so that it takes no core from the start-up.
    connection.Options.checkFromEventLoop = reading == Reading::Viewer;
}

void configureTable(TADOTable &table, TADOConnection &connection, Reading reading)
{
    table.Connection = &connection;
    table.TableName = TableName;
    table.CursorType = reading == Reading::Whole ? TCursorType::ctOpenForwardOnly : TCursorType::ctStatic;
    table.ActiveWhenLoaded = true;
}

void configureQuery(TADOQuery &query, TADOConnection &connection)
{
    query.Connection = &connection;
    query.CursorType = TCursorType::ctStatic;
}

void configureDataSource(TDataSource &source, TADOQuery &query)
{
    source.setDataSet(&query);
    source.AutoEdit = true;
}

} // namespace

Reader::Reader(const QString &file, QObject *owner, Reading reading)
    : m_ownOwner(owner ? nullptr : std::make_unique<QObject>())
    , DataSource1(named<TDataSource>("DataSource1", owner ? owner : m_ownOwner.get()))
    , ADOTable1(named<TADOTable>("ADOTable1", DataSource1->parent()))
    , ADOTable1slovo(named<TWideStringField>("ADOTable1slovo", ADOTable1, TermColumn))
    , ADOTable1opredelenie(named<TMemoField>("ADOTable1opredelenie", ADOTable1, DefinitionColumn))
    , ADOConnection1(named<TADOConnection>("ADOConnection1", DataSource1->parent()))
    , ADOQuery1(named<TADOQuery>("ADOQuery1", DataSource1->parent()))
{
    configureConnection(*ADOConnection1, file, reading);
    configureTable(*ADOTable1, *ADOConnection1, reading);
    configureQuery(*ADOQuery1, *ADOConnection1);
    configureDataSource(*DataSource1, *ADOQuery1);
}

Reader::~Reader() = default;

void Reader::readAhead()
{
    // A protected file asks for its password in a box of the window's skin, which is not loaded
    // yet: the read ahead passes such a file over, and open() reads it, asking then.
    db::PasswordSource asking =
        std::exchange(ADOConnection1->Options.password,
                      [](bool) -> std::optional<platform::SecretBytes> { throw db::ReadDeferred(); });
    ADOTable1->ReadAhead();
    ADOConnection1->Options.password = std::move(asking);
}

void Reader::open()
{
    inGlossaryWords([&] {
        ADOTable1->Loaded();
        ADOConnection1->Loaded();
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
