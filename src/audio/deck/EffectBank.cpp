/*
 * Allocates the zeroed dry buffer: 8820 floats up to 44100 Hz, 9600 at 48000.
 */
#include "audio/deck/EffectBank.h"

#include <QMetaType>


namespace dj::audio {

EffectBankFrame::EffectBankFrame(int outputRate)
{
    m_size = outputRate <= 44100 ? 8820 : 2 * outputRate / 10;
    m_dry.reset(new float[size_t(m_size)]());
}

} // namespace dj::audio
