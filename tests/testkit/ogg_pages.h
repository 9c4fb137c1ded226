#pragma once
// Ogg pages as bytes, for tests that make unusual or hostile Ogg files out of ordinary
// ones: pages are split out, changed (granule positions, flags, packet bytes) and written
// back with a correct checksum, so that only the intended change reaches the reader.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace kt {

struct OggPage {
    uint8_t flags = 0;           // 1 continued packet, 2 first page, 4 last page
    int64_t granule = -1;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> lacing; // the segment table
    QByteArray body;

    bool continued() const { return flags & 1; }
    // Number of packets that end on this page.
    int packetsEnding() const;
    // Appends bytes to the packet that ends last on this page (it must end here).
    bool appendToLastPacket(const QByteArray& bytes);
};

// Splits a file's bytes into pages. Stops at the first byte that does not begin a page.
std::vector<OggPage> parseOggPages(const QByteArray& bytes);
// The pages as bytes, each with its checksum computed afresh.
QByteArray writeOggPages(const std::vector<OggPage>& pages);

bool readFileBytes(const QString& path, QByteArray* out);
bool writeFileBytes(const QString& path, const QByteArray& bytes);

} // namespace kt
