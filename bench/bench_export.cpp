// vedary-export at scale: a glossary of 1M terms (or the sizes given) in each store exported to
// each format, beside a floor that reads the same rows through the engine's C API and writes them
// with the same library. Not a test.
//
//   bench_export [--sizes 1000000] [--stores sqlite,access] [--formats sqlite,stardict,tsv]
//                [--runs 3] [--data DIR]
//
// Every run is its own process, timed from launch to exit, with its peak resident memory as the
// kernel counts it; export and floor runs alternate and the medians are printed, with the export's
// time as a multiple of the floor's. The glossaries are those bench_glossary writes (the same
// folders in DIR, written once and reused).

#include "benchglossaries.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Measured
{
    double ms = 0;
    double rssMb = 0;
    bool ok = false;
};

// Runs a program to its end through bench_peak: wall time, peak RSS, success.
Measured measure(const QString &peak, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(peak, QStringList{program} + arguments);
    process.waitForFinished(-1);
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 6)
        return {};
    return {words[1].toDouble(), words[3].toDouble() / 1024, words[5].toInt() == 0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void clear(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bench::Options options;
    options.sizes = {1'000'000};
    options.runs = 3;
    QStringList formats{QStringLiteral("sqlite"), QStringLiteral("stardict"), QStringLiteral("tsv")};
    bench::parseOptions(args, options, [&](const QString &name, const QString &value) {
        if (name == QLatin1String("--formats"))
            formats = value.split(QLatin1Char(','));
    });
    const int runs = options.runs;
    const QString exporter = QStringLiteral(VEDARY_EXPORT);
    const QString floor = QCoreApplication::applicationDirPath() + QLatin1String("/bench_export_floor");
    const QString peak = QCoreApplication::applicationDirPath() + QLatin1String("/bench_peak");
    const QString extension[] = {QStringLiteral("sqlite"), QStringLiteral("ifo"), QStringLiteral("tsv")};

    std::printf("%d runs each, medians\n\n", runs);
    std::printf("%-7s %9s %-9s | %8s %8s %6s | %8s %8s %6s\n", "store", "terms", "format", "floor ms", "export",
                "×floor", "floor MB", "RSS MB", "×");
    std::fflush(stdout);
    bool failed = false;
    QTemporaryDir out;
    for (const fixture::Store store : options.stores) {
        for (const int count : options.sizes) {
            const QString folder = bench::glossaryFolder(options.data, store, count);
            bench::ensureGlossary(folder, store, count);
            const QString glos = folder + QLatin1String("/glos");
            for (const QString &format : formats) {
                const qsizetype f = format == QLatin1String("sqlite") ? 0 : format == QLatin1String("stardict") ? 1 : 2;
                const QString output = out.filePath(QStringLiteral("out.") + extension[f]);
                std::vector<double> floorMs, exportMs, floorMb, exportMb;
                for (int r = 0; r < runs; ++r) {
                    clear(out.path());
                    const Measured base = measure(peak, floor, {fixture::storeName(store), glos, format, output});
                    clear(out.path());
                    const Measured mine = measure(
                        peak, exporter, {QStringLiteral("--quiet"), QStringLiteral("--format"), format, glos, output});
                    failed = failed || !base.ok || !mine.ok;
                    floorMs.push_back(base.ms);
                    exportMs.push_back(mine.ms);
                    floorMb.push_back(base.rssMb);
                    exportMb.push_back(mine.rssMb);
                }
                clear(out.path());
                const double fm = median(floorMs), em = median(exportMs), fr = median(floorMb), er = median(exportMb);
                std::printf("%-7s %9d %-9s | %8.0f %8.0f %6.2f | %8.1f %8.1f %6.2f\n",
                            qPrintable(fixture::storeName(store)), count, qPrintable(format), fm, em, em / fm, fr, er,
                            er / fr);
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nfloor: the rows read through the engine's C API in the store's order and written with the same\n"
                "library, each file put on the disk; export: vedary-export --quiet, launch to exit. RSS: peak\n"
                "resident memory of the process.\n");
    if (failed)
        std::fprintf(stderr, "a run failed\n");
    return failed ? 1 : 0;
}
