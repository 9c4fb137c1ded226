/*
 * Splits the bytes of an Ogg stream into page records and writes such records back, so that a test
 * can alter pages in between. Parsing does not check the stored checksums; writing computes a new
 * one for each page. Numbers in the page header are little-endian, and the lacing values alone
 * give the length of a page's body.
 */
#include "testkit/ogg_pages.h"

#include <QFile>
#include <QSaveFile>
#include <array>
#include <cstring>

namespace kt {

namespace {

// The Ogg checksum: CRC-32, polynomial 0x04c11db7, no reflection, initial value 0.
uint32_t oggCrc(const uint8_t* p, size_t n)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

int OggPage::packetsEnding() const
{
    int n = 0;
    // A value below 255 ends a packet and 255 means that it goes on: lacing 255, 10, 255 holds one
    // packet end.
    for (uint8_t v : lacing) n += v < 255;
    return n;
}

bool OggPage::appendToLastPacket(const QByteArray& bytes)
{
    // The last packet must end on this page; after a final 255 it continues on the next one.
    if (lacing.empty() || lacing.back() == 255) return false;
    for (char c : bytes) {
        // A packet whose length is a multiple of 255 needs a closing 0: one more byte turns 254
        // into 255, 0.
        if (lacing.back() == 254) {
            lacing.back() = 255;
            lacing.push_back(0);
        } else {
            ++lacing.back();
        }
        body.append(c);
    }
    // The header stores the segment count in one byte. When this returns false, the page has
    // already been lengthened.
    return lacing.size() <= 255;
}

std::vector<OggPage> parseOggPages(const QByteArray& bytes)
{
    std::vector<OggPage> pages;
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    size_t at = 0;
    // 27 is the size of the fixed header. Parsing stops at the first place without a complete page
    // and returns the pages before it.
    while (at + 27 <= size && std::memcmp(d + at, "OggS", 4) == 0) {
        const size_t segments = d[at + 26];
        if (at + 27 + segments > size) break;
        OggPage p;
        p.flags = d[at + 5];
        int64_t g = 0;
        for (int i = 7; i >= 0; --i) g = (g << 8) | d[at + 6 + i];
        p.granule = g;
        p.serial = le32(d + at + 14);
        p.sequence = le32(d + at + 18);
        p.lacing.assign(d + at + 27, d + at + 27 + segments);
        size_t bodySize = 0;
        for (uint8_t v : p.lacing) bodySize += v;
        const size_t bodyAt = at + 27 + segments;
        if (bodyAt + bodySize > size) break;
        p.body = bytes.mid(qsizetype(bodyAt), qsizetype(bodySize));
        pages.push_back(std::move(p));
        at = bodyAt + bodySize;
    }
    return pages;
}

QByteArray writeOggPages(const std::vector<OggPage>& pages)
{
    QByteArray out;
    for (const OggPage& p : pages) {
        // The zeros also fill the checksum field at bytes 22 to 25, which has to be zero while the
        // checksum is computed.
        QByteArray h(27, '\0');
        auto* q = reinterpret_cast<uint8_t*>(h.data());
        std::memcpy(q, "OggS", 4);
        q[5] = p.flags;
        for (int i = 0; i < 8; ++i) q[6 + i] = uint8_t(uint64_t(p.granule) >> (8 * i));
        for (int i = 0; i < 4; ++i) {
            q[14 + i] = uint8_t(p.serial >> (8 * i));
            q[18 + i] = uint8_t(p.sequence >> (8 * i));
        }
        q[26] = uint8_t(p.lacing.size());
        QByteArray page = h;
        page.append(reinterpret_cast<const char*>(p.lacing.data()), qsizetype(p.lacing.size()));
        page.append(p.body);
        const uint32_t crc = oggCrc(reinterpret_cast<const uint8_t*>(page.constData()), size_t(page.size()));
        for (int i = 0; i < 4; ++i) page[22 + i] = char(crc >> (8 * i));
        out.append(page);
    }
    return out;
}

bool readFileBytes(const QString& path, QByteArray* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *out = f.readAll();
    return true;
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Returning before commit() discards the temporary file and leaves a file already at the path
    // as it was.
    if (f.write(bytes) != bytes.size()) return false;
    return f.commit();
}

} // namespace kt
