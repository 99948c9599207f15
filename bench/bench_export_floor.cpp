// The floor vedary-export is measured against: a program that reads every term with its definition
// through the engine's own C API, sorted by the term (SQLite's own "ORDER BY slovo"; the rows
// libmdb reads, held and sorted by their bytes), and writes them with the same library the export
// writes with (SQLite in one transaction; plain writes of the same bytes for TSV and StarDict, the
// StarDict index sorted as the format requires).
//
//   bench_export_floor sqlite|access INPUT sqlite|stardict|tsv OUTPUT

// glib.h before mdbtools.h, which includes it inside extern "C" when libmdb is built with glib.
#ifdef VEDARY_LIBMDB_GLIB
#include <glib.h>
#endif
#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The written file put on the disk, as the export puts each of its files before renaming it.
int synced(const std::string &path)
{
    // A read-only descriptor is enough, because fsync acts on the file and not on the stream that
    // wrote it. Callers must close their stream or database first, so that nothing is still held
    // in the process's own buffers.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 1;
    const int rc = ::fsync(fd);
    ::close(fd);
    return rc == 0 ? 0 : 1;
}

using Row = std::function<void(const char *term, std::size_t termSize, const char *definition, std::size_t size)>;

int readSqlite(const char *path, const Row &row)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT slovo, opredelenie FROM glossary ORDER BY slovo", -1, &stmt, nullptr)
        != SQLITE_OK)
        return 1;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), std::size_t(sqlite3_column_bytes(stmt, 0)),
            reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)), std::size_t(sqlite3_column_bytes(stmt, 1)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rc == SQLITE_DONE ? 0 : 1;
}

int readAccess(const char *path, const Row &row)
{
    MdbHandle *mdb = mdb_open(path, MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE))
        return 1;
    // Writable arrays, since a string literal cannot be passed where libmdb takes a plain char
    // pointer.
    char name[] = "glossary";
    char termColumn[] = "slovo";
    char definitionColumn[] = "opredelenie";
    MdbTableDef *table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    if (!table)
        return 1;
    mdb_read_columns(table);
    mdb_rewind_table(table);
    // The benchmark's definitions are short enough for libmdb's bound buffers.
    std::vector<char> term(MDB_BIND_SIZE), definition(MDB_BIND_SIZE);
    // Bound by address below: each fetch overwrites the same two buffers and lengths, so the
    // vectors must not be resized while rows are read, and row sees a value only until the next
    // fetch.
    int termLength = 0, definitionLength = 0;
    if (mdb_bind_column_by_name(table, termColumn, term.data(), &termLength) < 0
        || mdb_bind_column_by_name(table, definitionColumn, definition.data(), &definitionLength) < 0)
        return 1;
    while (mdb_fetch_row(table))
        row(term.data(), std::size_t(termLength), definition.data(), std::size_t(definitionLength));
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return 0;
}

// The rows libmdb reads, held whole and handed on sorted by the term's bytes.
int readAccessSorted(const char *path, const Row &row)
{
    std::vector<std::string> terms, definitions;
    const int rc = readAccess(path, [&](const char *t, std::size_t tn, const char *d, std::size_t dn) {
        terms.emplace_back(t, tn);
        definitions.emplace_back(d, dn);
    });
    std::vector<std::size_t> order(terms.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return terms[a] < terms[b]; });
    for (const std::size_t i : order)
        row(terms[i].data(), terms[i].size(), definitions[i].data(), definitions[i].size());
    return rc;
}

