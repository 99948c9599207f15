/*
 * Builds small skin packages in memory and puts them on disk as a ZIP or a folder. A FlatSkin
 * derives its colours from one hue; options() describes the regions as text while masterBmp() and
 * buttonHugeBmp() paint them, and both sides work out positions from the same cell indices, so
 * they have to change together. members() pairs the resulting bytes with file names for writeZip()
 * and writeFolder(). withOptionsLine() and hugeBmpHeader() give variants with one detail changed,
 * so a test can start from a good skin.
 */
#include "skinfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <zip.h>

namespace Fixture {

namespace {

QByteArray rgb(const QColor &c)
{
    return QByteArray::number(c.red()) + ',' + QByteArray::number(c.green()) + ',' + QByteArray::number(c.blue());
}

QByteArray cell(int index)
{
    // Four cells make a row, so EditFrame, index 13, gives 13 % 4 * 16 = 16 and 13 / 4 * 16 = 48.
    return "Master: " + QByteArray::number(index % 4 * 16) + ", " + QByteArray::number(index / 4 * 16) + ", 16, 16";
}

QByteArray buttonCell(int index)
{
    return "ButtonHuge: 0, " + QByteArray::number(index * 16) + ", 16, 16";
}

QByteArray bmp(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return data;
}

} // namespace

FlatSkin::FlatSkin(int hue)
{
    for (int i = 0; i < int(MasterCellCount) + int(ButtonCellCount); ++i) {
        // Going through rgb() turns the HSV colour into an RGB one with 8-bit components. QColor's
        // comparison includes the colour model, so an HSV value would not equal the same colour
        // read from a pixel. With hue 180, cell 13 gets (180 + 221) % 360 = 41.
        const QColor c = QColor(QColor::fromHsv((hue + 17 * i) % 360, 150 + (i % 3) * 40, 110 + (i % 4) * 40).rgb());
        if (i < MasterCellCount)
            master[size_t(i)] = c;
        else
            button[size_t(i - MasterCellCount)] = c;
    }
    general = QColor(QColor::fromHsv((hue + 90) % 360, 90, 220).rgb());
    // The hue is used here without the modulo, so callers must keep it within 0 to 359.
    text = QColor(QColor::fromHsv(hue, 255, 50).rgb());
    border = QColor(QColor::fromHsv((hue + 45) % 360, 255, 100).rgb());
    listBase = QColor(QColor::fromHsv((hue + 180) % 360, 40, 250).rgb());
    editBase = QColor(QColor::fromHsv((hue + 200) % 360, 60, 240).rgb());
    captionText = QColor(QColor::fromHsv((hue + 300) % 360, 255, 30).rgb());
}

// Headers and keys each start a line; withOptionsLine() relies on that to tell Color= from
// FontColor=.
QByteArray FlatSkin::options() const
{
    QByteArray o;
    o += "; fixture skin\n[GENERAL]\nVersion=1\nName=Fixture\n";
    o += "Color=" + rgb(general) + "\nFontColor=" + rgb(text) + "\nBorderColor=" + rgb(border) + "\n";
    o += "\n[FORM]\nColor=" + rgb(general) + "\nImage=" + cell(FormFrame)
         + "\nMargins=4,4,4,4\nBorderWidth=" + QByteArray::number(borderWidth) + "\n";
    o += "\n[CAPTION]\nImage=" + cell(Caption) + "\nHeight=" + QByteArray::number(captionHeight)
         + "\nFontColor=" + rgb(captionText) + "\nBold=1\nFontSize=13\n";
    o += "\n[SPEEDBUTTON]\nImage=" + cell(SpeedNormal) + "\nImage.Hot=" + cell(SpeedHot)
         + "\nImage.Pressed=" + cell(SpeedPressed) + "\nImage.Disabled=" + cell(SpeedDisabled) + "\nMargins=2,2,2,2\n";
    o += "\n[BUTTON]\nImage=" + buttonCell(ButtonNormal) + "\nImage.Hot=" + buttonCell(ButtonHot)
         + "\nImage.Pressed=" + buttonCell(ButtonPressed) + "\nImage.Disabled=" + buttonCell(ButtonDisabled)
         + "\nImage.Focused=" + buttonCell(ButtonFocused) + "\nMargins=3,3,3,3\nFontColor=" + rgb(text) + "\n";
    o += "\n[EDIT]\nColor=" + rgb(editBase) + "\nFontColor=" + rgb(text) + "\nFrameImage=" + cell(EditFrame)
         + "\nFrameMargins=2,2,2,2\nFrameWidth=2\n";
    o += "\n[LISTBOX]\nColor=" + rgb(listBase) + "\nFontColor=" + rgb(text) + "\nFrameImage=" + cell(ListFrame)
         + "\nFrameMargins=2,2,2,2\nFrameWidth=2\nSelectionImage=" + cell(ListSelection)
         + "\nSelectionMargins=1,1,1,1\n";
    o += "\n[SCROLLBAR]\nWidth=16\nGrooveImage=" + cell(Groove) + "\nSliderImage=" + cell(Slider)
         + "\nButtonImage=" + cell(ScrollButton) + "\nArrowColor=" + rgb(text) + "\n";
    o += "\n[MENU]\nColor=" + rgb(listBase) + "\nSelectionImage=" + cell(MenuSelection) + "\n";
    o += "\n[ICOLINE]\nImage=" + cell(IcoLine) + "\n";
    return o;
}

QByteArray FlatSkin::masterBmp() const
{
    QImage image(64, 64, QImage::Format_RGB32);
    // The 14 cells leave two of the 16 squares unpainted, and a new QImage holds uninitialised
    // memory.
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int i = 0; i < MasterCellCount; ++i)
        painter.fillRect(i % 4 * 16, i / 4 * 16, 16, 16, master[size_t(i)]);
    painter.end();
    return bmp(image);
}

