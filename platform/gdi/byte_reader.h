// The one checked reader every picture decoder reads its bytes through: little-endian fields,
// each read failing (and reading nothing) when the bytes are not there. Internal to platform/gdi.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumiro::platform::gdi {

// Ownership: a view; the bytes stay the caller's and must outlive the reader.
// Threading: one thread at a time, as any value.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(data != nullptr ? size : 0) {}

    std::size_t Position() const { return m_nPos; }
    std::size_t Size() const { return m_nSize; }
    std::size_t Remaining() const { return m_nSize - m_nPos; }
    const std::uint8_t* Here() const { return m_pData + m_nPos; }

    bool Seek(std::size_t position) {
        if (position > m_nSize) return false;
        m_nPos = position;
        return true;
    }
    bool Skip(std::size_t bytes) {
        if (bytes > Remaining()) return false;
        m_nPos += bytes;
        return true;
    }
    bool U8(std::uint8_t* out) {
        if (Remaining() < 1) return false;
        *out = m_pData[m_nPos++];
        return true;
    }
    bool U16(std::uint16_t* out) {
        if (Remaining() < 2) return false;
        *out = static_cast<std::uint16_t>(m_pData[m_nPos] | (m_pData[m_nPos + 1] << 8));
        m_nPos += 2;
        return true;
    }
    bool U32(std::uint32_t* out) {
        if (Remaining() < 4) return false;
        *out = static_cast<std::uint32_t>(m_pData[m_nPos]) | (static_cast<std::uint32_t>(m_pData[m_nPos + 1]) << 8) |
               (static_cast<std::uint32_t>(m_pData[m_nPos + 2]) << 16) |
               (static_cast<std::uint32_t>(m_pData[m_nPos + 3]) << 24);
        m_nPos += 4;
        return true;
    }
    bool I32(std::int32_t* out) {
        std::uint32_t v = 0;
        if (!U32(&v)) return false;
        *out = static_cast<std::int32_t>(v);
        return true;
    }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPos = 0;
};

}  // namespace lumiro::platform::gdi
