#include "widgets/russiancollator.h"

#include <unicode/ucol.h>

#include <stdexcept>

void RussianCollator::Closer::operator()(UCollator *collator) const
{
    ucol_close(collator);
}

RussianCollator::RussianCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(ucol_open("ru_RU", &status));
    if (U_FAILURE(status))
        throw std::runtime_error("the Russian collation of ICU is not available");
    // Secondary strength: letters and their accents count (е before ё), case does not.
    ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
}

RussianCollator::~RussianCollator() = default;

RussianCollator::RussianCollator(const RussianCollator &other)
{
    // A collator of its own for each thread that sorts.
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(ucol_clone(other.m_collator.get(), &status));
    if (U_FAILURE(status))
        throw std::runtime_error("cannot copy the ICU collator");
}

int RussianCollator::compare(QStringView a, QStringView b) const
{
    return ucol_strcoll(m_collator.get(), reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
}

bool RussianCollator::appendSortKey(QStringView text, std::vector<std::uint8_t> &keys) const
{
    const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
    const size_t at = keys.size();
    // Most keys fit in a few bytes a character; ICU says how much when they do not.
    keys.resize(at + size_t(text.size()) * 4 + 16);
    int32_t length =
        ucol_getSortKey(m_collator.get(), chars, int32_t(text.size()), keys.data() + at, int32_t(keys.size() - at));
    if (size_t(length) > keys.size() - at) {
        keys.resize(at + size_t(length));
        length = ucol_getSortKey(m_collator.get(), chars, int32_t(text.size()), keys.data() + at, length);
    }
    keys.resize(at + size_t(length));
    return true;
}