QByteArray FlatSkin::buttonHugeBmp() const
{
    // The five cells cover all 16 x 80 pixels, so no fill is needed.
    QImage image(16, 16 * ButtonCellCount, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < ButtonCellCount; ++i)
        painter.fillRect(0, i * 16, 16, 16, button[size_t(i)]);
    painter.end();
    return bmp(image);
}

QByteArray solidBmp(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return bmp(image);
}

QByteArray hugeBmpHeader(int width, int height)
{
    QByteArray data = solidBmp(4, 4, Qt::red);
    auto put32 = [&](int offset, qint32 value) {
        // Lowest byte first, as BMP stores integers: 100000 is 0x000186a0 and becomes a0 86 01 00,
        // while -64 becomes c0 ff ff ff.
        for (int i = 0; i < 4; ++i)
            data[offset + i] = char((value >> (8 * i)) & 0xff);
    };
    // Width and height follow the 14-byte file header and the 4-byte size field of the info
    // header.
    put32(18, width);
    put32(22, height);
    return data;
}

QList<ZipMember> members(const SkinData::Files &files)
{
    return {{"Options.dat", files.options}, {"Master.bmp", files.master}, {"ButtonHuge.bmp", files.buttonHuge}};
}

bool writeZip(const QString &path, const QList<ZipMember> &members)
{
    int errorCode = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        return false;
    for (const ZipMember &m : members) {
        // libzip reads the buffers when the archive is closed; members outlives that.
        zip_source_t *source = zip_source_buffer(archive, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        // On success the archive takes over the source. On failure it still belongs to this
        // function, which is why the branch below frees it before discarding the archive.
        const zip_int64_t index = source ? zip_file_add(archive, m.rawName.constData(), source, ZIP_FL_ENC_CP437) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    return zip_close(archive) == 0;
}

QByteArray zipBytes(const QList<ZipMember> &members)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("skin.zip"));
    if (!writeZip(path, members))
        return {};
    QFile file(path);
    // The bytes are read before dir goes out of scope and deletes the file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFolder(const QString &folder, const SkinData::Files &files)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const ZipMember &m : members(files)) {
        // Null differs from empty here: an empty array that is not null still creates a file of
        // zero bytes.
        if (m.data.isNull())
            continue; // a member left out on purpose
        QFile file(QDir(folder).filePath(QString::fromLatin1(m.rawName)));
        if (!file.open(QIODevice::WriteOnly) || file.write(m.data) != m.data.size())
            return false;
    }
    return true;
}

// Works on its own copy of files. The section must already be present, with its header followed
// directly by a line feed.
SkinData::Files withOptionsLine(SkinData::Files files, const QByteArray &section, const QByteArray &line)
{
    const QByteArray header = "[" + section + "]\n";
    const qsizetype at = files.options.indexOf(header);
    // The key includes the equals sign, so Image= does not match Image.Hot=. A line without an
    // equals sign gives an empty key and is inserted instead.
    const QByteArray key = line.left(line.indexOf('=') + 1);
    qsizetype existing = key.isEmpty() ? -1 : files.options.indexOf("\n" + key, at);
    const qsizetype nextSection = files.options.indexOf("\n[", at + 1);
    // A match beyond the next header belongs to another section: Color= looked up in [CAPTION]
    // would otherwise hit the one in [EDIT].
    if (existing >= 0 && (nextSection < 0 || existing < nextSection)) {
        const qsizetype end = files.options.indexOf('\n', existing + 1);
        // Both newlines around the old line stay in place.
        files.options.replace(existing + 1, end - existing - 1, line);
    } else {
        files.options.insert(at + header.size(), line + "\n");
    }
    return files;
}

} // namespace Fixture
