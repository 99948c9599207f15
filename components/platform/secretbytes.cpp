#include "platform/lockedpages.h"
#include "platform/platform.h"

#include <cstring>
#include <new>
#include <utility>

namespace platform {

SecretBytes::SecretBytes(std::size_t size)
    : m_size(size)
{
    if (size == 0)
        return;
    m_data = static_cast<unsigned char *>(detail::mapLockedPages(size, m_mapped));
    if (!m_data)
        throw std::bad_alloc();
}

SecretBytes::SecretBytes(const unsigned char *bytes, std::size_t size)
    : SecretBytes(size)
{
    if (size != 0)
        std::memcpy(m_data, bytes, size);
}

SecretBytes::~SecretBytes()
{
    release();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
{}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void SecretBytes::release()
{
    if (m_data)
        detail::unmapLockedPages(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}

} // namespace platform
