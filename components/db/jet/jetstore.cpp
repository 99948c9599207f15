#include "db/jet/jetstore.h"

#include "db/jet/jettable.h"
#include "db/storemessages.h"

#include <QFile>

#include "db/jet/jetmdb.h"

namespace db {

namespace {

using namespace jet;

// Runs f, turning a fault found in the file's bytes into the user's message about the file.
template <class F> auto guarded(const QString &path, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Corrupt &fault) {
        throw messages::damaged(path, fault.what);
    }
}

ColumnInfo columnInfo(const ColumnDef &column)
{
    const auto info = [&](ColumnKind kind, const char *name) {
        return ColumnInfo{column.name, kind, QString::fromLatin1(name)};
    };
    switch (column.type) {
    case MDB_TEXT: return info(ColumnKind::Text, "WideString");
    case MDB_MEMO: return info(ColumnKind::Memo, "Memo");
    case MDB_LONGINT: return info(ColumnKind::Number, "Integer");
    case MDB_INT: return info(ColumnKind::Number, "SmallInt");
    case MDB_BYTE: return info(ColumnKind::Number, "Byte");
    case MDB_FLOAT:
    case MDB_DOUBLE: return info(ColumnKind::Number, "Float");
    case MDB_MONEY: return info(ColumnKind::Number, "Currency");
    case MDB_NUMERIC: return info(ColumnKind::Number, "BCD");
    case MDB_BOOL: return info(ColumnKind::Boolean, "Boolean");
    case MDB_DATETIME: return info(ColumnKind::DateTime, "DateTime");
    case MDB_BINARY: return info(ColumnKind::Binary, "VarBytes");
    case MDB_OLE: return info(ColumnKind::Binary, "Blob");
    case MDB_REPID: return info(ColumnKind::Other, "Guid");
    default: return info(ColumnKind::Other, "Unknown");
    }
}

// A table opened for reading: the file, the definition and its page map, the columns.
struct TableState
{
    TableState(std::shared_ptr<Database> database, TableDef def)
        : db(std::move(database))
        , source(db->file, std::move(def))
    {
        for (const ColumnDef &column : source.def.columns)
            columns.append(columnInfo(column));
    }

    std::shared_ptr<Database> db;
    TableSource source;
    QList<ColumnInfo> columns;

    // Appends the column's value in the row to text; false for NULL. Memo pages are read only here.
    bool appendValue(const RowView &view, int index, QString &text) const
    {
        const ColumnDef &column = source.def.columns[index];
        const Field field = view.field(column);
        if (field.null)
            return false;
        if (column.type == MDB_MEMO) {
            const QByteArray memo = readMemo(db->file, view.page(), field);
            text += db->text.decode(reinterpret_cast<const unsigned char *>(memo.constData()), int(memo.size()));
        } else {
            text += db->text.decode(view.page().data() + field.start, field.length);
        }
        return true;
    }

    QList<Value> values(const RowBytes &bytes, const QList<int> &wanted) const
    {
        const RowView view(bytes, db->file.jet3(), source.def.hasVarColumns);
        QList<Value> result;
        result.reserve(wanted.size());
        for (int index : wanted) {
            QString text;
            result.append(appendValue(view, index, text) ? Value(std::move(text)) : std::nullopt);
        }
        return result;
    }

    // Only text and memo columns are ever read.
    void checkWanted(const QList<int> &wanted) const
    {
        for (int index : wanted) {
            if (index < 0 || index >= columns.size())
                throw EListError(QStringLiteral("Номер столбца %1 вне списка столбцов таблицы «%2» (их %3)")
                                     .arg(index)
                                     .arg(source.def.name)
                                     .arg(columns.size()));
            const ColumnInfo &info = columns[index];
            if (info.kind != ColumnKind::Text && info.kind != ColumnKind::Memo)
                throw messages::unsupported(db->file.path(),
                                            QStringLiteral("столбец «%1» таблицы «%2» имеет тип %3, а не текст")
                                                .arg(info.name, source.def.name, info.kindName));
        }
    }
};

class JetCursor final : public RowCursor
{
public:
    JetCursor(std::shared_ptr<const TableState> table, QList<int> wanted)
        : m_table(std::move(table))
        , m_wanted(std::move(wanted))
        , m_walk(m_table->db->file, m_table->source)
    {}

    // The rows the table's definition declares; the walk must come to exactly that many.
    std::int64_t rowCount() const { return m_table->source.def.rowCount; }

