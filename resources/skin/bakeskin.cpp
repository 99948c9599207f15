// Writes a skin out as C++ source, decoded: every image region as the premultiplied ARGB pixels
// the painter draws, every other value as it was read, so that the program holds the skin
// ready-made and unpacks, decodes and copies nothing to use it.
//   bakeskin <archive> <out.cpp> <function>
// The source defines std::shared_ptr<const SkinData> <function>(), which gives the same skin as
// SkinData::fromArchive on the archive.

#include "skin/skindata.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// A C++ string literal of the text's UTF-8 bytes, wrapped for QString::fromUtf8.
QByteArray literal(const QString &text)
{
    QByteArray out = "QString::fromUtf8(\"";
    for (const char c : text.toUtf8()) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?')
            out += c;
        else
            out += "\\" + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
    }
    return out + "\")";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bakeskin ARCHIVE OUT.cpp FUNCTION\n");
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bakeskin: cannot read %s\n", argv[1]);
        return 1;
    }
    QString error;
    const std::shared_ptr<const SkinData> skin = SkinData::fromArchive(in.readAll(), &error);
    if (!skin) {
        std::fprintf(stderr, "bakeskin: %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    const SkinData::Stored &stored = skin->stored();

    QByteArray out = "// Made at build time by bakeskin from " + QFile::decodeName(argv[1]).section('/', -1).toUtf8()
                     + ": do not edit.\n#include \"skin/skindata.h\"\n\n#include <QtGlobal>\n\nnamespace {\n\n";
    // The maps are ordered by key, so the source comes out the same at every build.
    int index = 0;
    for (const auto &[key, region] : stored.images) {
        const QImage image = region.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out += "alignas(16) const quint32 pixels" + QByteArray::number(index++) + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out += ((y * image.width() + x) % 8 ? " 0x" : "\n    0x") + QByteArray::number(line[x], 16) + "u,";
        }
        out += "\n};\n";
    }
    out += "\n} // namespace\n\nstd::shared_ptr<const SkinData> " + QByteArray(argv[3]) + "()\n{\n";
    out += "    SkinData::Stored s;\n";
    for (const QString &section : stored.sections)
        out += "    s.sections.insert(" + literal(section) + ");\n";
    for (const auto &[key, color] : stored.colors) {
        const QRgba64 c = color.rgba64();
        out += "    s.colors.emplace(" + literal(key) + ", QColor(QRgba64::fromRgba64(" + QByteArray::number(c.red())
               + ", " + QByteArray::number(c.green()) + ", " + QByteArray::number(c.blue()) + ", "
               + QByteArray::number(c.alpha()) + ")));\n";
    }
    index = 0;
    for (const auto &[key, image] : stored.images) {
        // The image reads the pixels where they lie in the program; nothing is copied.
        out += "    s.images.emplace(" + literal(key) + ", QImage(reinterpret_cast<const uchar *>(pixels"
               + QByteArray::number(index++) + "), " + QByteArray::number(image.width()) + ", "
               + QByteArray::number(image.height()) + ", " + QByteArray::number(image.width() * 4)
               + ", QImage::Format_ARGB32_Premultiplied));\n";
    }
    for (const auto &[key, m] : stored.margins) {
        out += "    s.margins.emplace(" + literal(key) + ", QMargins(" + QByteArray::number(m.left()) + ", "
               + QByteArray::number(m.top()) + ", " + QByteArray::number(m.right()) + ", "
               + QByteArray::number(m.bottom()) + "));\n";
    }
    for (const auto &[key, number] : stored.numbers)
        out += "    s.numbers.emplace(" + literal(key) + ", " + QByteArray::number(number) + ");\n";
    for (const auto &[key, text] : stored.texts)
        out += "    s.texts.emplace(" + literal(key) + ", " + literal(text) + ");\n";
    out += "    return SkinData::fromStored(std::move(s));\n}\n";

    QSaveFile file(QFile::decodeName(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "bakeskin: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
