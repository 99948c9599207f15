#pragma once

// Finding the first item of a list whose text begins with a prefix, not case-sensitive, in
// logarithmic time: an index over the list's positions (PrefixIndex, in the .cpp), and its owner
// (PrefixSearch), which makes it once after each change, on a thread of its own for a large list
// so that the first search need not wait, and stops that thread when the list changes first.
// The texts come from a callable: the index knows nothing of where they are kept.

#include <QStringView>

#include "support/backgroundresult.h"

#include <cstdint>
#include <functional>
#include <memory>

class PrefixIndex;

class PrefixSearch
{
public:
    // The text at a position, as far as a search compares it.
    using HeadAt = std::function<QStringView(std::uint32_t position)>;

    explicit PrefixSearch(HeadAt headAt);
    ~PrefixSearch();
    PrefixSearch(const PrefixSearch &) = delete;
    PrefixSearch &operator=(const PrefixSearch &) = delete;

    // Starts making the index for count positions on a thread of its own, where the list is large
    // and there is none yet.
    void prepare(size_t count);
    // The least of the count positions whose text begins with prefix (as QStringView::startsWith
    // compares it, not case-sensitive); -1 with none. Takes the index being made, or makes one.
    int find(QStringView prefix, size_t count);
    // The texts are about to change: an index being made stops and is waited for, and any goes.
    void reset();

private:
    HeadAt m_headAt;
    std::unique_ptr<PrefixIndex> m_index;
    BackgroundResult<std::unique_ptr<PrefixIndex>> m_building;
};
