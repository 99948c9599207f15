#pragma once

// The items of a list: texts with a 64-bit tag each. The texts lie in one UTF-16 buffer in the
// order they were added, and the list order is a permutation of 32-bit item numbers, so that a
// million items cost little more than their characters. A sorted list keeps them in the order
// of the collation its owner gives it, equal texts in the order they came.

#include "widgets/collation.h"
#include "widgets/podarray.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

class TStrings
{
public:
    // How much of a text the list looks at besides keeping it: what a row paints and what the
    // type-ahead compares. Terms are at most 255 characters by design; a longer one keeps its
    // whole text for whoever asks for it, but drawing or searching a few million characters on
    // every paint and key would stall the window.
    static constexpr qsizetype HeadLength = 1024;

    TStrings();
    ~TStrings();
    TStrings(const TStrings &) = delete;
    TStrings &operator=(const TStrings &) = delete;

    // The order of a sorted list. Without one, texts compare by their UTF-16 code units, not
    // case-sensitive. A sorted list sorts itself again in the new order.
    void setCollation(std::unique_ptr<Collation> collation);

    int Count() const { return int(m_order.size()); }
    // The text at index; throws EListError "List index out of bounds (%d)" for an index with no item.
    QString Strings(int index) const;
    std::int64_t Objects(int index) const;
    QStringView view(int index) const;
    // The first HeadLength characters of the text at index, all of it when shorter.
    QStringView head(int index) const { return view(index).left(HeadLength); }

    // Adds at the sorted place (after every equal item) when sorted, else at the end; returns the index.
    int AddObject(QStringView text, std::int64_t tag);
    int AddObject(const QString &text, std::int64_t tag) { return AddObject(QStringView(text), tag); }
    int Add(const QString &text) { return AddObject(text, 0); }

    // Between these, added items are only collected; the last EndUpdate sorts them all at once.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    bool updating() const { return m_updating > 0; }

    bool Sorted() const { return m_sorted; }
    void setSorted(bool sorted);

    // The first item from the top whose text begins with prefix, not case-sensitive (as
    // QStringView::startsWith compares); -1 with none. Only the head of each text is compared,
    // so a prefix longer than HeadLength finds nothing. Logarithmic in the number of items,
    // through an index made once after each change.
    int findPrefix(QStringView prefix) const;
    // Starts making that index for a large list on a thread of its own, so that the first search
    // need not wait for it; any change waits for it to finish.
    void prepareSearch();
    // How many items before index have exactly its text. Equal texts of a sorted list stand
    // together, so only that run is looked at.
    int occurrence(int index) const;

    // The order the items are kept in.
    int compare(QStringView a, QStringView b) const { return m_collation->compare(a, b); }

private:
    class PrefixIndex;
    class HeadMaker;
    struct Heads;

    QStringView textOf(std::uint32_t item) const;
    std::int64_t tagOf(std::uint32_t item) const;
    std::uint32_t append(QStringView text, std::int64_t tag);
    void changed();
    void sortAll();
    void batchAdded(std::uint32_t first);
    void checkIndex(int index) const;

    // Where a text lies: the start of every block of LengthBlock items, and each item's length in
    // a byte, LongLength standing for a length kept in m_longLengths (by item, in item order).
    static constexpr std::uint32_t LengthBlock = 16;
    static constexpr std::uint8_t LongLength = 0xFF;
    // The tags: the first of every block of TagBlock items, and each item's distance above it,
    // while every distance fits in 16 bits (rows read in their store's order have growing keys
    // close together); every tag in full once one does not.
    static constexpr std::uint32_t TagBlock = 64;

    std::uint32_t lengthOf(std::uint32_t item) const;
    std::uint32_t startOf(std::uint32_t item) const;
    // Calls visit(item, text) for the items from up to to, in the order they were added.
    template <class Visit> void forEachText(std::uint32_t from, std::uint32_t to, const Visit &visit) const;

    PodArray<char16_t> m_text;             // every item's text, in the order added
    PodArray<std::uint32_t> m_blockStarts; // where each block of LengthBlock items starts in m_text
    PodArray<std::uint8_t> m_lengths;
    struct LongLengthOf
    {
        std::uint32_t item, length;
    };
    PodArray<LongLengthOf> m_longLengths;
    PodArray<std::int64_t> m_tagBases;
    PodArray<std::uint16_t> m_tagOffsets;
    PodArray<std::int64_t> m_wideTags; // the tags, once one does not fit the blocks
    PodArray<std::uint32_t> m_order;   // the items in list order
    std::unique_ptr<Collation> m_collation;
    mutable std::unique_ptr<PrefixIndex> m_prefixIndex; // made on the first search after a change
    bool m_sorted = false;
    int m_updating = 0;
    bool m_dirty = false;
    // The index being made after a large fill, on a thread of its own, while nothing changes.
    mutable std::future<std::unique_ptr<PrefixIndex>> m_indexBuilding;
    std::atomic<bool> m_stopIndex{false}; // the index being made is no longer wanted
    // The sort keys' heads of the items a sorted update adds, made on other cores meanwhile.
    std::unique_ptr<HeadMaker> m_headMaker;
};
