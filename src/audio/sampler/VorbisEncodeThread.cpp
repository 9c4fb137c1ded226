/*
 * Encodes a list of recordings into one Ogg Vorbis file in two passes on a worker thread. The
 * first pass opens each input to check its format and add up the lengths; the second decodes small
 * chunks, feeds them to the encoder and writes the finished pages. init fills the members that run
 * reads without a lock, so it belongs before the start. Stopping is cooperative: run looks at the
 * flag before each chunk, and m_lock covers just the result path.
 */
#include "audio/sampler/VorbisEncodeThread.h"

#include "app/bus/UIDJError.h"
#include "app/bus/sampler_reports.h"
#include "sound/decode/decoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <vorbis/vorbisenc.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace dj::audio {

namespace {
constexpr int64_t kChunkFrames = 512; // 4096 bytes of stereo float
}

VorbisEncodeThread::VorbisEncodeThread(QString file, unsigned int quality)
{
    init(std::move(file), quality);
}

VorbisEncodeThread::VorbisEncodeThread(QStringList files, unsigned int quality)
{
    init(std::move(files), quality);
}

// Waits for run to return, because destroying a QThread that is still running aborts the program.
VorbisEncodeThread::~VorbisEncodeThread()
{
    stop();
}

void VorbisEncodeThread::init(QString file, unsigned int quality, int sampleRate, int channels)
{
    init(QStringList{std::move(file)}, quality, sampleRate, channels);
}

void VorbisEncodeThread::init(QStringList files, unsigned int quality, int sampleRate, int channels)
{
    m_inputs = std::move(files);
    m_quality = quality;
    m_sampleRate = sampleRate;
    m_channels = channels;
}

void VorbisEncodeThread::stop()
{
    m_stop.store(true);
    wait();
}

QString VorbisEncodeThread::getEncPath() const
{
    QMutexLocker lock(&m_lock);
    return m_result;
}

QString VorbisEncodeThread::outputPathFor(const QString& firstInput)
{
    const QFileInfo info(firstInput);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    return stem + QStringLiteral(".ogg");
}

void VorbisEncodeThread::report(int state, const QString& file, float progress)
{
    AudioEncodeData data;
    data.state = state;
    data.file = file;
    data.progress = progress;
    if (state == 3) {
        data.error.code = DJErrorEnum(11);
        data.error.text = tr("Error encoding %1 ...").arg(file);
        data.error.priority = 50;
        data.error.channel = 0;
    } else {
        data.error.code = DJErrorEnum(0);
    }
    emit encode_progress(AUDIO_encode_progress, 0, QVariant::fromValue(data));
}

