#pragma once

// The items of a list: texts with a 64-bit tag each, kept in one UTF-16 buffer so that a
// million of them cost little more than their characters. A sorted list keeps them in
// Russian alphabetical order, case-insensitive, equal texts in the order they came.

#include "widgets/russiancollator.h"

#include <QString>

#include <cstdint>
#include <vector>

class TStrings
{
public:
    TStrings();

    int Count() const { return int(m_items.size()); }
    // The text at index; throws EListError "List index out of bounds (%d)" for an index with no item.
    QString Strings(int index) const;
    std::int64_t Objects(int index) const;
    QStringView view(int index) const;

    // Adds at the sorted place (after every equal item) when sorted, else at the end; returns the index.
    int AddObject(const QString &text, std::int64_t tag);
    int Add(const QString &text) { return AddObject(text, 0); }
    void Clear();

    // Between these, added items are only collected; the last EndUpdate sorts them all at once.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    bool updating() const { return m_updating > 0; }

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);

    // The first item from the top whose text begins with prefix, not case-sensitive; -1 with none.
    int findPrefix(QStringView prefix) const;
    // How many items before index have exactly its text. Equal texts of a sorted list stand
    // together, so only that run is looked at.
    int occurrence(int index) const;

    // The order the items are kept in.
    int compare(QStringView a, QStringView b) const { return m_collator.compare(a, b); }

private:
    struct Item
    {
        std::uint64_t offset;
        std::uint32_t length;
        std::int64_t tag;
    };
    void sortAll();
    void checkIndex(int index) const;

    QString m_buffer;
    std::vector<Item> m_items;
    RussianCollator m_collator;
    bool m_sorted = false;
    int m_updating = 0;
    bool m_dirty = false;
};
