#pragma once

// A one-line progress indicator on stderr: shown only on a terminal, and only once the work has
// taken more than a moment, so that quick runs and redirected output stay silent.

#include "system.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

namespace exporting {

// A count as Russian text writes it: from five digits on, groups of three apart by a no-break
// space («258 048», «1 000 000»; «4096» as it is).
QString groupedDigits(std::int64_t number);

class Progress
{
public:
    explicit Progress(bool wanted);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Each also stops the export where an interruption has asked it to (sys::Interrupted).
    void read(std::int64_t rows)
    {
        sys::stopIfAsked();
        if (m_enabled && (rows & 0xFFF) == 0)
            show(QStringLiteral("прочитано строк: %1").arg(groupedDigits(rows)));
    }
    void written(std::int64_t rows, std::int64_t total)
    {
        sys::stopIfAsked();
        if (m_enabled && (rows & 0xFFF) == 0)
            show(QStringLiteral("записано строк: %1 из %2").arg(groupedDigits(rows), groupedDigits(total)));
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
