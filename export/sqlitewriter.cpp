#include "outputfile.h"
#include "writers.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <memory>

namespace exporting {

namespace {

struct DatabaseCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// SQLite's result codes as the write errors of the file they are about.
int systemErrorOf(sqlite3 *db, int rc)
{
    switch (rc & 0xff) {
    case SQLITE_FULL: return ENOSPC;
    case SQLITE_READONLY: return EROFS;
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return EACCES;
    case SQLITE_NOMEM: return ENOMEM;
    default: break;
    }
    const int system = db ? sqlite3_system_errno(db) : 0;
    return system ? system : EIO;
}

} // namespace

void writeSqlite(Entries &entries, const QString &output, Progress &progress)
{
    OutputFile file(output);
    sqlite3 *opened = nullptr;
    int rc = sqlite3_open_v2(file.temporaryPath().toUtf8().constData(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    Database db(opened);
    const auto check = [&](int result) {
        if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
            throw writeError(output, systemErrorOf(db.get(), result));
    };
    check(rc);
    // The file is new and private until it is renamed: a crash leaves only the temporary file,
    // which the next step removes, so SQLite keeps no journal and the whole file goes to the disk
    // once, at the end.
    check(sqlite3_exec(db.get(),
                       "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
                       "CREATE TABLE glossary (slovo TEXT, opredelenie TEXT); BEGIN",
                       nullptr, nullptr, nullptr));
    sqlite3_stmt *prepared = nullptr;
    check(sqlite3_prepare_v2(db.get(), "INSERT INTO glossary (slovo, opredelenie) VALUES (?1, ?2)", -1, &prepared,
                             nullptr));
    Statement insert(prepared);
    const int count = entries.count();
    // Each term in UTF-8, the text encoding of the file, into one buffer used again and again.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray term;
    for (int i = 0; i < count; ++i) {
        if (entries.termIsNull(i)) {
            check(sqlite3_bind_null(insert.get(), 1));
        } else {
            const QStringView text = entries.term(i);
            term.resize(encoder.requiredSpace(text.size()) + 1); // never empty: a null pointer would bind NULL
            const qsizetype size = encoder.appendToBuffer(term.data(), text) - term.data();
            check(sqlite3_bind_text64(insert.get(), 1, term.constData(), sqlite3_uint64(size), SQLITE_STATIC,
                                      SQLITE_UTF8));
        }
        if (const std::optional<std::string_view> definition = entries.definition(i))
            check(sqlite3_bind_text64(insert.get(), 2, definition->empty() ? "" : definition->data(),
                                      definition->size(), SQLITE_STATIC, SQLITE_UTF8));
        else
            check(sqlite3_bind_null(insert.get(), 2));
        check(sqlite3_step(insert.get()));
        check(sqlite3_reset(insert.get()));
        progress.written(i + 1, count);
    }
    insert.reset();
    check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
    check(sqlite3_close(db.release()));
    file.finish();
    file.commit();
}

} // namespace exporting
