#include "skindata.h"

#include "skinarchive.h"
#include "skinbitmap.h"
#include "skinfile.h"
#include "skinoptions.h"
#include "skinsections.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The order must follow SkinState: storageKey indexes this array with the enum value, and
// readEntry turns a position found here back into a state.
constexpr std::array StateNames{"normal", "hot", "pressed", "disabled", "focused"};

// Folds the case so that lookups ignore it: section "General", name "FontColor" and state Normal
// give "GENERAL/fontcolor.normal". The state is always spelled out, also for Normal.
QString storageKey(const QString &section, const QString &name, SkinState state)
{
    return section.toUpper() + QLatin1Char('/') + name.toLower() + QLatin1Char('.')
           + QLatin1String(StateNames[size_t(state)]);
}

// Integer keys and the values that make sense for them; anything else is refused so that a
// mistyped skin falls through instead of drawing a 10000-pixel caption.
struct NumberRange
{
    const char *key;
    int min;
    int max;
};
// Looked up by key name alone, so a key has the same range in whichever section it stands. Names
// are in lower case because readEntry lowers the key before comparing. Both ends are included.
constexpr NumberRange NumberRanges[] = {
    {"version", 1, 1},   {"height", 0, 128}, {"borderwidth", 0, 64}, {"framewidth", 0, 32},  {"width", 4, 64},
    {"fontsize", 4, 72}, {"bold", 0, 1},     {"arrowsize", 2, 32},   {"textindent", 0, 256},
};

// Takes "#FF8000" or "255, 128, 0"; blanks around the decimal parts are allowed. A part that is no
// number or lies outside 0 to 255 refuses the whole value, as does a count of parts other than
// three.
std::optional<QColor> parseColor(const QString &value)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (hex.match(value).hasMatch())
        return QColor::fromString(value);
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255)
            return std::nullopt;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

// Succeeds only with exactly count numbers, each from min to max inclusive. An empty value splits
// into one empty part, which toInt refuses, so it never passes as a number.
std::optional<QList<int>> parseInts(const QString &value, int count, int min, int max)
{
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != count)
        return std::nullopt;
    QList<int> result;
    for (const QString &part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok || v < min || v > max)
            return std::nullopt;
        result.append(v);
    }
    return result;
}

// The value under key, or fallback when there is none.
template <typename T> T valueOr(const SkinData::Values<T> &values, const QString &key, T fallback = T())
{
    const auto it = values.find(key);
    return it != values.end() ? it->second : fallback;
}

// A failed read becomes an empty array, which fromFolder tests for after the three reads.
QByteArray readBounded(const QString &path, qint64 limit, QString *error)
{
    return readSkinFile(path, limit, error).value_or(QByteArray());
}

} // namespace

std::shared_ptr<const SkinData> SkinData::fromFiles(const Files &files, QString *error)
{
    // Filled while still mutable; callers receive it only as a pointer to const, and only after
    // load has succeeded. On failure the partly filled object is dropped here.
    auto skin = std::make_shared<SkinData>();
    if (!skin->load(files, error))
        return nullptr;
    return skin;
}

std::shared_ptr<const SkinData> SkinData::fromArchive(const QByteArray &archive, QString *error)
{
    const auto files = SkinArchive::read(archive, error);
    return files ? fromFiles(*files, error) : nullptr;
}

