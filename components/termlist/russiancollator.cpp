#include "termlist/russiancollator.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include "support/errors.h"

#include <new>

void RussianCollator::Closer::operator()(UCollator *collator) const
{
    ucol_close(collator);
}

RussianCollator::RussianCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(ucol_open("ru_RU", &status));
    if (status == U_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (U_FAILURE(status))
        throw Exception(QStringLiteral("Русский порядок сортировки библиотеки ICU недоступен (%1)")
                            .arg(QString::fromLatin1(u_errorName(status))));
    // Secondary strength: letters and their accents count (е before ё), case does not.
    ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
}

RussianCollator::~RussianCollator() = default;

RussianCollator::RussianCollator(const RussianCollator &other)
{
    // A collator of its own for each thread that sorts.
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(ucol_clone(other.m_collator.get(), &status));
    if (status == U_MEMORY_ALLOCATION_ERROR)
        throw std::bad_alloc();
    if (U_FAILURE(status))
        throw Exception(QStringLiteral("Не удаётся скопировать порядок сортировки библиотеки ICU (%1)")
                            .arg(QString::fromLatin1(u_errorName(status))));
}

int RussianCollator::compare(QStringView a, QStringView b) const
{
    return ucol_strcoll(m_collator.get(), reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
}

std::uint64_t RussianCollator::shortKey(QStringView text) const
{
    // ICU makes a key piece by piece: only the characters the first eight bytes need are read.
    UCharIterator iterator;
    uiter_setString(&iterator, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::uint32_t state[2] = {0, 0};
    std::uint8_t bytes[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucol_nextSortKeyPart(m_collator.get(), &iterator, state, bytes, 8, &status);
    std::uint64_t key = 0;
    for (int b = 0; b < 8; ++b)
        key = key << 8 | (U_SUCCESS(status) && b < length ? bytes[b] : 0);
    return key;
}
