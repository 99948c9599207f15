// What the program compiles in: the internal Golden skin, the program icon, and the skin
// settings that tie them together.
#include "mainicon.h"
#include "skin/skindata.h"
#include "skin/tsskinmanager.h"
#include "internalskin.h"
#include "skinsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QtTest>

#include <zip.h>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Gives an empty array when the resource cannot be opened. The first test checks for that itself;
// the drawing test passes the result straight to SkinData::fromArchive() and relies on its error.
QByteArray internalArchive()
{
    QFile file(QStringLiteral(":/skins/Golden.asz"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSkinResources : public QObject
{
    Q_OBJECT

private slots:
    void internalArchiveIsDeflatedZip();
    void internalSkinDrawsEveryElement_data();
    void internalSkinDrawsEveryElement();
    void decodedSkinIsTheArchiveDecoded();
    void theProgramDrawsWithTheDecodedSkin();
    void iconSizes_data();
    void iconSizes();
    void executableIconHoldsEverySize();
    void programSettings();
};

void TestSkinResources::internalArchiveIsDeflatedZip()
{
    const QByteArray archive = internalArchive();
    QVERIFY(!archive.isEmpty());
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from the archive's bytes, so
    // the array must outlive the zip handle; being declared earlier, it is destroyed later.
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    QVERIFY(source);
    // zip_discard() closes the handle without writing anything. The handle owns the source once
    // opening succeeds; after a failure the source still belongs to the caller, hence the explicit
    // free below.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open_from_source(source, ZIP_RDONLY, &error), &zip_discard);
    if (!zip)
        zip_source_free(source);
    // The error is released before the QVERIFY, because a failing check returns from the function
    // at once and would skip the clean-up.
    zip_error_fini(&error);
    QVERIFY(zip);
    QStringList names;
    // The entry count is signed while the index parameter is unsigned, hence the casts. A failed
    // comparison inside the loop leaves the function, and the unique_ptr still closes the archive.
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        zip_stat_t stat;
        QCOMPARE(zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat), 0);
        QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
        names.append(QString::fromLatin1(stat.name));
    }
    // Sorting makes the order of entries in the archive irrelevant. The comparison is still exact,
    // so an extra, missing or duplicate file fails.
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("ButtonHuge.bmp"), QStringLiteral("Master.bmp"),
                                 QStringLiteral("Options.dat")}));

    QString loadError;
    const auto skin = SkinData::fromArchive(archive, &loadError);
    QVERIFY2(skin, qPrintable(loadError));
    QCOMPARE(skin->name(), QStringLiteral("Golden"));
}

void TestSkinResources::internalSkinDrawsEveryElement_data()
{
    // Each element the style draws, with the states that must look different from Normal.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<SkinState>>("states");
    // An empty list means that just the Normal image is checked: it must exist and have an opaque
    // pixel.
    const QList<SkinState> none;
    const QList<SkinState> button{SkinState::Hot, SkinState::Pressed, SkinState::Disabled};
    QTest::newRow("form frame") << "FORM"
                                << "Image" << none;
    QTest::newRow("caption") << "CAPTION"
                             << "Image" << none;
    QTest::newRow("close button") << "SPEEDBUTTON"
                                  << "Image" << button;
    // The push button adds Focused to the three shared states, so four images are compared with
    // Normal here.
    QTest::newRow("push button") << "BUTTON"
                                 << "Image" << (button + QList{SkinState::Focused});
    QTest::newRow("list frame") << "LISTBOX"
                                << "FrameImage" << none;
    QTest::newRow("list selection") << "LISTBOX"
                                    << "SelectionImage" << QList{SkinState::Disabled};
    QTest::newRow("edit frame") << "EDIT"
                                << "FrameImage" << none;
    QTest::newRow("scroll groove") << "SCROLLBAR"
                                   << "GrooveImage" << none;
    // Disabled is left out for the slider, so a skin that draws a disabled slider like a normal
    // one still passes.
    QTest::newRow("scroll slider") << "SCROLLBAR"
                                   << "SliderImage" << QList{SkinState::Hot, SkinState::Pressed};
    QTest::newRow("scroll buttons") << "SCROLLBAR"
                                    << "ButtonImage" << button;
    QTest::newRow("menu selection") << "MENU"
                                    << "SelectionImage" << none;
    QTest::newRow("menu icon line") << "ICOLINE"
                                    << "Image" << none;
}

