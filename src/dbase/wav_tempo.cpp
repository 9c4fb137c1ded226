#include "dbase/wav_tempo.h"

#include "app/FileUtils.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace dj {
namespace dbase {

float getWavAcidBpm(const QString& path)
{
    // Opening a FIFO would wait for a writer: only a regular file is opened.
    if (!FileUtils::isRegularFile(path))
        return 0.0f;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0.0f;
    char header[12];
    if (f.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return 0.0f;
    // Each step moves on by at least a chunk header, so the walk ends with the file.
    for (;;) {
        char head[8];
        if (f.read(head, 8) != 8)
            return 0.0f;
        const quint32 size = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(head + 4));
        const qint64 data = f.pos();
        if (std::memcmp(head, "acid", 4) == 0) {
            // A chunk too short to hold a tempo gives none (the bytes after it belong
            // to the next chunk).
            if (size < 24 || !f.seek(data + 20))
                return 0.0f;
            char raw[4];
            if (f.read(raw, 4) != 4)
                return 0.0f;
            const quint32 bits = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(raw));
            float tempo;
            std::memcpy(&tempo, &bits, 4);
            return tempo;
        }
        // Chunks are padded to an even size.
        if (!f.seek(data + qint64(size) + (size & 1)))
            return 0.0f;
    }
}

} // namespace dbase
} // namespace dj
