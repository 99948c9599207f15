#include "progress.h"

#include <unistd.h>

namespace exporting {

namespace {

// How long the work runs before the indicator appears, and how often it changes then.
constexpr std::int64_t MomentMs = 700;
constexpr std::int64_t IntervalMs = 200;

void writeAll(const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, at, size_t(left));
        if (n <= 0)
            return;
        at += n;
        left -= n;
    }
}

} // namespace

QString groupedDigits(std::int64_t number)
{
    QString digits = QString::number(number < 0 ? -(number + 1) + 1ULL : quint64(number));
    if (digits.size() >= 5)
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QChar(0x00A0));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

Progress::Progress(bool wanted)
    : m_enabled(wanted && ::isatty(STDERR_FILENO) == 1)
{
    m_started.start();
}

Progress::~Progress()
{
    done();
}

void Progress::show(const QString &text)
{
    if (!m_enabled)
        return;
    const std::int64_t now = m_started.elapsed();
    // Texts that come too early are dropped, not queued: after one drawn at 750 ms, 900 is skipped
    // and 950 drawn.
    if (now < MomentMs || (m_shown && now - m_lastShownMs < IntervalMs))
        return;
    m_lastShownMs = now;
    m_shown = true;
    // Erasing first keeps a shorter text from leaving the tail of a longer one.
    writeAll("\r\033[K" + text.toUtf8());
}

void Progress::done()
{
    // A repeated call, such as the destructor's, writes nothing.
    if (m_shown)
        writeAll("\r\033[K");
    m_shown = false;
}

} // namespace exporting
