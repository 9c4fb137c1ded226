#include "display_support.h"

#include "view/engine_feed.h"

#include <QPainter>

#include <cmath>

namespace display_test {

// For block 0 of 1000 the kick is 1 and the pad 0.25, so the level is 0.45 * (0.55 + 0.25) = 0.36.
float midLevel(int block, int blocks)
{
    const double t = block * 0.01;                 // seconds
    const double beat = std::fmod(t, 0.5);         // 120 BPM
    const double kick = std::exp(-beat / 0.05);    // sharp attack, quick decay
    const double f = blocks > 0 ? double(block) / blocks : 0;
    double section = 0.45;
    if (f >= 0.4 && f < 0.5)
        section = 0.03;                            // the break
    else if (f >= 0.6 && f < 0.8)
        section = 0.68;                            // the chorus
    const double pad = 0.25 + 0.1 * std::sin(t * 1.3);
    return float(std::clamp(section * (0.55 * kick + pad), 0.0, 1.0));
}

// Louder blocks turn greener and less red: level 0.36 gives g = 128, red 191 and blue 82.
unsigned int blockColour(float level)
{
    const int g = std::clamp(int(60 + 190 * level), 0, 255);
    return 0xFF000000u | (unsigned(255 - g / 2) << 16) | (unsigned(g) << 8) | unsigned(40 + g / 3);
}

// Writes through the record's shared buffers, so copies of a const record see the new blocks too.
// The range is half open and clamped to the track.
void scanBlocks(const dj::AUDIOLength& record, int from, int to)
{
    for (int i = std::max(0, from); i < std::min(to, record.blocks); ++i) {
        const float mid = midLevel(i, record.blocks);
        record.peaks.data()[2 * i] = std::min(1.0f, mid * 1.1f);
        record.peaks.data()[2 * i + 1] = mid * 0.9f;
        record.midPeaks.data()[i] = mid;
        record.colours.data()[i] = blockColour(mid);
    }
}

dj::AUDIOLength musicTrack(double seconds, bool scanned, const QString& path)
{
    dj::AUDIOLength r;
    r.length = seconds;
    // 0.01f lies slightly below 0.01, so 10 s divides to just over 1000 and yields 1001 blocks.
    r.blocks = int(seconds / double(0.01f)) + 1;
    const size_t n = size_t(r.blocks);
    // Array memory needs delete[], hence the deleters; the trailing () zeroes the blocks not
    // scanned yet.
    r.peaks = QSharedPointer<float>(new float[2 * n](), [](float* p) { delete[] p; });
    r.midPeaks = QSharedPointer<float>(new float[n](), [](float* p) { delete[] p; });
    r.colours = QSharedPointer<unsigned int>(new unsigned int[n](), [](unsigned int* p) { delete[] p; });
    r.ready = scanned;
    r.file = path;
    if (scanned)
        scanBlocks(r, 0, r.blocks);
    return r;
}

dj::AudioPeak batch(int last, int total)
{
    dj::AudioPeak b;
    b.count = 0;
    b.progress = last;
    b.total = total;
    return b;
}

QList<dj::AudioPeak> scanBatches(const dj::AUDIOLength& record, int from, int to)
{
    scanBlocks(record, from, to);
    QList<dj::AudioPeak> out;
    dj::AudioPeak b;
    b.total = record.blocks;
    for (int i = std::max(0, from); i < std::min(to, record.blocks); ++i) {
        b.times[size_t(b.count)] = i * 0.01;
        b.left[size_t(b.count)] = record.peaks.data()[2 * i];
        b.right[size_t(b.count)] = record.peaks.data()[2 * i + 1];
        // The index of the last block in the batch, not a count.
        b.progress = std::max(b.progress, i);
        if (++b.count == dj::AudioPeak::kCapacity) {
            out.append(b);
            // Only count restarts; entries beyond it in the final, partial batch are leftovers.
            b.count = 0;
        }
    }
    if (b.count > 0)
        out.append(b);
    return out;
}

dj::AudioSongPos positions(double deck1, double deck2)
{
    dj::AudioSongPos p;
    p.v[0] = deck1;
    p.v[1] = deck2;
    return p;
}

FakeEngine::FakeEngine()
{
    clock.start();
    dj::view::engine_feed::instance()->forget();  // no report of an earlier test
    // The reader captures this, so the destructor must remove it. It reports failure while busy is
    // set or for decks other than 1 and 2.
    dj::view::engine_feed::instance()->setPositionReader([this](int deck, double& seconds) {
        if (busy || deck < 1 || deck > 2)
            return false;
        seconds = position(deck);
        return true;
    });
}

void FakeEngine::play(int deck, double from)
{
    // Stores the start minus the clock: play from 30 s at clock 2 s keeps 28, so at clock 5 s the
    // position is 33.
    deckSeconds[size_t(deck - 1)] = from - clock.elapsed() / 1000.0;
    playing[size_t(deck - 1)] = true;
}

double FakeEngine::position(int deck) const
{
    const size_t d = size_t(deck - 1);
    return playing[d] ? deckSeconds[d] + clock.elapsed() / 1000.0 : deckSeconds[d];
}

FakeEngine::~FakeEngine()
{
    dj::view::engine_feed::instance()->setPositionReader({});
    dj::view::engine_feed::instance()->forget();
}

void FakeEngine::sendPositions(const dj::AudioSongPos& pos)
{
    dj::view::engine_feed::instance()->received_audio_position_changed(dj::AUDIO_song_positions, 1,
                                                                        QVariant::fromValue(pos));
}

void FakeEngine::sendMeters(const dj::VisualsSource& meters)
{
    dj::view::engine_feed::instance()->received_audio_visuals_changed(dj::AUDIO_visuals, 1, QVariant::fromValue(meters));
}

QImage grab(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren without the window background leaves unpainted areas transparent.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb a, QColor b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance && std::abs(qAlpha(a) - b.alpha()) <= tolerance;
}

// Source-over blend onto an opaque colour, rounded to nearest: white at alpha 128 over black gives
// 128.
QColor over(QColor src, int alpha, QColor dst)
{
    const double a = alpha / 255.0;
    return QColor(int(src.red() * a + dst.red() * (1 - a) + 0.5), int(src.green() * a + dst.green() * (1 - a) + 0.5),
                  int(src.blue() * a + dst.blue() * (1 - a) + 0.5));
}

} // namespace display_test
