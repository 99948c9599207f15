#include "benchglossaries.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace bench {

namespace {

QString word(QRandomGenerator &random, int from, int to)
{
    QString w;
    const int length = from + int(random.bounded(to - from + 1));
    for (int c = 0; c < length; ++c)
        w += Letters.at(int(random.bounded(Letters.size())));
    return w;
}

} // namespace

QList<fixture::Entry> makeRows(int count)
{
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
    fixture::writeGlossary(folder + QLatin1String("/glos.part"), store, makeRows(count));
    QFile::rename(folder + QLatin1String("/glos.part"), folder + QLatin1String("/glos"));
}

} // namespace bench