std::shared_ptr<const SkinData> SkinData::fromFolder(const QString &folder, QString *error)
{
    // Skins made on Windows may spell the member names in any case.
    // Devices, pipes and folders of those names too: they make the skin unusable, not absent.
    const QStringList present =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // Gives the full path of the first listed name that matches, in the spelling found on disk, or
    // an empty string when there is none.
    auto find = [&](const char *wanted) -> QString {
        for (const QString &name : present) {
            if (name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return QDir(folder).filePath(name);
        }
        return {};
    };
    const QString options = find(OptionsFileName);
    const QString master = find(MasterFileName);
    const QString buttonHuge = find(ButtonHugeFileName);
    if (options.isEmpty() || master.isEmpty() || buttonHuge.isEmpty()) {
        *error = QStringLiteral("%1 lacks one of the skin files").arg(folder);
        return nullptr;
    }
    Files files;
    files.options = readBounded(options, SkinOptions::MaxSize, error);
    files.master = readBounded(master, SkinBitmap::MaxFileSize, error);
    files.buttonHuge = readBounded(buttonHuge, SkinBitmap::MaxFileSize, error);
    if (files.options.isEmpty() || files.master.isEmpty() || files.buttonHuge.isEmpty())
        return nullptr;
    return fromFiles(files, error);
}

std::shared_ptr<const SkinData> SkinData::fromStored(Stored stored)
{
    auto skin = std::make_shared<SkinData>();
    skin->m_stored = std::move(stored);
    return skin;
}

bool SkinData::load(const Files &files, QString *error)
{
    const auto options = SkinOptions::parse(files.options, error);
    if (!options || !decodeBitmaps(files, error))
        return false;
    for (const QString &section : options->sections()) {
        m_stored.sections.insert(section);
        for (const SkinOptions::Entry &entry : options->entries(section)) {
            if (const std::optional<QString> why = readEntry(section, entry.key, entry.value)) {
                *error = QStringLiteral("Options.dat line %1 (%2): %3").arg(entry.line).arg(entry.key, *why);
                return false;
            }
        }
    }
    // The regions are copies: the whole bitmaps are not kept.
    m_bitmaps = {};
    return validate(error);
}

bool SkinData::decodeBitmaps(const Files &files, QString *error)
{
    const std::array<const QByteArray *, 2> bitmapData{&files.master, &files.buttonHuge};
    // One index runs over both arrays, so their sizes must agree. Position 0 is Master and 1 is
    // ButtonHuge, here and in readEntry.
    static_assert(bitmapData.size() == std::tuple_size_v<decltype(m_bitmaps)>);
    for (size_t i = 0; i < bitmapData.size(); ++i) {
        QString bitmapError;
        m_bitmaps[i] = SkinBitmap::decode(*bitmapData[i], &bitmapError);
        if (m_bitmaps[i].isNull()) {
            *error =
                QStringLiteral("%1: %2").arg(QLatin1String(i == 0 ? MasterFileName : ButtonHugeFileName), bitmapError);
            return false;
        }
    }
    return true;
}

std::optional<QString> SkinData::readEntry(const QString &section, const QString &entryKey, const QString &value)
{
    // "Name" or "Name.State".
    const QStringList keyParts = entryKey.split(QLatin1Char('.'));
    if (keyParts.size() > 2 || keyParts.first().isEmpty())
        return QStringLiteral("malformed key");
    const QString name = keyParts.first().toLower();
    SkinState state = SkinState::Normal;
    if (keyParts.size() == 2) {
        const auto it = std::find(StateNames.begin(), StateNames.end(), keyParts.at(1).toLower());
        if (it == StateNames.end())
            return QStringLiteral("unknown state");
        state = SkinState(it - StateNames.begin());
    }
    const QString key = storageKey(section, name, state);

    // The kind of value follows from the key's name.
    if (name.endsWith(QLatin1String("color"))) {
        const auto color = parseColor(value);
        if (!color)
            return QStringLiteral("colour expected as R,G,B or #RRGGBB");
        m_stored.colors.insert_or_assign(key, *color);
        return std::nullopt;
    }
    if (name.endsWith(QLatin1String("image"))) {
        static const QRegularExpression region(QStringLiteral("^(master|buttonhuge)\\s*:\\s*(.+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
        const auto match = region.match(value);
        const auto rect = match.hasMatch() ? parseInts(match.captured(2), 4, 0, SkinBitmap::MaxSide) : std::nullopt;
        if (!rect)
            return QStringLiteral("region expected as Master: x, y, w, h");
        const QImage &bitmap =
            m_bitmaps[match.captured(1).compare(QLatin1String("master"), Qt::CaseInsensitive) == 0 ? 0 : 1];
        const QRect r((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]);
        if (r.isEmpty() || !bitmap.rect().contains(r))
            return QStringLiteral("region lies outside the bitmap");
        m_stored.images.insert_or_assign(key, bitmap.copy(r));
        return std::nullopt;
    }
    if (name.endsWith(QLatin1String("margins"))) {
        const auto m = parseInts(value, 4, 0, 256);
        if (!m || state != SkinState::Normal)
            return QStringLiteral("margins expected as left, top, right, bottom");
        m_stored.margins.insert_or_assign(key, QMargins((*m)[0], (*m)[1], (*m)[2], (*m)[3]));
        return std::nullopt;
    }
    const auto range = std::find_if(std::begin(NumberRanges), std::end(NumberRanges),
                                    [&](const NumberRange &r) { return name == QLatin1String(r.key); });
    if (range != std::end(NumberRanges)) {
        const auto n = parseInts(value, 1, range->min, range->max);
        if (!n)
            return QStringLiteral("number from %1 to %2 expected").arg(range->min).arg(range->max);
        m_stored.numbers.insert_or_assign(key, n->first());
        return std::nullopt;
    }
    m_stored.texts.insert_or_assign(key, value);
    return std::nullopt;
}

bool SkinData::validate(QString *error) const
{
    // Margins must leave a centre in every state image they slice.
    for (const auto &[key, image] : m_stored.images) {
        QString marginsKey = key.section(QLatin1Char('.'), 0, 0);
        marginsKey.chop(int(qstrlen("image")));
        marginsKey += QLatin1String("margins.normal");
        const QMargins m = valueOr(m_stored.margins, marginsKey);
        if (m.left() + m.right() > image.width() || m.top() + m.bottom() > image.height()) {
            *error = QStringLiteral("Options.dat: margins larger than the image %1").arg(key);
            return false;
        }
    }

    if (number(SkinSections::General, QStringLiteral("Version"), 0) != 1) {
        *error = QStringLiteral("Options.dat: [GENERAL] Version=1 missing");
        return false;
    }
    for (const char *required : {"Color", "FontColor", "BorderColor"}) {
        if (!color(SkinSections::General, QLatin1String(required)).isValid()) {
            *error = QStringLiteral("Options.dat: [GENERAL] %1 missing").arg(QLatin1String(required));
            return false;
        }
    }
    return true;
}

bool SkinData::hasSection(const QString &section) const
{
    return m_stored.sections.contains(section.toUpper());
}

QColor SkinData::color(const QString &section, const QString &key, SkinState state) const
{
    const auto it = m_stored.colors.find(storageKey(section, key, state));
    if (it != m_stored.colors.end())
        return it->second;
    return state == SkinState::Normal ? QColor() : color(section, key, SkinState::Normal);
}

QImage SkinData::image(const QString &section, const QString &key, SkinState state) const
{
    const auto it = m_stored.images.find(storageKey(section, key, state));
    if (it != m_stored.images.end())
        return it->second;
    return state == SkinState::Normal ? QImage() : image(section, key, SkinState::Normal);
}

QMargins SkinData::margins(const QString &section, const QString &imageKey) const
{
    QString key = imageKey;
    if (key.endsWith(QLatin1String("image"), Qt::CaseInsensitive))
        key.chop(5);
    return valueOr(m_stored.margins, storageKey(section, key + QLatin1String("Margins"), SkinState::Normal));
}

int SkinData::number(const QString &section, const QString &key, int fallback) const
{
    return valueOr(m_stored.numbers, storageKey(section, key, SkinState::Normal), fallback);
}

QString SkinData::text(const QString &section, const QString &key) const
{
    return valueOr(m_stored.texts, storageKey(section, key, SkinState::Normal));
}
