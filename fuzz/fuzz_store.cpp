// Any bytes as a glossary file: opening, the enumeration and direct reads must end in a value
// or an EStoreError, never a crash, a hang or runaway memory.

#include "db/store.h"
#include "errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("glos"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        std::unique_ptr<db::StoreDriver> store = db::openStore(path);
        std::unique_ptr<db::StoreTable> table = store->openTable(QStringLiteral("glossary"));
        QList<int> columns;
        for (int c = 0; c < table->columns().size(); ++c) {
            const db::ColumnKind kind = table->columns().at(c).kind;
            if (kind == db::ColumnKind::Text || kind == db::ColumnKind::Memo || kind == db::ColumnKind::AnyText)
                columns.append(c);
        }
        std::unique_ptr<db::RowCursor> cursor = table->scan(columns);
        db::Row row;
        QList<db::RowKey> keys;
        while (cursor->next(row))
            if (keys.size() < 16)
                keys.append(row.key);
        for (db::RowKey key : keys)
            table->fetch(key, columns);
        table->fetch(0x7fffffff, columns);
    } catch (const Exception &) {
        // A clear refusal is the right end for most inputs.
    }
    return 0;
}
