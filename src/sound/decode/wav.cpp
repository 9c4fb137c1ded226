/*
 * Writes PCM samples as WAV files and reads back the layout of existing ones. A writer works in
 * one of two ways, chosen at open: through a QSaveFile, which replaces the target only when finish
 * commits it, or in place on a file descriptor, where the samples land in the target at once and
 * the header is refreshed as they grow. At most one of file_ and fd_ is held, and write, finish
 * and abandon branch on which. Both ways put a 44-byte header first and correct its sizes from
 * dataBytes_ later. Reading is separate: it walks the chunks and shares only the little-endian
 * helpers.
 */
#include "sound/decode/wav.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace snd {

namespace {

// Byte by byte, low byte first, so the result doesn't depend on the host's byte order: 0x1234 is
// stored as 34 12.
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)); put16(p + 2, uint16_t(v >> 16)); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The high half is widened before the shift; as a promoted int, a half of 0x8000 or more would not
// fit once shifted.
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }

// A steady clock, so that setting the system time neither delays nor hastens a header refresh.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::array<uint8_t, 44> wavHeader(const PcmFormat& f, uint64_t dataBytes)
{
    std::array<uint8_t, 44> h{};
    const bool stream = dataBytes == kWavUnknownSize;
    // The cap leaves room for the 36 header bytes that the RIFF size adds, so that sum can't wrap
    // round in 32 bits. Longer data gets the largest size that fits.
    const uint32_t data = stream ? kWavUnknownSize : uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFull - 36));
    const uint32_t riff = stream ? kWavUnknownSize : data + 36;
    const int bps = bytesPerSample(f.sample);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], riff);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    put16(&h[20], f.sample == SampleFormat::Float32 ? 3 : 1);
    put16(&h[22], uint16_t(f.channels));
    put32(&h[24], uint32_t(f.rate));
    // Bytes per second, then bytes per frame: 48000 Hz with 2 channels of 2-byte samples gives
    // 192000 and 4.
    put32(&h[28], uint32_t(f.rate) * uint32_t(f.channels * bps));
    put16(&h[32], uint16_t(f.channels * bps));
    put16(&h[34], uint16_t(bps * 8));
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], data);
    return h;
}

WavWriter::WavWriter() = default;
WavWriter::~WavWriter() { abandon(); }

bool WavWriter::isOpen() const { return file_ != nullptr || fd_ >= 0; }

bool WavWriter::open(const std::string& path, const PcmFormat& format)
{
    return open(path, format, Options());
}

bool WavWriter::open(const std::string& path, const PcmFormat& format, const Options& options)
{
    // Whatever was open is ended first, even when the new parameters are then refused.
    abandon();
    if (options.inPlace) {
        if (!format.valid() || path.empty()) { lastError_ = Error::IllegalParameter; return false; }
        // An exclusive open fails if the file exists; otherwise its old contents are cut off.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.exclusive ? O_EXCL : O_TRUNC);
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) { lastError_ = Error::FileOpen; return false; }
        // writeHeaderInPlace works from fd_, format_ and dataBytes_, so all three are set before
        // it is called. The lseek after it is needed because pwrite doesn't move the file offset:
        // without it the first samples would overwrite the header.
        fd_ = fd;
        format_ = format;
        dataBytes_ = 0;
        refreshMs_ = std::max(1, options.headerRefreshMs);
        // The header goes first; the samples follow it.
        if (!writeHeaderInPlace() || ::lseek(fd_, 44, SEEK_SET) != 44) {
            ::close(fd_);
            fd_ = -1;
            lastError_ = Error::FileOpen;
            return false;
        }
        lastRefresh_ = steadyMs();
        lastError_ = Error::Ok;
        return true;
    }
    if (!format.valid() || path.empty()) { lastError_ = Error::IllegalParameter; return false; }
    auto f = std::make_unique<QSaveFile>(QString::fromStdString(path));
    if (!f->open(QIODevice::WriteOnly)) { lastError_ = Error::FileOpen; return false; }
    format_ = format;
    dataBytes_ = 0;
    // A header for zero bytes holds the place; finish writes the real sizes over it.
    const auto h = wavHeader(format, 0);
    if (f->write(reinterpret_cast<const char*>(h.data()), qint64(h.size())) != qint64(h.size())) {
        f->cancelWriting();
        lastError_ = Error::FileOpen;
        return false;
    }
    // Kept only once the header is written, so a failed open leaves the writer closed.
    file_ = std::move(f);
    lastError_ = Error::Ok;
    return true;
}

// Can be called between writes, since pwrite leaves the offset at the end of the samples. With
// 4-byte frames and 10 bytes written, the header says 8; the next refresh counts the rest.
bool WavWriter::writeHeaderInPlace()
{
    // The sizes cover whole frames only, so a file cut inside a frame still plays.
    const uint64_t frameBytes = uint64_t(std::max(1, format_.bytesPerFrame()));
    const auto h = wavHeader(format_, dataBytes_ - dataBytes_ % frameBytes);
    return ::pwrite(fd_, h.data(), h.size(), 0) == ssize_t(h.size());
}

