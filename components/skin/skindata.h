#pragma once

#include "skinsections.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMargins>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>

// The visual state a skin element is drawn in. A state a section does not define falls
// back to Normal.
enum class SkinState { Normal, Hot, Pressed, Disabled, Focused };

// One loaded skin: the typed, checked contents of Options.dat with the image regions cut
// out of Master.bmp and ButtonHuge.bmp. Immutable once loaded, so the style, the form frame
// and the caption bar share it.
class SkinData
{
public:
    // The three members of a skin package, as bytes.
    struct Files
    {
        QByteArray options;
        QByteArray master;
        QByteArray buttonHuge;
    };

    static constexpr auto OptionsFileName = "Options.dat";
    static constexpr auto MasterFileName = "Master.bmp";
    static constexpr auto ButtonHugeFileName = "ButtonHuge.bmp";

    // What a loaded skin holds, as the painter reads it: the sections present (upper case) and
    // each value under its key "SECTION/name.state" (name in lower case), the images cut out
    // of the bitmaps as premultiplied ARGB. A build step writes a skin out in this form so that
    // the program holds it ready-made, with nothing to unpack or decode.
    // Standard containers, not QHash: a skin is built where memory may run out, and their
    // insertion reports that as std::bad_alloc, where QHash grows inside a noexcept function
    // and so ends the program.
    template <typename T> using Values = std::map<QString, T>;
    struct Stored
    {
        std::set<QString> sections;
        Values<QColor> colors;
        Values<QImage> images;
        Values<QMargins> margins;
        Values<int> numbers;
        Values<QString> texts;
    };

    // Each returns nullptr and sets *error when the skin cannot be used.
    static std::shared_ptr<const SkinData> fromFiles(const Files &files, QString *error);
    static std::shared_ptr<const SkinData> fromArchive(const QByteArray &archive, QString *error);
    static std::shared_ptr<const SkinData> fromFolder(const QString &folder, QString *error);
    // A skin as stored() gave it, taken as it is: it was checked when it was first loaded.
    static std::shared_ptr<const SkinData> fromStored(Stored stored);

    const Stored &stored() const { return m_stored; }

    QString name() const { return text(SkinSections::General, QStringLiteral("Name")); }
    bool hasSection(const QString &section) const;

    // Section and key names are case-insensitive. A key of a state the section lacks falls
    // back to the Normal one; a missing key gives an invalid colour / a null image.
    QColor color(const QString &section, const QString &key, SkinState state = SkinState::Normal) const;
    QImage image(const QString &section, const QString &key, SkinState state = SkinState::Normal) const;
    // The nine-slice margins of the image key "<Prefix>Image" are stored as "<Prefix>Margins".
    QMargins margins(const QString &section, const QString &imageKey) const;
    int number(const QString &section, const QString &key, int fallback) const;
    QString text(const QString &section, const QString &key) const;

private:
    // Loading: the bitmaps, then every entry read as the kind of value its key names, then the
    // checks that need the whole skin.
    bool load(const Files &files, QString *error);
    bool decodeBitmaps(const Files &files, QString *error);
    // Why the entry cannot be used, or nothing when it is stored.
    std::optional<QString> readEntry(const QString &section, const QString &key, const QString &value);
    bool validate(QString *error) const;

    std::array<QImage, 2> m_bitmaps; // Master, ButtonHuge, while loading
    Stored m_stored;
};