// Writes all rows in one transaction, begun by the constructor and committed by close(), so row()
// may be called only between the two.
struct SqliteOut
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    explicit SqliteOut(const char *path)
    {
        sqlite3_open(path, &db);
        // With synchronous off SQLite does not wait for the disk itself; main pays for that once,
        // through synced(), after close().
        sqlite3_exec(db,
                     "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
                     "CREATE TABLE glossary (slovo TEXT, opredelenie TEXT); BEGIN",
                     nullptr, nullptr, nullptr);
        // Prepared after the CREATE TABLE above, because the statement is compiled against an
        // existing table.
        sqlite3_prepare_v2(db, "INSERT INTO glossary VALUES (?1, ?2)", -1, &insert, nullptr);
    }
    void row(const char *t, std::size_t tn, const char *d, std::size_t dn)
    {
        // SQLITE_STATIC makes SQLite use the reader's buffers without a copy; they stay valid
        // because the step runs before this call returns.
        sqlite3_bind_text64(insert, 1, t, tn, SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_text64(insert, 2, d, dn, SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    int close()
    {
        // The statement goes first: sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(insert);
        const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc == SQLITE_OK ? 0 : 1;
    }
};

// Appends to out without clearing it. The backslash is escaped too, so a real tab (written \t)
// differs from a backslash followed by t (written \\t). Working bytewise is fine for UTF-8, whose
// multibyte sequences contain no ASCII bytes.
void escaped(std::string &out, const char *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        switch (s[i]) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += s[i];
        }
    }
}

// Only ASCII letters are folded; other bytes compare as they are. The strcmp settles ties: "Ab"
// and "ab" fold alike, and "Ab" comes first.
int casefolded(const std::string &a, const std::string &b)
{
    const int c = g_ascii_strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c : std::strcmp(a.c_str(), b.c_str());
}

// Shifts make the result independent of the host's byte order: 0x00012345 is written as 00 01 23
// 45.
void putBigEndian(std::FILE *f, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::fwrite(b, 1, 4, f);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const bool access = std::strcmp(argv[1], "access") == 0;
    const std::string format = argv[3];
    const std::string output = argv[4];
    const auto read = [&](const Row &row) {
        return access ? readAccessSorted(argv[2], row) : readSqlite(argv[2], row);
    };
    int rc = 0;
    std::size_t rows = 0;
    if (format == "sqlite") {
        SqliteOut out(output.c_str());
        rc = read([&](const char *t, std::size_t tn, const char *d, std::size_t dn) {
            out.row(t, tn, d, dn);
            ++rows;
        });
        rc |= out.close();
        rc |= synced(output);
    } else if (format == "tsv") {
        std::FILE *f = std::fopen(output.c_str(), "wb");
        std::fputs("slovo\topredelenie\n", f);
        std::string line;
        rc = read([&](const char *t, std::size_t tn, const char *d, std::size_t dn) {
            line.clear();
            escaped(line, t, tn);
            line += '\t';
            escaped(line, d, dn);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), f);
            ++rows;
        });
        rc |= std::fclose(f) == 0 ? 0 : 1;
        rc |= synced(output);
    } else {
        // The articles in the order read (sorted); the index sorted as the format requires.
        const std::string stem = output.substr(0, output.size() - 4);
        std::FILE *dict = std::fopen((stem + ".dict").c_str(), "wb");
        std::vector<std::string> words;
        std::vector<std::uint32_t> offsets, sizes;
        std::uint32_t at = 0;
        rc = read([&](const char *t, std::size_t tn, const char *d, std::size_t dn) {
            words.emplace_back(t, tn);
            offsets.push_back(at);
            sizes.push_back(std::uint32_t(dn));
            std::fwrite(d, 1, dn, dict);
            at += std::uint32_t(dn);
        });
        std::fclose(dict);
        std::vector<std::size_t> order(words.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return casefolded(words[a], words[b]) < 0; });
        std::FILE *idx = std::fopen((stem + ".idx").c_str(), "wb");
        for (const std::size_t i : order) {
            std::fwrite(words[i].c_str(), 1, words[i].size() + 1, idx);
            putBigEndian(idx, offsets[i]);
            putBigEndian(idx, sizes[i]);
        }
        const long idxSize = std::ftell(idx);
        std::fclose(idx);
        std::FILE *ifo = std::fopen(output.c_str(), "wb");
        std::fprintf(ifo,
                     "StarDict's dict ifo file\nversion=2.4.2\nwordcount=%zu\nidxfilesize=%ld\nbookname=floor\n"
                     "sametypesequence=m\n",
                     words.size(), idxSize);
        std::fclose(ifo);
        rc |= synced(stem + ".dict") | synced(stem + ".idx") | synced(output);
        rows = words.size();
    }
    std::printf("rows %zu\n", rows);
    return rc;
}
