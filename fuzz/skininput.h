#pragma once

// One input of the skin fuzz target: the three members of a skin and how they are handed to
// the skin manager. Stored as a flags byte followed by each member as a 32-bit little-endian
// length and its bytes, so that a mutator can change one member and leave the others whole.

#include "skin/skindata.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace skinfuzz {

// Where the members are put for the manager to find.
enum class Layout {
    ArchiveAndFolder, // <dir>/Golden.asz and the folder <dir>/Golden beside it
    Folder,           // only the folder
    Internal,         // only as the packed data of an internal skin
    Archive,          // only the archive
};

struct SkinInput
{
    enum Flag : std::uint8_t {
        Deflate = 0x01,        // archive members deflated, else stored
        InSubfolder = 0x02,    // archive member names carry a folder in front
        UpperCaseNames = 0x04, // member names in upper case, as old Windows skins have them
        // bits 3-4: the layout; bits 5-6: a member left out (0: none, 1-3: that member)
        // The first member is the archive itself, as it stands, for the archive reader's own
        // checks; the folder gets the members that archive holds, if any.
        RawArchive = 0x80,
    };

    std::uint8_t flags = 0;
    SkinData::Files files;

    Layout layout() const { return Layout((flags >> 3) & 3); }
    int leftOut() const { return (flags >> 5) & 3; } // 0 or the member's number, from 1
    QByteArray &member(int i) { return i == 0 ? files.options : i == 1 ? files.master : files.buttonHuge; }
    const QByteArray &member(int i) const { return const_cast<SkinInput *>(this)->member(i); }
    // The member's file name as this input spells it.
    QString memberName(int i) const;

    // Reads whatever bytes come: a length running past the end takes what is left.
    static SkinInput parse(const std::uint8_t *data, size_t size);
    QByteArray serialize() const;
};

// The members (those not left out) packed into a valid ZIP archive in memory; with
// RawArchive, the first member as it stands.
QByteArray packArchive(const SkinInput &input);

} // namespace skinfuzz
