/*
 * Builds pseudo-random glossary rows, stores them on disk and reads the benchmarks' command line.
 * A caller gets a path from glossaryFolder and passes it to ensureGlossary with the same store and
 * count, which calls makeRows only when the file is absent. Nothing is shared between calls.
 */
#include "benchglossaries.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

QString word(QRandomGenerator &random, int from, int to)
{
    QString w;
    // bounded() excludes its limit, so the + 1 makes to itself reachable.
    const int length = from + int(random.bounded(to - from + 1));
    for (int c = 0; c < length; ++c)
        w += Letters.at(int(random.bounded(Letters.size())));
    return w;
}

} // namespace

QList<fixture::Entry> makeRows(int count)
{
    // The fixed seed gives the same rows on each run, and a smaller count gives the first rows of
    // a larger one.
    QRandomGenerator random(20261222);
    QList<fixture::Entry> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString term = word(random, 4, 15);
        if (i % 3 == 0)
            term[0] = term.at(0).toUpper();
        const int length = 50 + int(random.bounded(451));
        QString definition;
        while (definition.size() < length)
            definition += word(random, 2, 10) + QLatin1Char(' ');
        // The last word may overshoot: at length 50, a text of 48 plus a five-letter word and its
        // space is cut from 54.
        definition.truncate(length);
        rows.append({term, definition});
    }
    return rows;
}

QString glossaryFolder(const QString &data, fixture::Store store, int count)
{
    return QDir(data).filePath(
        QStringLiteral("%1-%2-v%3").arg(fixture::storeName(store)).arg(count).arg(FixtureVersion));
}

void ensureGlossary(const QString &folder, fixture::Store store, int count)
{
    if (QFile::exists(folder + QLatin1String("/glos")))
        return;
    QDir().mkpath(folder);
    std::fprintf(stderr, "writing %s ...\n", qPrintable(folder));
    // Written under another name and renamed last, so an interrupted write leaves no glos for the
    // check above to accept.
    fixture::writeGlossary(folder + QLatin1String("/glos.part"), store, makeRows(count));
    QFile::rename(folder + QLatin1String("/glos.part"), folder + QLatin1String("/glos"));
}

void parseOptions(const QStringList &args, Options &options,
                  const std::function<void(const QString &name, const QString &value)> &other)
{
    options.data = QDir::current().filePath(QStringLiteral("bench-data"));
    // Arguments go in pairs after the program name; a last name without a value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &value = args.at(i + 1);
        if (args.at(i) == QLatin1String("--sizes")) {
            options.sizes.clear();
            for (const QString &s : value.split(QLatin1Char(',')))
                options.sizes.append(s.toInt());
        } else if (args.at(i) == QLatin1String("--stores")) {
            options.stores.clear();
            for (const QString &s : value.split(QLatin1Char(',')))
                options.stores.append(s == QLatin1String("sqlite") ? fixture::Store::Sqlite : fixture::Store::Jet);
        } else if (args.at(i) == QLatin1String("--runs")) {
            // Text that is no number converts to 0 and so becomes one run.
            options.runs = std::max(1, value.toInt());
        } else if (args.at(i) == QLatin1String("--data")) {
            options.data = value;
        } else {
            other(args.at(i), value);
        }
    }
}

} // namespace bench
