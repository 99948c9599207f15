// Reading the pages of an Access glossary: libmdb's page read (a seek to the end, a size check,
// a seek and a read through its stdio stream, per page) against one pread per page, over the
// glossary table's data pages; then the driver's own page reads and its enumeration of the
// terms alone, which reads exactly those pages. Not a test.
//
//   bench_jetpages FILE [--runs 5]
//
// FILE is an Access glossary (e.g. one bench_glossary wrote, or `jetwrite`'s). The file is read
// once before timing, so every figure is of pages the system already holds in memory. Medians.

#include "db/jet/jetmdb.h"
#include "db/jet/jettable.h"
#include "db/jet/jetstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace db::jet;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double timed(int runs, const std::function<void()> &f)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

// The glossary table's data pages, in the order a scan reads them.
std::vector<std::uint32_t> dataPages(Database &db)
{
    const ReadScope read(db.file);
    for (const CatalogEntry &entry : readUserTables(db)) {
        if (entry.name.compare(QLatin1String("glossary"), Qt::CaseInsensitive) != 0)
            continue;
        const TableSource table(db.file, readTableDef(db.file, entry.page, entry.name));
        std::vector<std::uint32_t> pages;
        UsageMap::Cursor cursor = table.pages.pages();
        while (const std::optional<std::uint32_t> page = cursor.next()) {
            if (isDataPageOf(*db.file.page(*page), table.def.page))
                pages.push_back(*page);
        }
        return pages;
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_jetpages FILE [--runs N]\n");
        return 2;
    }
    const QString &path = args.at(1);
    const int runs = args.size() >= 4 && args.at(2) == QLatin1String("--runs") ? args.at(3).toInt() : 5;

    std::vector<std::uint32_t> pages;
    std::int64_t terms = 0;
    const auto enumerate = [&] {
        const auto store = db::openJetStore(path);
        const auto table = store->openTable(QStringLiteral("glossary"));
        const auto cursor = table->scan({0});
        QString term;
        terms = 0;
        while (cursor->advance()) {
            term.clear();
            cursor->appendValue(0, term);
            ++terms;
        }
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot open\n", qPrintable(path));
        return 1;
    }
    const QByteArray page0 = file.read(4096);
    const std::optional<Header> header = readHeader(page0);
    while (!file.read(1 << 20).isEmpty()) { // into the system's page cache
    }
    file.close();
    if (!header) {
        std::fprintf(stderr, "%s: no Access header\n", qPrintable(path));
        return 1;
    }

    try {
        platform::ReadOnlyFile opened;
        if (!opened.open(path))
            throw std::runtime_error("cannot open the file");
        Database db(path, std::move(opened), page0, *header);
        pages = dataPages(db);
        if (pages.empty())
            throw std::runtime_error("no glossary table, or no rows");
        const int pageSize = header->pageSize;

        MdbLink mdb;
        mdb.handle = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (!mdb.handle)
            throw std::runtime_error("libmdb cannot open the file");
        unsigned sum = 0;
        const double viaLibmdb = timed(runs, [&] {
            for (std::uint32_t page : pages) {
                if (mdb_read_alt_pg(mdb.handle, page) != pageSize)
                    throw std::runtime_error("libmdb cannot read a page");
                sum += mdb.handle->alt_pg_buf[0];
            }
        });

        platform::ReadOnlyFile file;
        if (!file.open(path))
            throw std::runtime_error("cannot open the file");
        std::vector<unsigned char> buffer(static_cast<std::size_t>(pageSize));
        const double viaPread = timed(runs, [&] {
            for (std::uint32_t page : pages) {
                if (file.readAt(buffer.data(), std::int64_t(buffer.size()), std::int64_t(page) * pageSize) != pageSize)
                    throw std::runtime_error("pread cannot read a page");
                sum += buffer[0];
            }
        });

        const double viaDriver = timed(runs, [&] {
            const ReadScope read(db.file);
            for (std::uint32_t page : pages)
                sum += unsigned(db.file.page(page)->type());
        });

        const double enumeration = timed(runs, [&] { guarded(path, enumerate); });

        std::printf("%s: %lld terms on %zu data pages of %d bytes; medians of %d runs, pages in memory\n",
                    qPrintable(path), static_cast<long long>(terms), pages.size(), pageSize, runs);
        std::printf("  libmdb's page read (seek to end, size, seek, read)  %8.1f ms  %6.2f us a page\n", viaLibmdb,
                    1000 * viaLibmdb / double(pages.size()));
        std::printf("  pread                                                %8.1f ms  %6.2f us a page\n", viaPread,
                    1000 * viaPread / double(pages.size()));
        std::printf("  the driver's page() (pread, a copy, checks)         %8.1f ms  %6.2f us a page\n", viaDriver,
                    1000 * viaDriver / double(pages.size()));
        std::printf("  the driver's enumeration of the terms alone          %8.1f ms\n", enumeration);
        return sum == 0xFFFFFFFF ? 3 : 0; // keeps the reads from being optimised away
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.what());
    } catch (const Corrupt &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(e.what));
    }
    return 1;
}
