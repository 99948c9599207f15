#include "outputfile.h"
#include "writers.h"

#include <string>

namespace exporting {

namespace {

// Tab, newline, carriage return and backslash as \t \n \r \\; every other byte as it is.
void appendEscaped(std::string &line, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\\': line += "\\\\"; break;
        default: line += c;
        }
    }
}

} // namespace

void writeTsv(const Entries &entries, const QString &output, Progress &progress)
{
    OutputFile file(output);
    file.write(QByteArrayLiteral("slovo\topredelenie\n"));
    std::string line;
    const int count = entries.count();
    for (int i = 0; i < count; ++i) {
        line.clear();
        const QByteArray term = entries.term(i).toUtf8();
        appendEscaped(line, std::string_view(term.constData(), std::size_t(term.size())));
        line += '\t';
        appendEscaped(line, entries.definition(i).value_or(std::string_view()));
        line += '\n';
        file.write(line.data(), line.size());
        progress.written(i + 1, count);
    }
    file.finish();
    file.commit();
}

} // namespace exporting