    bool advance() override
    {
        m_view.reset();
        if (m_done)
            return false;
        const TableDef &def = m_table->source.def;
        return guarded(m_table->db->file.path(), [&] {
            RowBytes bytes;
            if (!m_walk.next(m_key, bytes)) {
                m_done = true;
                // libmdb would simply stop here; rows that end early mean a cut or broken file.
                if (m_read < rowCount())
                    corrupt(QStringLiteral("в таблице «%1» прочитано строк: %2, а в её описании записано: %3 — "
                                           "файл обрезан или испорчен")
                                .arg(def.name)
                                .arg(m_read)
                                .arg(rowCount()));
                return false;
            }
            if (++m_read > rowCount()) {
                m_done = true;
                corrupt(QStringLiteral("в таблице «%1» строк больше, чем записано в её описании (%2); "
                                       "откройте файл в Access и выполните «Сжать и восстановить»")
                            .arg(def.name)
                            .arg(rowCount()));
            }
            m_view.emplace(bytes, m_table->db->file.jet3(), def.hasVarColumns);
            return true;
        });
    }

    RowKey key() const override { return m_key; }
    int columnCount() const override { return int(m_wanted.size()); }

    bool appendValue(int column, QString &text) override
    {
        return guarded(m_table->db->file.path(),
                       [&] { return m_table->appendValue(*m_view, m_wanted.at(column), text); });
    }

private:
    std::shared_ptr<const TableState> m_table;
    QList<int> m_wanted;
    TableWalk m_walk;
    std::optional<RowView> m_view; // the current row
    std::int64_t m_key = 0;
    std::int64_t m_read = 0;
    bool m_done = false;
};

class JetTable final : public StoreTable
{
public:
    explicit JetTable(std::shared_ptr<TableState> state)
        : m_state(std::move(state))
    {}

    QString name() const override { return m_state->source.def.name; }
    const QList<ColumnInfo> &columns() const override { return m_state->columns; }

    std::unique_ptr<RowCursor> scan(const QList<int> &columns) override
    {
        m_state->checkWanted(columns);
        return std::make_unique<JetCursor>(m_state, columns);
    }

    std::optional<Row> fetch(RowKey key, const QList<int> &columns) override
    {
        m_state->checkWanted(columns);
        return guarded(m_state->db->file.path(), [&]() -> std::optional<Row> {
            const std::optional<RowBytes> bytes = rowAt(m_state->db->file, m_state->source, key);
            if (!bytes)
                return std::nullopt;
            Row row;
            row.key = key;
            row.values = m_state->values(*bytes, columns);
            return row;
        });
    }

private:
    std::shared_ptr<TableState> m_state;
};

class JetStore final : public StoreDriver
{
public:
    JetStore(const QString &path, const Header &header)
        : m_db(std::make_shared<Database>(path, header))
    {
        // Reading the catalog now proves the file readable before anyone asks for a table.
        m_tables = guarded(path, [&] {
            // MSysObjects is defined on page 2; a file that ends before is cut short.
            if (m_db->file.pageCount() < 3)
                corrupt(QStringLiteral("в файле нет даже каталога базы данных — файл обрезан"));
            return readUserTables(*m_db);
        });
    }

    std::unique_ptr<StoreTable> openTable(const QString &name) override
    {
        for (const CatalogEntry &entry : m_tables) {
            // Access compares object names without regard to case, in any alphabet.
            if (entry.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            return guarded(m_db->file.path(), [&] {
                TableDef def = readTableDef(m_db->file, entry.page, entry.name);
                return std::make_unique<JetTable>(std::make_shared<TableState>(m_db, std::move(def)));
            });
        }
        throw messages::noTable(m_db->file.path(), name);
    }

private:
    std::shared_ptr<Database> m_db;
    QList<CatalogEntry> m_tables;
};

} // namespace

std::unique_ptr<StoreDriver> openJetStore(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw messages::unreadable(path, QStringLiteral("файл не открывается"));
    const QByteArray page0 = file.read(4096);
    file.close();

    const std::optional<Header> header = readHeader(page0);
    if (!header)
        throw messages::damaged(path, QStringLiteral("заголовок базы данных неполон — файл обрезан"));
    if (page0.at(0) != 0)
        throw messages::damaged(path, QStringLiteral("первая страница не является заголовком базы данных Access"));
    if (!isReadable(header->version))
        throw messages::unsupported(path, QStringLiteral("это база данных %1; читаются базы Access 97, "
                                                         "Access 2000–2003, Access 2007 и Access 2010")
                                              .arg(versionName(header->version)));
    // libmdb would read such a file as if it had no password; the program cannot ask for one
    // and does not go around it.
    if (header->hasPassword)
        throw messages::unsupported(path, QStringLiteral("база данных защищена паролем, а ввод пароля в программе "
                                                         "не предусмотрен; снимите пароль в Microsoft Access"));
    return std::make_unique<JetStore>(path, *header);
}

} // namespace db
