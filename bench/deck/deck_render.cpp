/*
 * Builds a deck that the caller renders by hand on a four-channel null device, and times it. The
 * device must be open first, since the output mixers are created on it and the deck plays into
 * them. The deck is handed a pointer to the list of outputs, so they have to outlive it;
 * measureKeyLockDeck declares them first, which destroys them last.
 */
#include "deck_render.h"

#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BassStream.h"
#include "sound/core/sound.h"

#include <QCoreApplication>

#include <chrono>
#include <memory>

namespace benchdeck {

void initDeckRenderDevice()
{
    snd::InitOptions options;
    options.nullOnly = true;
    options.nullPaced = false;
    options.nullChannels = 4;
    snd::init(options);
    snd::openOutputDevice(snd::nullOutputIndex(), kDeckRate);
}

DeckOutputs::DeckOutputs()
{
    master.stream = snd::createOutputMixer(snd::nullOutputIndex(), 4);
    master.element.type = dj::audio::Master;
    master.setStereoMatrix(4, 0);
    phones.stream = snd::createOutputMixer(snd::nullOutputIndex(), 4);
    phones.element.type = dj::audio::Headphones;
    phones.setStereoMatrix(4, 2);
    list = {&master, &phones};
    snd::play(master.stream);
    snd::play(phones.stream);
}

DeckOutputs::~DeckOutputs()
{
    snd::freeChannel(master.stream);
    snd::freeChannel(phones.stream);
}

std::unique_ptr<dj::audio::BassStream> makeDeck(DeckOutputs& out)
{
    auto deck = std::make_unique<dj::audio::BassStream>(1, nullptr);
    deck->setOutputMixers(&out.list);
    deck->init(kDeckRate);
    deck->setVolume(100);
    return deck;
}

DeckRender measureKeyLockDeck(const QString& path)
{
    DeckRender r;
    DeckOutputs outputs;
    auto deck = makeDeck(outputs);
    deck->setKeylock(true);
    dj::AUDIOTrackInfo info;
    info.path = path;
    info.maxValGain = -9999.0f;
    if (deck->OpenStream(path, info)) {
        deck->playBuffer()->waitForData(65536, 5000);
        deck->setPitch(6, true);
        deck->play();
        constexpr int kBlock = 512;
        // This comes to 5167 whole blocks. At +6 % they use up about 63.6 s of the track, so a
        // shorter file would end inside the timed span.
        const int blocks = 60 * kDeckRate / kBlock;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i) {
            snd::renderNull(kBlock);
            if ((i & 63) == 0) {
                deck->playBuffer()->waitForData(8192, 1000);
                QCoreApplication::processEvents();
            }
        }
        const double work = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The refill waits and event passes count as work too. 5167 blocks are 59.99 s of audio,
        // so 0.5 s of work would give about 120.
        r.realTime = double(blocks) * kBlock / kDeckRate / work;
        r.position = deck->getOriginalSecPosition();
        r.ok = true;
    }
    return r;
}

} // namespace benchdeck
