// vedary-export at scale: a glossary of 1M terms (or the sizes given) in each store exported to
// each format, beside a floor that reads the same rows sorted by the term through the engine's C
// API and writes them with the same library, and beside the viewer's own peak memory on the same
// glossary. Not a test.
//
//   bench_export [--sizes 1000000] [--stores sqlite,access] [--formats sqlite,stardict,tsv]
//                [--runs 3] [--data DIR]
//
// Every run is its own process, timed from launch to exit, with its peak resident memory as the
// kernel counts it; export and floor runs alternate and the medians are printed, with the export's
// time as a multiple of the floor's and its peak as a multiple of the viewer's (bench_glossary
// --viewer, offscreen, in the glossary's folder: the list painted and looked up in). The glossaries are those
// bench_glossary writes (the same folders in DIR, written once and reused).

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

// The viewer's peak resident memory over the glossary in folder, in MB: the whole process, from
// its start until the list has been painted and looked up in.
double viewerPeakMb(const QString &folder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QCoreApplication::applicationDirPath() + QLatin1String("/bench_glossary"),
                  {QStringLiteral("--viewer")});
    process.waitForFinished(-1);
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("rssafter "))
            return line.mid(9).toDouble() / 1024;
    return 0;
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
    std::printf("%-7s %9s %-9s | %8s %8s %6s | %8s %8s %8s %7s\n", "store", "terms", "format", "floor ms", "export",
                "×floor", "floor MB", "viewer", "export", "×viewer");
    std::fflush(stdout);
    bool failed = false;
    QTemporaryDir out;
    for (const fixture::Store store : options.stores) {
        for (const int count : options.sizes) {
            const QString folder = bench::glossaryFolder(options.data, store, count);
            bench::ensureGlossary(folder, store, count);
            const QString glos = folder + QLatin1String("/glos");
            std::vector<double> viewerMb;
            viewerMb.reserve(std::size_t(runs));
            for (int r = 0; r < runs; ++r)
                viewerMb.push_back(viewerPeakMb(folder));
            const double vr = median(viewerMb);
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
                std::printf("%-7s %9d %-9s | %8.0f %8.0f %6.2f | %8.1f %8.1f %8.1f %7.2f\n",
                            qPrintable(fixture::storeName(store)), count, qPrintable(format), fm, em, em / fm, fr, vr,
                            er, vr > 0 ? er / vr : 0.0);
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nfloor: the rows read through the engine's C API sorted by the term (SQLite's ORDER BY slovo;\n"
                "libmdb's rows held and sorted) and written with the same library, each file put on the disk;\n"
                "export: vedary-export --quiet, launch to exit. MB: peak resident memory of the process; viewer:\n"
                "the viewer on the same glossary, its list painted and looked up in.\n");
    if (failed)
        std::fprintf(stderr, "a run failed\n");
    return failed ? 1 : 0;
}