void VorbisEncodeThread::run()
{
    m_stop.store(false);
    const QStringList inputs = m_inputs;
    if (inputs.isEmpty())
        return;
    // An Ogg file already there is never overwritten: the new one takes a name of its own.
    QString output = outputPathFor(inputs.first());
    // chopped(4) takes ".ogg" off again: with mix.ogg present the next tries are "mix (2).ogg",
    // then "mix (3).ogg".
    for (int n = 2; QFileInfo::exists(output); ++n)
        output = outputPathFor(inputs.first()).chopped(4) + QStringLiteral(" (%1).ogg").arg(n);
    // Once encoding began: the file keeps what it holds, and the result goes out.
    auto finish = [&](bool ok) {
        {
            // The lock ends before the report goes out, so a slot that runs directly in this
            // thread can call getEncPath without blocking on the same mutex, and finds the path
            // already set.
            QMutexLocker lock(&m_lock);
            m_result = output;
        }
        report(ok ? 2 : 3, output, 100.0f);
    };

    // Every input must open and share one format; the total length drives the progress.
    // Otherwise nothing is written or reported.
    int rate = 0, channels = 0;
    int64_t total = 0;
    for (const QString& in : inputs) {
        snd::Error error = snd::Error::Ok;
        auto decoder = snd::FileDecoder::open(QFile::encodeName(in).toStdString(), snd::FileDecoder::Options{true}, &error);
        if (!decoder || decoder->channels() < 1 || decoder->channels() > 8) {
            qWarning() << "conversion: cannot read" << in;
            return;
        }
        // A rate of 0 marks the first input, whose format the others have to match.
        if (rate == 0) {
            rate = decoder->sampleRate();
            channels = decoder->channels();
        } else if (rate != decoder->sampleRate() || channels != decoder->channels()) {
            qWarning() << "conversion: inputs of different formats" << in;
            return;
        }
        total += decoder->lengthFrames();
    }

    QFile out(output);
    // NewOnly makes the open fail if a file of that name appeared since the check above, so that
    // file is not truncated.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::WriteGroup);

    vorbis_info vi;
    vorbis_info_init(&vi);
    // The encoder takes quality as a fraction: 5 becomes 0.5, and 10 becomes 1.0, the top of its
    // scale.
    if (vorbis_encode_init_vbr(&vi, channels, rate, float(m_quality) / 10.0f) != 0) {
        // Refused (a rate or quality the encoder does not take): nothing reported, and
        // the empty file made for it goes again.
        vorbis_info_clear(&vi);
        out.close();
        QFile::remove(output);
        return;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "TEST");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    std::mt19937 random(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    // The serial number identifies the logical stream inside the Ogg file; the mask keeps it a
    // non-negative int.
    ogg_stream_init(&os, int(random() & 0x7fffffff));

    bool ok = true;
    auto writePage = [&](const ogg_page& page) {
        if (out.write(reinterpret_cast<const char*>(page.header), page.header_len) != page.header_len
            || out.write(reinterpret_cast<const char*>(page.body), page.body_len) != page.body_len)
            ok = false;
    };
    {
        // A Vorbis stream has to begin with these three packets in this order. Flushing, rather
        // than waiting for full pages, makes the audio start on a page of its own.
        ogg_packet header, comment, code;
        vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comment);
        ogg_stream_packetin(&os, &code);
        ogg_page page;
        while (ogg_stream_flush(&os, &page) != 0)
            writePage(page);
    }
    // Moves everything the encoder has ready from blocks to packets to pages. pageout holds data
    // back until a page is full or the stream ends, so a call may write nothing; the remainder
    // goes out with the last call.
    auto drain = [&] {
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page))
                        break;
                }
            }
        }
    };

    std::vector<float> chunk(size_t(kChunkFrames) * size_t(channels));
    int64_t done = 0;
    float reported = 0;
    bool complete = true;
    for (const QString& in : inputs) {
        if (m_stop.load() || !ok) {
            complete = false;
            break;
        }
        auto decoder = snd::FileDecoder::open(QFile::encodeName(in).toStdString(), snd::FileDecoder::Options{true});
        if (!decoder) {
            complete = false;
            break;
        }
        for (;;) {
            // ok turns false when writePage fails, so a full disk ends the loop at the next chunk,
            // just as a stop does.
            if (m_stop.load() || !ok) {
                complete = false;
                break;
            }
            const int64_t got = decoder->read(chunk.data(), kChunkFrames);
            // A negative count is the normal end when the decoder says Ended; any other error
            // makes the whole conversion incomplete.
            if (got < 0) {
                if (decoder->lastError() != snd::Error::Ended)
                    complete = false;
                break;
            }
            // An empty read must not go further: vorbis_analysis_wrote with 0 frames would end the
            // stream while other inputs may still follow.
            if (got == 0)
                break;
            // The decoder delivers interleaved samples, the encoder wants one array per channel:
            // in stereo, frame 3 lies at chunk[6] and chunk[7].
            float** buffer = vorbis_analysis_buffer(&vd, int(got));
            for (int64_t i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = chunk[size_t(i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, int(got));
            drain();
            done += got;
            // Without a known total the value is 100, which the test below filters out, so no
            // progress is sent. After a report at 1.2 the next needs more than 2.2; 100 is left to
            // the final report.
            const float p = total > 0 ? float(double(done) * 100.0 / double(total)) : 100.0f;
            if (p > reported + 1.0f && p < 100.0f) {
                reported = p;
                report(1, output, p);
            }
        }
        if (!complete)
            break;
    }
    // Zero frames mark the end of the stream, and the drain then writes the last page. After a
    // stop or an error this is skipped, and whatever the encoder still holds is dropped.
    if (complete && ok) {
        vorbis_analysis_wrote(&vd, 0);
        drain();
    }
    // vd refers to vi, so the info is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // Buffered data may fail to reach the disk only here, so the flush has to come before the
    // final state is decided.
    if (!out.flush())
        ok = false;
    out.close();
    finish(complete && ok);
}

} // namespace dj::audio
