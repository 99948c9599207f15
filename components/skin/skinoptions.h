#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The raw text of Options.dat: sections of "Key=Value" lines. QSettings only reads INI
// files from disk, and skins are read from memory (inside an archive), so this is a small
// parser of our own. It only splits the text; SkinData gives the values their types.
class SkinOptions
{
public:
    static constexpr qsizetype MaxSize = qsizetype(256) * 1024;

    struct Entry
    {
        QString key;   // as written, e.g. "Image.Hot"
        QString value; // trimmed, comment removed
        int line = 0;
    };

    // Parses UTF-8 text (an optional BOM, LF or CRLF line ends). Lines are "[Section]",
    // "Key=Value", blank, or comments starting with ';' or '#'. A ';' after a value starts a
    // comment too. Returns nothing and sets *error for anything else.
    static std::optional<SkinOptions> parse(const QByteArray &text, QString *error);

    // Section names in upper case, in the order they first appear.
    QStringList sections() const { return m_order; }
    QList<Entry> entries(const QString &section) const
    {
        const auto it = m_sections.find(section);
        return it != m_sections.end() ? it->second : QList<Entry>();
    }
    bool hasSection(const QString &section) const { return m_sections.contains(section); }

private:
    QStringList m_order;
    std::map<QString, QList<Entry>> m_sections; // not QHash: see SkinData::Stored
};
