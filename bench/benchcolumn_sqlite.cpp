#include "benchcolumn.h"

#include <sqlite3.h>

namespace bench {

int readSqliteColumn(const char *path, std::u16string &text, std::vector<std::uint32_t> &ends)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT slovo FROM glossary", -1, &stmt, nullptr) != SQLITE_OK)
        return 1;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        appendUtf16(text, sqlite3_column_text(stmt, 0), std::size_t(sqlite3_column_bytes(stmt, 0)));
        ends.push_back(std::uint32_t(text.size()));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rc == SQLITE_DONE ? 0 : 1;
}

} // namespace bench
