// A skin whose option file and bitmaps are any bytes, handed to the skin manager the ways the
// program finds skins: packed into a well-formed archive (so that the archive's own checks
// pass and the skin code sees every mutant), as an unpacked folder, as an internal skin.
// The manager runs its whole lookup order, and the program's window is painted offscreen in
// whatever skin it chose. Every input must end in a skin or a clean fallback, never a crash,
// a hang or runaway memory.
//
// The mutator changes one member at a time (or the way they are handed over) and keeps the
// rest, so a mutant stays a skin in every part but one.

#include "internalskin.h"
#include "skininput.h"

#include "skin/skinarchive.h"
#include "skin/tsskinmanager.h"

#include "ui_Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(std::uint8_t *data, size_t size, size_t maxSize);

using skinfuzz::Layout;
using skinfuzz::SkinInput;

namespace {

QTemporaryDir *skinRoot = nullptr;
TsInternalSkin internalGolden;

const QString SkinName = QStringLiteral("Golden");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Puts the members where the layout says, in a skin folder emptied first.
QList<TsInternalSkin> place(const SkinInput &input, const QString &root)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    QList<TsInternalSkin> internals;
    const Layout layout = input.layout();
    if (layout != Layout::Folder) {
        const QByteArray archive = skinfuzz::packArchive(input);
        if (layout == Layout::Internal) {
            TsInternalSkin skin;
            skin.Name = SkinName;
            skin.Data = archive;
            internals.append(skin);
        } else {
            writeFile(QDir(root).filePath(SkinName + QStringLiteral(".asz")), archive);
        }
    }
    if (layout == Layout::Folder || layout == Layout::ArchiveAndFolder) {
        const QString folder = QDir(root).filePath(SkinName);
        QDir().mkpath(folder);
        QString unused;
        const SkinInput unpacked =
            input.flags & SkinInput::RawArchive
                ? SkinInput{input.flags, SkinArchive::read(input.files.options, &unused).value_or(SkinData::Files())}
                : input;
        for (int i = 0; i < 3; ++i)
            if (unpacked.leftOut() != i + 1)
                writeFile(QDir(folder).filePath(unpacked.memberName(i)), unpacked.member(i));
    }
    // An internal skin that fails is followed by the next one, the program's own. Elsewhere
    // there is none, so a skin that fails leaves the standard look, which is painted too.
    if (layout == Layout::Internal)
        internals.append(internalGolden);
    return internals;
}

// The program's window from its stored description, skinned and painted.
void paintWindow(const TsSkinManager &manager)
{
    QWidget window(nullptr, Qt::Window);
    Ui::TForm1 ui;
    ui.setupUi(&window);
    window.setWindowTitle(QStringLiteral("Ведарий"));
    window.setFixedSize(ui.ClientArea->size());
    ui.ListBox1->items().Add(QStringLiteral("абажур"));
    ui.ListBox1->items().Add(QStringLiteral("ёлка"));
    ui.ListBox1->setItemIndex(1);
    ui.DBMemo1->setPlainText(QStringLiteral("Светильник с колпаком."));
    manager.skinForm(&window, ui.ClientArea);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&image);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A refused skin is reported as a warning; millions of them would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    skinRoot = new QTemporaryDir;
    internalGolden.Name = QStringLiteral("Golden (internal)");
    internalGolden.Data = internalGoldenArchive();
    if (!skinRoot->isValid() || internalGolden.Data.isEmpty()) {
        std::fprintf(stderr, "cannot set up the skin folder or read the internal skin\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const SkinInput input = SkinInput::parse(data, size);
    const QString root = skinRoot->filePath(QStringLiteral("skins"));
    const QList<TsInternalSkin> internals = place(input, root);

    TsSkinManager manager;
    manager.setSkinDirectory(root);
    manager.setInternalSkins(internals);
    manager.setSkinName(SkinName);
    if (input.layout() == Layout::Internal && !manager.skin()) {
        std::fprintf(stderr, "no skin chosen although the program's own is among the internal ones\n");
        std::abort();
    }
    paintWindow(manager);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    SkinInput input = SkinInput::parse(data, size);
    std::minstd_rand random(seed);
    const unsigned pick = random() % 8;
    if (pick == 0) {
        input.flags ^= std::uint8_t(1u << (random() % 8));
    } else {
        // The option file half of the time, each bitmap a quarter.
        const int which = pick <= 4 ? 0 : pick <= 6 ? 1 : 2;
        QByteArray &member = input.member(which);
        const size_t whole = size_t(input.serialize().size());
        const size_t others = whole - size_t(member.size());
        if (others >= maxSize)
            return LLVMFuzzerMutate(data, size, maxSize);
        const size_t room = maxSize - others;
        std::vector<std::uint8_t> buffer(room);
        const size_t kept = std::min(room, size_t(member.size()));
        std::copy_n(member.constData(), kept, buffer.begin());
        const size_t changed = LLVMFuzzerMutate(buffer.data(), kept, room);
        member = QByteArray(reinterpret_cast<const char *>(buffer.data()), qsizetype(changed));
    }
    const QByteArray out = input.serialize();
    if (size_t(out.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::copy(out.cbegin(), out.cend(), data);
    return size_t(out.size());
}

namespace {

// The option file is spliced at line ends, so that whole sections and keys move between skins.
QByteArray spliceLines(const QByteArray &a, const QByteArray &b, std::minstd_rand &random)
{
    const QList<QByteArray> first = a.split('\n');
    const QList<QByteArray> second = b.split('\n');
    const qsizetype from = qsizetype(random() % (first.size() + 1));
    const qsizetype to = qsizetype(random() % (second.size() + 1));
    QList<QByteArray> lines = first.mid(0, from);
    lines += second.mid(to);
    return lines.join('\n');
}

} // namespace

extern "C" size_t LLVMFuzzerCustomCrossOver(const std::uint8_t *data1, size_t size1, const std::uint8_t *data2,
                                            size_t size2, std::uint8_t *out, size_t maxOutSize, unsigned int seed)
{
    const SkinInput a = SkinInput::parse(data1, size1);
    const SkinInput b = SkinInput::parse(data2, size2);
    std::minstd_rand random(seed);
    SkinInput child = random() % 2 ? a : b;
    for (int i = 1; i < 3; ++i)
        child.member(i) = (random() % 2 ? a : b).member(i);
    child.files.options = spliceLines(a.files.options, b.files.options, random);
    const QByteArray bytes = child.serialize();
    if (size_t(bytes.size()) > maxOutSize)
        return 0;
    std::copy(bytes.cbegin(), bytes.cend(), out);
    return size_t(bytes.size());
}
