/*
 * Reads a glossary's text in one pass over its lines. Definition lines gather in a list, which is
 * trimmed, joined and stored in the latest entry when the next term line or the end of the text
 * arrives; until then that entry's second half is empty.
 */
#include "glossarytext.h"

#include <QStringList>

#include <stdexcept>

namespace {

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

QString joinTrimmed(QStringList lines)
{
    while (!lines.isEmpty() && isBlank(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
    return lines.join(u'\n');
}

} // namespace

QList<QPair<QString, QString>> parseGlossaryText(const QString &text)
{
    QList<QPair<QString, QString>> entries;
    QStringList definition;
    const QString body = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    const QStringList lines = body.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u"## ")) {
            if (!entries.isEmpty())
                entries.last().second = joinTrimmed(definition);
            entries.append({line.mid(3), QString()});
            definition.clear();
        } else if (line.startsWith(u'#')) {
            // Skipped even inside a definition, where the lines around it join directly: "a",
            // "#x", "b" gives "a\nb".
            continue;
        } else if (entries.isEmpty()) {
            // A definition with no term is a typo in the source, most often a term line without its space.
            if (!isBlank(line))
                throw std::runtime_error("line " + std::to_string(i + 1) + ": text before the first \"## \" term");
        } else {
            definition.append(line);
        }
    }
    // No term line follows the last term, so its definition is stored here.
    if (!entries.isEmpty())
        entries.last().second = joinTrimmed(definition);
    return entries;
}