bool WavWriter::write(const void* data, size_t bytes)
{
    if (fd_ >= 0) {
        const char* p = static_cast<const char*>(data);
        size_t left = bytes;
        bool ok = true;
        while (left > 0) {
            const ssize_t w = ::write(fd_, p, left);
            // A short write is normal: the loop goes on with what is left, and dataBytes_ counts
            // only what was accepted, so it stays right if a later pass fails.
            if (w > 0) { p += w; left -= size_t(w); dataBytes_ += uint64_t(w); continue; }
            if (w < 0 && errno == EINTR) continue;
            ok = false;
            break;
        }
        const int64_t now = steadyMs();
        // After a failure the header is refreshed without waiting for the interval, so that it
        // covers the samples that did arrive.
        if (!ok || now - lastRefresh_ >= refreshMs_) {
            writeHeaderInPlace();
            lastRefresh_ = now;
        }
        if (!ok) lastError_ = Error::FileOpen;
        return ok;
    }
    if (!file_) { lastError_ = Error::NotInitialised; return false; }
    if (bytes == 0) return true;
    if (file_->write(static_cast<const char*>(data), qint64(bytes)) != qint64(bytes)) {
        lastError_ = Error::FileOpen;
        return false;
    }
    dataBytes_ += bytes;
    return true;
}

// Ends the file either way and releases the handle even on failure, so a second call gives
// NotInitialised.
bool WavWriter::finish()
{
    if (fd_ >= 0) {
        const bool ok = writeHeaderInPlace();
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        lastError_ = ok && closed ? Error::Ok : Error::FileOpen;
        return ok && closed;
    }
    if (!file_) { lastError_ = Error::NotInitialised; return false; }
    bool ok = true;
    // The pad byte is not added to dataBytes_, so the data size in the header stays the true one.
    if (dataBytes_ & 1) { // RIFF chunks are padded to an even size
        const char pad = 0;
        ok = file_->write(&pad, 1) == 1;
    }
    const auto h = wavHeader(format_, dataBytes_);
    ok = ok && file_->seek(0) &&
         file_->write(reinterpret_cast<const char*>(h.data()), qint64(h.size())) == qint64(h.size());
    // Only the commit puts the new file in the target's place; after any failed step the target
    // stays as it was.
    if (ok) ok = file_->commit();
    else file_->cancelWriting();
    file_.reset();
    lastError_ = ok ? Error::Ok : Error::FileOpen;
    return ok;
}

// In place, the samples are already in the target, so the file is finished and kept. With
// QSaveFile, what was written is dropped and the target is untouched. The destructor and open both
// rely on this.
void WavWriter::abandon()
{
    if (fd_ >= 0) {
        finish();
        return;
    }
    if (!file_) return;
    file_->cancelWriting();
    file_.reset();
}

// ---------------------------------------------------------------------------------

std::optional<WavInfo> readWavInfo(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    // Closes the file on every return below.
    struct Closer { FILE* f; ~Closer() { std::fclose(f); } } closer{f};
    if (std::fseek(f, 0, SEEK_END) != 0) return std::nullopt;
    const int64_t fileSize = std::ftell(f);
    std::rewind(f);
    uint8_t head[12];
    // A failed ftell gives -1 and is turned away here too.
    if (fileSize < 12 || std::fread(head, 1, 12, f) != 12) return std::nullopt;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;

    WavInfo info;
    bool haveFmt = false;
    int64_t at = 12;
    while (at + 8 <= fileSize) {
        uint8_t ch[8];
        if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(ch, 1, 8, f) != 8) break;
        const uint32_t size = get32(ch + 4);
        const int64_t body = at + 8;
        const int64_t avail = fileSize - body;
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) return std::nullopt;
            uint8_t b[40] = {};
            // Reads no more than the chunk, the file or the buffer holds. The buffer is zeroed, so
            // fields past a short chunk read as 0.
            const size_t n = size_t(std::min<int64_t>({int64_t(size), avail, 40}));
            if (std::fread(b, 1, n, f) != n) return std::nullopt;
            info.formatTag = get16(b);
            info.channels = get16(b + 2);
            info.rate = int(get32(b + 4));
            info.bitsPerSample = get16(b + 14);
            // 0xFFFE marks the extensible form, whose real tag is in the first two bytes of the
            // subformat at offset 24; hence at least 26 bytes.
            if (info.formatTag == 0xFFFE && n >= 26) info.formatTag = get16(b + 24);
            haveFmt = true;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            info.dataOffset = body;
            info.sizeUnknown = size == 0 || size == kWavUnknownSize;
            // A stated size past the end of the file is cut to what is there: 1000 stated with 600
            // left gives 600.
            info.dataBytes = info.sizeUnknown ? avail : std::min<int64_t>(size, avail);
            if (info.sizeUnknown) break; // the data runs to the end of the file
        } else if (std::memcmp(ch, "acid", 4) == 0 && size >= 24 && avail >= 24) {
            uint8_t b[24];
            if (std::fread(b, 1, 24, f) == 24) {
                float tempo, beats;
                uint32_t t = get32(b + 20);
                // The tempo is stored as float bits, so they are copied, not converted; the beat
                // count is an integer. A tempo that is not a number fails both comparisons and is
                // not taken.
                std::memcpy(&tempo, &t, 4);
                beats = float(get32(b + 12));
                if (tempo > 1.0f && tempo < 1000.0f) info.acidTempo = tempo;
                info.acidBeats = beats;
            }
        }
        // Chunks start at even offsets: a body at 20 with size 5 puts the next chunk at 26. The
        // 64-bit sum can't overflow with a 32-bit size.
        at = body + int64_t(size) + (size & 1);
        if (at > fileSize) break;
    }
    // Both a format and a data chunk are required. As the walk ends at data of unknown size, the
    // format must come before it there.
    if (!haveFmt || info.dataOffset < 0) return std::nullopt;
    return info;
}

std::optional<float> readAcidTempo(const std::string& path)
{
    const auto info = readWavInfo(path);
    if (!info) return std::nullopt;
    return info->acidTempo;
}

} // namespace snd
