#include "mainicon.h"

#include <QIconEngine>

#include <array>
#include <optional>

// Q_INIT_RESOURCE must be called outside any namespace; it also makes the linker keep the
// icon resource, which lives in this static library.
static void initIconResource()
{
    Q_INIT_RESOURCE(icon);
}

namespace {

constexpr std::array IconSizes{16, 32, 48, 64, 72, 96, 128};

// The icon's sizes are known without reading a file; the PNG files are decoded only when a
// picture of the icon is first asked for (a window system that shows it, a test), never when
// the program merely sets it. Every request then goes to an ordinary QIcon of the seven files.
class MainIconEngine : public QIconEngine
{
public:
    QIconEngine *clone() const override { return new MainIconEngine(*this); }
    QString key() const override { return QStringLiteral("VedaryMainIcon"); }
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (const int size : IconSizes)
                sizes.append(QSize(size, size));
        return sizes;
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return decoded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return decoded().pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    const QIcon &decoded()
    {
        if (!m_decoded) {
            m_decoded.emplace();
            for (const int size : IconSizes)
                m_decoded->addFile(QStringLiteral(":/icons/mainicon-%1.png").arg(size), QSize(size, size));
        }
        return *m_decoded;
    }

    std::optional<QIcon> m_decoded;
};

} // namespace

QIcon mainIcon()
{
    initIconResource();
    return QIcon(new MainIconEngine);
}
