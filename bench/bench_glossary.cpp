// Ведарий at scale: a glossary of a million terms (or the count given), in each store.
// Prints how long opening, filling the list, first paint and lookups take. Not a test.
//
//   bench_glossary [rows] [sqlite|access|both]

#include "db/ado.h"
#include "glossary.h"
#include "glossaryfixture.h"
#include "tapplication.h"
#include "unit1.h"
#include "widgets/tlistbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QList<fixture::Entry> makeRows(int count)
{
    // Terms in no order, with repeats, of the lengths and letters real glossaries have.
    static const QString letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    QRandomGenerator random(20261222);
    QList<fixture::Entry> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString term;
        const int length = 4 + int(random.bounded(12));
        for (int c = 0; c < length; ++c)
            term += letters.at(int(random.bounded(letters.size())));
        if (i % 3 == 0)
            term[0] = term.at(0).toUpper();
        rows.append({term, QStringLiteral("Определение термина %1: %2").arg(i).arg(term.repeated(3))});
    }
    return rows;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, double ms)
{
    std::printf("  %-44s %10.1f ms\n", what, ms);
}

void bench(fixture::Store store, const QList<fixture::Entry> &rows)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    std::printf("%s, %lld rows\n", qPrintable(fixture::storeName(store)), qlonglong(rows.size()));
    QElapsedTimer timer;
    timer.start();
    fixture::writeGlossary(dir.filePath("glos"), store, rows);
    report("writing the fixture (not the program)", msSince(timer));

    {
        // The read alone, without the list: what the store costs.
        QObject owner;
        auto *connection = new TADOConnection(&owner);
        auto *table = new TADOTable(&owner);
        auto *term = new TWideStringField(table, glossary::TermColumn);
        new TMemoField(table, glossary::DefinitionColumn);
        glossary::configureConnection(*connection);
        glossary::configureTable(*table, *connection);
        timer.restart();
        table->Open();
        qint64 characters = 0;
        glossary::enumerateTerms(*table, *term, [&](const QString &t, db::RowKey) { characters += t.size(); });
        report("opening and reading every term, no list", msSince(timer));
    }

    timer.restart();
    auto form = std::make_unique<TForm1>();
    report("building the window and opening the file", msSince(timer));
    timer.restart();
    form->show();
    report("the fill: enumeration and one sort", msSince(timer));
    timer.restart();
    QPixmap frame = form->grab();
    report("first paint", msSince(timer));

    TListBox *list = form->ListBox1;
    QRandomGenerator random(7);
    constexpr int lookups = 200;
    timer.restart();
    for (int i = 0; i < lookups; ++i) {
        const int at = int(random.bounded(list->items().Count()));
        glossary::lookupTerm(*form->ADOQuery1, list->items().Strings(at), list->items().occurrence(at),
                             list->items().Objects(at));
    }
    report("lookup of a remembered row (mean)", msSince(timer) / lookups);
    timer.restart();
    for (int i = 0; i < 3; ++i) {
        const int at = int(random.bounded(list->items().Count()));
        glossary::lookupTerm(*form->ADOQuery1, list->items().Strings(at), list->items().occurrence(at), -1);
    }
    report("lookup by search, the row not remembered (mean)", msSince(timer) / 3);
    timer.restart();
    for (int i = 0; i < 20; ++i)
        list->strings().findPrefix(QStringLiteral("ящ"));
    report("incremental search near the end (mean)", msSince(timer) / 20);
    form.reset();
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 1'000'000;
    const QString which = args.size() > 2 ? args.at(2) : QStringLiteral("both");
    const QList<fixture::Entry> rows = makeRows(count);
    if (which != QLatin1String("access"))
        bench(fixture::Store::Sqlite, rows);
    if (which != QLatin1String("sqlite"))
        bench(fixture::Store::Jet, rows);
    return 0;
}
