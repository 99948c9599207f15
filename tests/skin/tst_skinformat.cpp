// Reading a skin package: what Options.dat and the bitmaps may look like, and what makes a
// skin unreadable so that the next candidate is tried.
#include "skinfixture.h"
#include "skin/skindata.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using namespace Fixture;

class TestSkinFormat : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void rejectedOptions_data();
    void rejectedOptions();
    void rejectedBitmap_data();
    void rejectedBitmap();
    void damagedArchive_data();
    void damagedArchive();
    void statesFallBackToNormal();
    void magentaIsTransparent();
};

namespace {

const FlatSkin skin(30);

// Replaces every occurrence, not just the first; text is a copy, so the caller's array stays as it
// was.
QByteArray replaced(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    return text.replace(from, to);
}

} // namespace

void TestSkinFormat::accepted_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("color");

    // A row holds the option text, then the section and key to read back, and the colour expected
    // there.
    const QByteArray base = skin.options();
    const QString general = QStringLiteral("GENERAL");
    const QString color = QStringLiteral("Color");
    QTest::newRow("as written") << base << general << color << skin.general;
    QTest::newRow("CRLF line ends") << replaced(base, "\n", "\r\n") << general << color << skin.general;
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbf") + base << general << color << skin.general;
    // The leading newline in the pattern leaves FontColor= and BorderColor= alone. The test still
    // asks for LISTBOX and Color, so the lookup has to ignore case and surrounding spaces.
    QTest::newRow("lower-case names and spaces")
        << replaced(replaced(base, "[LISTBOX]", "[ listbox ]"), "\nColor=", "\n  color = ") << QStringLiteral("LISTBOX")
        << color << skin.listBase;
    // The colour mixes upper-case and lower-case digits, and the text after the semicolon must not
    // become part of the value.
    QTest::newRow("hex colour and trailing comment")
        << withOptionsLine(skin.files(), "EDIT", "Color=#10A0fe ; pale blue").options << QStringLiteral("EDIT") << color
        << QColor(0x10, 0xa0, 0xfe);
    // The new section is appended after the last one, so the keys before it must still be found.
    QTest::newRow("unknown keys and sections are ignored") << base + "\n[SOMETHINGNEW]\nFancy=yes\n"
                                                           << general << QStringLiteral("FontColor") << skin.text;
    QTest::newRow("Cyrillic text values")
        << withOptionsLine(skin.files(), "GENERAL", "Author=Ведарий").options << general << color << skin.general;
}

void TestSkinFormat::accepted()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QColor, color);

    SkinData::Files files = skin.files();
    // The bitmaps remain those of the good skin; the text is the one thing under test.
    files.options = options;
    QString error;
    const auto data = SkinData::fromFiles(files, &error);
    // Passing the error text makes a failing row show the reader's own reason.
    QVERIFY2(data, qPrintable(error));
    QCOMPARE(data->color(section, key), color);
}

void TestSkinFormat::rejectedOptions_data()
{
    QTest::addColumn<QByteArray>("options");
    const SkinData::Files f = skin.files();
    QTest::newRow("no version") << replaced(f.options, "Version=1\n", "");
    QTest::newRow("future version") << withOptionsLine(f, "GENERAL", "Version=2").options;
    // Renaming the key keeps the line well formed, and unknown keys are accepted, so the missing
    // border colour is what has to cause the refusal.
    QTest::newRow("no border colour") << replaced(f.options, "BorderColor=", "UnusedBorder=");
    QTest::newRow("colour component over 255") << withOptionsLine(f, "EDIT", "Color=12,256,0").options;
    QTest::newRow("colour with two components") << withOptionsLine(f, "EDIT", "Color=12,25").options;
    QTest::newRow("unknown bitmap") << withOptionsLine(f, "BUTTON", "Image=Other: 0, 0, 4, 4").options;
    QTest::newRow("empty region") << withOptionsLine(f, "BUTTON", "Image=Master: 0, 0, 0, 4").options;
    // The bitmap is 64 pixels wide and 60 + 16 = 76.
    QTest::newRow("region past the bitmap") << withOptionsLine(f, "CAPTION", "Image=Master: 60, 0, 16, 16").options;
    // A button image is 16 pixels wide, while the two margins of 9 add up to 18.
    QTest::newRow("margins wider than the image") << withOptionsLine(f, "BUTTON", "Margins=9,0,9,0").options;
    QTest::newRow("margins with a state") << withOptionsLine(f, "BUTTON", "Margins.Hot=1,1,1,1").options;
    // The region itself is valid, which leaves the state name as the cause. The key is new to the
    // section, so the line is added and the normal Image= stays.
    QTest::newRow("unknown state") << withOptionsLine(f, "BUTTON", "Image.Shiny=ButtonHuge: 0, 0, 16, 16").options;
    QTest::newRow("absurd caption height") << withOptionsLine(f, "CAPTION", "Height=5000").options;
    QTest::newRow("caption height not a number") << withOptionsLine(f, "CAPTION", "Height=tall").options;
    // The version inside [GENERAL] is still there, so the row fails for the stray line and not for
    // a missing version.
    QTest::newRow("key before any section") << QByteArray("Version=1\n") + f.options;
    QTest::newRow("unclosed section header") << replaced(f.options, "[EDIT]", "[EDIT");
    QTest::newRow("line without equals sign") << withOptionsLine(f, "FORM", "Color 10,10,10").options;
    // The bytes ff and fe cannot occur in UTF-8 text.
    QTest::newRow("invalid UTF-8") << withOptionsLine(f, "GENERAL", "Author=\xff\xfe").options;
    // The semicolons form one long comment line after the final newline, so nothing but the size,
    // over 300 KiB, is wrong.
    QTest::newRow("oversized file") << f.options + QByteArray(300 * 1024, ';');
}