void TestSkinResources::internalSkinDrawsEveryElement()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QList<SkinState>, states);
    QString error;
    const auto skin = SkinData::fromArchive(internalArchive(), &error);
    QVERIFY2(skin, qPrintable(error));
    // Without a state argument this is the image the others are measured against, the Normal one.
    const QImage normal = skin->image(section, key);
    QVERIFY(!normal.isNull());
    // Fully transparent images would draw nothing.
    bool opaque = false;
    // One pixel with an alpha of exactly 255 is enough and stops both loops. An image that is
    // translucent all over, even at 254, fails.
    for (int y = 0; y < normal.height() && !opaque; ++y) {
        for (int x = 0; x < normal.width() && !opaque; ++x)
            opaque = qAlpha(normal.pixel(x, y)) == 255;
    }
    QVERIFY(opaque);
    for (SkinState state : states) {
        const QImage other = skin->image(section, key, state);
        // Images of different sizes compare as unequal, so the size is checked first. Otherwise a
        // wrongly cut state image would pass the next check for the wrong reason.
        QCOMPARE(other.size(), normal.size());
        // Each state is compared with Normal and not with the other states, so Hot and Pressed may
        // look the same.
        QVERIFY2(other != normal, qPrintable(QStringLiteral("state %1 looks like Normal").arg(int(state))));
    }
}

// The skin the program holds decoded draws every section in every state with the very pixels,
// colours, margins, numbers and texts that unpacking and decoding the archive gives.
void TestSkinResources::decodedSkinIsTheArchiveDecoded()
{
    QString error;
    const auto unpacked = SkinData::fromArchive(internalArchive(), &error);
    QVERIFY2(unpacked, qPrintable(error));
    const auto decoded = internalGoldenSkin();
    QVERIFY(decoded);
    const SkinData::Stored &want = unpacked->stored();
    const SkinData::Stored &got = decoded->stored();
    QVERIFY(got.sections == want.sections);
    QVERIFY(want.images.size() > 20);
    QCOMPARE(got.images.size(), want.images.size());
    for (const auto &[key, image] : want.images) {
        const auto found = got.images.find(key);
        QVERIFY2(found != got.images.end(), qPrintable(key));
        QCOMPARE(found->second.format(), QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(found->second == image, qPrintable(key));
    }
    QVERIFY(got.colors == want.colors);
    QVERIFY(got.margins == want.margins);
    QVERIFY(got.numbers == want.numbers);
    QVERIFY(got.texts == want.texts);
    // Through the lookups the painter makes, every image in every state, those a section lacks
    // falling back to Normal.
    for (const auto &[stored, image] : want.images) {
        const QString section = stored.section(QLatin1Char('/'), 0, 0);
        const QString name = stored.section(QLatin1Char('/'), 1).section(QLatin1Char('.'), 0, 0);
        for (SkinState state :
             {SkinState::Normal, SkinState::Hot, SkinState::Pressed, SkinState::Disabled, SkinState::Focused})
            QVERIFY2(decoded->image(section, name, state) == unpacked->image(section, name, state), qPrintable(stored));
    }
}

// The program's settings hand the manager the decoded skin, whose images are read where the
// program holds them: nothing unpacked, decoded or copied.
void TestSkinResources::theProgramDrawsWithTheDecodedSkin()
{
    TsSkinManager manager;
    configureSkinManager(manager);
    if (manager.source() != TsSkinManager::Source::Internal)
        QSKIP("an installed Golden skin takes precedence here");
    const auto decoded = internalGoldenSkin();
    for (const auto &[key, image] : decoded->stored().images)
        QCOMPARE(manager.skin()->stored().images.at(key).constBits(), image.constBits());
}

void TestSkinResources::iconSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 72, 96, 128})
        QTest::addRow("%d px", size) << size;
}

