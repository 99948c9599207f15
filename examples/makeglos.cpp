// Builds a glossary file from the sample's text form: makeglos <text> <output> [sqlite|access]

#include "glossaryfixture.h"
#include "glossarytext.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

// Reads the whole text into memory, parses it and writes all entries in one call. Ends with 2 for
// a wrong number of arguments, 1 when the input cannot be opened or writing throws.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as one, so 3 or 4 here means two or three given arguments.
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "usage: makeglos <text> <output> [sqlite|access]\n");
        return 2;
    }
    QFile input(args.at(1));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makeglos: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    // Only the exact word access selects Jet.
    const auto store =
        args.size() == 4 && args.at(3) == QLatin1String("access") ? fixture::Store::Jet : fixture::Store::Sqlite;
    QList<fixture::Entry> rows;
    for (const auto &[term, definition] : parseGlossaryText(QString::fromUtf8(input.readAll())))
        rows.append({term, definition});
    try {
        fixture::writeGlossary(args.at(2), store, rows);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "makeglos: %s\n", error.what());
        return 1;
    }
    return 0;
}