void TestSkinFormat::rejectedOptions()
{
    QFETCH(QByteArray, options);
    SkinData::Files files = skin.files();
    files.options = options;
    QString error;
    // A refusal needs both a null result and a message that tells why.
    QVERIFY(!SkinData::fromFiles(files, &error));
    QVERIFY(!error.isEmpty());
}

void TestSkinFormat::rejectedBitmap_data()
{
    QTest::addColumn<QByteArray>("master");
    const QByteArray good = skin.masterBmp();
    // Overwrites bytes in a fresh copy of the good bitmap, starting at offset, so rows do not
    // affect each other.
    auto patched = [&](int offset, std::initializer_list<int> bytes) {
        QByteArray b = good;
        for (int v : bytes)
            b[offset++] = char(v);
        return b;
    };
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    // The product is 10,000,000,000 pixels, more than a 32-bit integer can hold, so a size check
    // done in int would overflow.
    QTest::newRow("huge width and height") << hugeBmpHeader(100000, 100000);
    // Each side is moderate here, but together they make 16,777,216 pixels; the limit has to apply
    // to the area.
    QTest::newRow("over the pixel budget") << hugeBmpHeader(4096, 4096);
    QTest::newRow("negative width") << hugeBmpHeader(-64, 64);
    QTest::newRow("zero height") << hugeBmpHeader(64, 0);
    // The 100 missing bytes are less than one row of 64 pixels, so even a small shortfall must be
    // noticed.
    QTest::newRow("truncated pixel data") << good.left(good.size() - 100);
    // The two BMP headers take 14 + 40 = 54 bytes, so no pixel data follows.
    QTest::newRow("header only") << good.left(54);
    // Offset 30 holds the compression field, where 1 means 8-bit run-length encoding.
    QTest::newRow("run-length encoded") << patched(30, {1, 0, 0, 0});
    // Offset 28 holds the 16-bit colour depth.
    QTest::newRow("2 bits per pixel") << patched(28, {2, 0});
    QTest::newRow("PNG, not BMP") << png;
    QTest::newRow("empty") << QByteArray();
}

void TestSkinFormat::rejectedBitmap()
{
    QFETCH(QByteArray, master);
    SkinData::Files files = skin.files();
    files.master = master;
    QString error;
    QVERIFY(!SkinData::fromFiles(files, &error));
    QVERIFY(!error.isEmpty());
}

namespace {

// The offset of the central directory entry of the member named, in a ZIP's bytes.
qsizetype centralEntry(const QByteArray &zip, const QByteArray &name)
{
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 1))
        if (zip.mid(at + 46, name.size()) == name)
            return at;
    return -1;
}

quint32 le32(const QByteArray &zip, qsizetype at)
{
    return quint8(zip[at]) | quint8(zip[at + 1]) << 8 | quint8(zip[at + 2]) << 16 | quint32(quint8(zip[at + 3])) << 24;
}

void put32(QByteArray &zip, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        zip[at + i] = char(value >> (8 * i));
}

// Where the member's compressed bytes begin.
qsizetype memberData(const QByteArray &zip, qsizetype central)
{
    const qsizetype local = le32(zip, central + 42);
    return local + 30 + (quint8(zip[local + 26]) | quint8(zip[local + 27]) << 8)
           + (quint8(zip[local + 28]) | quint8(zip[local + 29]) << 8);
}

} // namespace