void TestSkinResources::iconSizes()
{
    QFETCH(int, size);
    const QIcon icon = mainIcon();
    // This asks what the icon itself lists. QIcon can scale a larger pixmap down on request, so a
    // pixmap of the right size alone would not prove that the size is present.
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage image(QStringLiteral(":/icons/mainicon-%1.png").arg(size));
    // An image that failed to load is null and has size 0 by 0, so a missing resource is reported
    // here, before any pixel is read.
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.depth(), 32);
    // Transparent around the notebook, solid in the middle of it.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    // The icon hands out this very file at this size, not another size scaled.
    constexpr auto premultiplied = QImage::Format_ARGB32_Premultiplied;
    // QImage treats images of different formats as unequal, so both sides are converted to the
    // same one before their pixels are compared.
    QCOMPARE(icon.pixmap(QSize(size, size)).toImage().convertToFormat(premultiplied),
             image.convertToFormat(premultiplied));
}

// The icon Explorer shows for vedary.exe: its icon resource (vedary.rc, linked into this test as
// into the program) holds each of the seven PNG images whole.
void TestSkinResources::executableIconHoldsEverySize()
{
#ifndef Q_OS_WIN
    QSKIP("the executable's icon resource is Windows's");
#else
    const auto resource = [](LPCWSTR name, LPCWSTR type) -> QByteArray {
        HRSRC found = FindResourceW(nullptr, name, type);
        HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
        const void *data = loaded ? LockResource(loaded) : nullptr;
        return data ? QByteArray(static_cast<const char *>(data), qsizetype(SizeofResource(nullptr, found)))
                    : QByteArray();
    };
    // GRPICONDIR: reserved, type, count; then 14-byte entries: width, height, colours, reserved,
    // planes, bits, bytes, the RT_ICON resource's id.
    const QByteArray group = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    QVERIFY(group.size() >= 6);
    const int count = quint8(group[4]) | quint8(group[5]) << 8;
    QCOMPARE(group.size(), 6 + 14 * count);
    QList<int> sizes;
    for (int i = 0; i < count; ++i) {
        const char *entry = group.constData() + 6 + 14 * i;
        const int size = quint8(entry[0]);
        QCOMPARE(quint8(entry[1]), quint8(size));
        sizes.append(size);
        const int id = quint8(entry[12]) | quint8(entry[13]) << 8;
        const QByteArray png = resource(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
        QCOMPARE(QImage::fromData(png), QImage(QStringLiteral(":/icons/mainicon-%1.png").arg(size)));
    }
    QCOMPARE(sizes, QList<int>({16, 32, 48, 64, 72, 96, 128}));
#endif
}

void TestSkinResources::programSettings()
{
    TsSkinManager manager;
    configureSkinManager(manager);

#ifndef Q_OS_WIN
    // The user's own folder, then the one beside the program's folder, as share/vedary/skins is
    // beside bin/ in an installed tree.
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/vedary/skins");
    QCOMPARE(skinDirectories(),
             QStringList(
                 {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vedary/skins", installed}));
    // Falling back to the internal skin leaves the manager on the last folder of the list. When a
    // skin file was found instead, the folder depends on the machine, so it is not checked.
    if (manager.source() == TsSkinManager::Source::Internal)
        QCOMPARE(manager.skinDirectory(), installed);
#endif
    const QList<TsInternalSkin> internals = manager.internalSkins();
    QCOMPARE(internals.size(), 1);
    QCOMPARE(internals.first().Name, QStringLiteral("Golden (internal)"));
    QCOMPARE(internals.first().Shadow1Color, QColor(Qt::black));
    QCOMPARE(internals.first().Shadow1Offset, 0);
    QCOMPARE(internals.first().Shadow1Transparency, 0);
    QCOMPARE(internals.first().Data, internalArchive());
    // These two hold whether the skin came from a folder or from the program, so they stand before
    // the possible skip.
    QVERIFY(manager.isActive());
    QVERIFY(manager.skin());

    const QDir skins(manager.skinDirectory());
    // A skin may be installed as an archive or as an unpacked folder, and either form wins over
    // the internal one. QSKIP leaves the function, so the last two checks run just where neither
    // exists.
    if (QFileInfo::exists(skins.filePath(QStringLiteral("Golden.asz")))
        || QFileInfo::exists(skins.filePath(QStringLiteral("Golden/Options.dat"))))
        QSKIP("an installed Golden skin takes precedence here");
    QCOMPARE(manager.source(), TsSkinManager::Source::Internal);
    QCOMPARE(manager.skinName(), QStringLiteral("Golden (internal)"));
}

QTEST_MAIN(TestSkinResources)
#include "tst_skinresources.moc"
