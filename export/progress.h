#pragma once

// A one-line progress indicator on stderr: shown only on a terminal, and only once the work has
// taken more than a moment, so that quick runs and redirected output stay silent.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

namespace exporting {

class Progress
{
public:
    explicit Progress(bool wanted);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void read(std::int64_t rows)
    {
        if (m_enabled && (rows & 0xFFF) == 0)
            show(QStringLiteral("прочитано строк: %L1").arg(rows));
    }
    void written(std::int64_t rows, std::int64_t total)
    {
        if (m_enabled && (rows & 0xFFF) == 0)
            show(QStringLiteral("записано строк: %L1 из %L2").arg(rows).arg(total));
    }
    void sorting() { show(QStringLiteral("термины упорядочиваются…")); }
    // Clears the line.
    void done();

private:
    void show(const QString &text);

    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_started;
    std::int64_t m_lastShownMs = 0;
};

} // namespace exporting