// An archive damaged in its structure is unreadable as a whole, whatever part is hit.
void TestSkinFormat::damagedArchive_data()
{
    QTest::addColumn<QByteArray>("archive");
    const QByteArray good = zipBytes(members(skin.files()));
    const qsizetype master = centralEntry(good, "Master.bmp");
    QVERIFY(master > 0);
    QString error;
    QVERIFY(SkinData::fromArchive(good, &error));

    QTest::newRow("cut in half") << good.left(good.size() / 2);
    QTest::newRow("end record cut off") << good.left(good.size() - 10);
    QByteArray flipped = good;
    flipped[memberData(good, master) + 40] = char(flipped[memberData(good, master) + 40] ^ 0x10);
    QTest::newRow("a data byte changed") << flipped;
    QByteArray crc = good;
    put32(crc, master + 16, le32(good, master + 16) ^ 1);
    QTest::newRow("checksum wrong") << crc;
    QByteArray longer = good;
    put32(longer, master + 24, le32(good, master + 24) - 1);
    QTest::newRow("member longer than its entry says") << longer;
    QByteArray shorter = good;
    put32(shorter, master + 24, le32(good, master + 24) + 1);
    QTest::newRow("member shorter than its entry says") << shorter;
    QByteArray beyond = good;
    put32(beyond, master + 20, quint32(good.size()));
    QTest::newRow("compressed size beyond the archive") << beyond;
    QByteArray method = good;
    method[master + 10] = 12; // bzip2
    QTest::newRow("unknown compression method") << method;
    QByteArray encrypted = good;
    encrypted[master + 8] = char(encrypted[master + 8] | 1);
    QTest::newRow("encrypted") << encrypted;
    QByteArray local = good;
    put32(local, master + 42, le32(good, master + 42) + 3);
    QTest::newRow("local header misplaced") << local;
    QByteArray directory = good;
    directory[master] = 'X';
    QTest::newRow("central directory damaged") << directory;
}

void TestSkinFormat::damagedArchive()
{
    QFETCH(QByteArray, archive);
    QString error;
    QVERIFY(!SkinData::fromArchive(archive, &error));
    QVERIFY(!error.isEmpty());
}

void TestSkinFormat::statesFallBackToNormal()
{
    // The fixture gives [BUTTON] all five states but [SCROLLBAR] Normal only.
    QString error;
    const auto data = SkinData::fromFiles(skin.files(), &error);
    QVERIFY2(data, qPrintable(error));
    const QString button = QStringLiteral("BUTTON");
    const QString image = QStringLiteral("Image");
    // Point (8, 8) lies well inside a 16 x 16 cell of one flat colour, so the pixel identifies the
    // cell the image was cut from.
    QCOMPARE(data->image(button, image, SkinState::Hot).pixelColor(8, 8), skin.button[ButtonHot]);
    QCOMPARE(data->image(button, image, SkinState::Pressed).pixelColor(8, 8), skin.button[ButtonPressed]);
    const QString scrollBar = QStringLiteral("SCROLLBAR");
    const QString slider = QStringLiteral("SliderImage");
    // There is no SliderImage.Pressed in the options, so the normal cell is expected.
    QCOMPARE(data->image(scrollBar, slider, SkinState::Pressed).pixelColor(8, 8), skin.master[Slider]);
    QCOMPARE(data->color(QStringLiteral("EDIT"), QStringLiteral("Color"), SkinState::Disabled), skin.editBase);
    // Asking for an unknown key gives a null image rather than an error.
    QVERIFY(data->image(scrollBar, QStringLiteral("NoSuchImage")).isNull());
    QCOMPARE(data->margins(button, image), QMargins(3, 3, 3, 3));
}

void TestSkinFormat::magentaIsTransparent()
{
    SkinData::Files files = skin.files();
    QImage master(64, 64, QImage::Format_RGB32);
    master.fill(QColor(255, 0, 255));
    // The form image is cell 0 with its origin at (0, 0), so this pixel has the same coordinates
    // in the cut-out frame checked below.
    master.setPixelColor(5, 5, skin.general);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    master.save(&buffer, "BMP");
    files.master = buffer.data();
    QString error;
    const auto data = SkinData::fromFiles(files, &error);
    QVERIFY2(data, qPrintable(error));
    const QImage frame = data->image(QStringLiteral("FORM"), QStringLiteral("Image"));
    QCOMPARE(qAlpha(frame.pixel(0, 0)), 0);
    // The one other pixel keeps its colour and stays opaque, which shows that the transparency
    // follows the colour and not the whole image.
    QCOMPARE(frame.pixelColor(5, 5), skin.general);
}

QTEST_MAIN(TestSkinFormat)
#include "tst_skinformat.moc"
