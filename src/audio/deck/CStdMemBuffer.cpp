/*
 * Moves bytes through a ring whose two positions wrap at the capacity. When the positions meet,
 * the ring may be full or empty, so the free count alone tells which, and each path that moves a
 * position must adjust it too. Copies that run over the end of the storage are split in two.
 */
#include "audio/deck/CStdMemBuffer.h"

#include <algorithm>
#include <cstring>

// A capacity of 0 or less still allocates one byte but is recorded as 0; both transfers then
// return before their modulo by the capacity.
CStdMemBuffer::CStdMemBuffer(int capacity)
    : m_data(new unsigned char[std::max(capacity, 1)]), m_free(std::max(capacity, 0)),
      m_capacity(std::max(capacity, 0))
{
}

CStdMemBuffer::~CStdMemBuffer()
{
    clear();
}

void CStdMemBuffer::clear()
{
    m_readPos = 0;
    m_writePos = 0;
    m_free = m_capacity;
}

bool CStdMemBuffer::putBlock(const void* src, int length)
{
    if (length <= 0 || !src || m_capacity <= 0)
        return false;
    const unsigned char* in = static_cast<const unsigned char*>(src);
    if (length > m_capacity) {
        // Only the newest `capacity` bytes of the block survive; whatever was queued
        // would be dropped by them anyway.
        in += length - m_capacity;
        length = m_capacity;
        m_readPos = m_writePos;
        m_free = m_capacity;
    }
    if (length > m_free) {
        // With capacity 8, 6 bytes queued and 5 arriving, 3 are dropped; free becomes 5 here and 0
        // after the copy.
        const int drop = length - m_free;
        m_readPos = (m_readPos + drop) % m_capacity;
        m_free = length;
    }
    const int first = std::min(length, m_capacity - m_writePos);
    std::memcpy(m_data.get() + m_writePos, in, size_t(first));
    if (first < length)
        std::memcpy(m_data.get(), in + first, size_t(length - first));
    m_free -= length;
    m_writePos = (m_writePos + length) % m_capacity;
    return true;
}

bool CStdMemBuffer::getBlock(void* dst, int length)
{
    if (length <= 0 || length > getUsed())
        return false;
    if (dst) {
        unsigned char* out = static_cast<unsigned char*>(dst);
        const int first = std::min(length, m_capacity - m_readPos);
        std::memcpy(out, m_data.get() + m_readPos, size_t(first));
        if (first < length)
            std::memcpy(out + first, m_data.get(), size_t(length - first));
    }
    m_free += length;
    m_readPos = (m_readPos + length) % m_capacity;
    return true;
}
