#pragma once

// The items of a list: texts with a 64-bit tag each, kept as they were added (ItemStore), and
// the list order as a permutation of 32-bit item numbers, so that a million items cost little
// more than their characters. A sorted list keeps them in the order of the collation its owner
// gives it, equal texts in the order they came.

#include "termlist/collation.h"
#include "termlist/itemstore.h"
#include "support/podarray.h"
#include "termlist/prefixindex.h"

#include <QString>

#include <cstdint>
#include <memory>

class ShortKeyMaker;

class TStrings
{
public:
    // The head of a text: how much of it the list looks at besides keeping it, what a row paints
    // and what the type-ahead compares. Terms are at most 255 characters by design; a longer one keeps its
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
    // need not wait for it; a change first stops it.
    void prepareSearch();
    // How many items before index have exactly its text. Equal texts of a sorted list stand
    // together, so only that run is looked at.
    int occurrence(int index) const;

    // The order the items are kept in.
    int compare(QStringView a, QStringView b) const { return m_collation->compare(a, b); }

private:
    QStringView textOf(std::uint32_t item) const { return m_items.text(item); }
    void changed();
    void sortAll();
    void batchAdded(std::uint32_t first);
    void checkIndex(int index) const;

    ItemStore m_items;
    PodArray<std::uint32_t> m_order; // the items in list order
    std::unique_ptr<Collation> m_collation;
    bool m_sorted = false;
    int m_updating = 0;
    bool m_dirty = false;
    mutable PrefixSearch m_search;
    // The short keys of the items a sorted update adds, made on other cores meanwhile.
    std::unique_ptr<ShortKeyMaker> m_keyMaker;
};
