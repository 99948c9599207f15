#include "skinoptions.h"

#include <QStringDecoder>

std::optional<SkinOptions> SkinOptions::parse(const QByteArray &text, QString *error)
{
    if (text.size() > MaxSize) {
        *error = QStringLiteral("Options.dat is too large");
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(text);
    if (decoder.hasError()) {
        *error = QStringLiteral("Options.dat is not valid UTF-8");
        return std::nullopt;
    }
    if (decoded.startsWith(QChar(0xfeff)))
        decoded.remove(0, 1);

    SkinOptions options;
    QString current;
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                *error = QStringLiteral("line %1: malformed section header").arg(lineNo);
                return std::nullopt;
            }
            current = line.mid(1, line.size() - 2).trimmed().toUpper();
            if (current.isEmpty()) {
                *error = QStringLiteral("line %1: empty section name").arg(lineNo);
                return std::nullopt;
            }
            if (options.m_sections.try_emplace(current).second)
                options.m_order.append(current);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("line %1: expected Key=Value").arg(lineNo);
            return std::nullopt;
        }
        if (current.isEmpty()) {
            *error = QStringLiteral("line %1: key outside a section").arg(lineNo);
            return std::nullopt;
        }
        QString value = line.mid(eq + 1);
        const qsizetype comment = value.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            value.truncate(comment);
        options.m_sections[current].append({line.left(eq).trimmed(), value.trimmed(), lineNo});
    }
    return options;
}
