// The level meter of a deck or input on the render thread: the meter DSP on the split
// measures each block into the level buffer the engine thread reads.
//
// Everything here runs on the render thread, the sound layer's thread that pulls the
// split: it allocates nothing, does no file I/O and never waits: the meter's mutex, which
// the engine thread holds only to read a level, is only try-locked (a block it meets
// locked goes unmeasured). The meter and its buffer are made on the engine thread before
// the DSP is added.

#include "audio/deck/SplitterManager.h"

#include "app/sysutils.h"

namespace dj::audio {

void SplitterManager::VUMeterDspCallback(snd::Handle, snd::Handle, float* buffer, int frames,
                                         int channels, void* user)
{
    auto* self = static_cast<SplitterManager*>(user);
    // The level display can wait a block; the render thread never waits for it.
    if (!self->m_meterMutex.tryLock())
        return;
    if (self->m_meter && channels == self->m_channels
        && size_t(frames) * size_t(channels) < self->m_levelBuffer.size()) {
        self->m_meter->process(buffer, self->m_levelBuffer.data(), frames);
        self->m_lastBlockTime = Sys::GetSeconds();
        self->m_blockFrames = frames;
    }
    self->m_meterMutex.unlock();
}

} // namespace dj::audio
