// jetwrite <input.txt> <output.mdb>: builds an Access (Jet 4) glossary from its text form
// (see glossarytext.h), as the table "glossary" (slovo, opredelenie).

#include "glossarytext.h"
#include "jetwriter.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The program's own name counts as the first argument. Wrong usage exits with 2, a failed run
    // with 1.
    if (args.size() != 3) {
        std::fputs("usage: jetwrite <input.txt> <output.mdb>\n", stderr);
        return 2;
    }
    const QString &input = args[1];
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "jetwrite: %s: %s\n", qPrintable(input), qPrintable(in.errorString()));
        return 1;
    }
    try {
        QList<QPair<jetwriter::Cell, jetwriter::Cell>> rows;
        for (const auto &[term, definition] : parseGlossaryText(QString::fromUtf8(in.readAll())))
            rows.append({term, definition});
        // Reached only once the whole text has parsed, so a malformed input leaves an existing
        // output file as it was.
        jetwriter::write(args[2], {jetwriter::glossaryTable(rows)});
    } catch (const std::exception &e) {
        // A failure to save names the output path in its own message, after the input path printed
        // here.
        std::fprintf(stderr, "jetwrite: %s: %s\n", qPrintable(input), e.what());
        return 1;
    }
    return 0;
}
