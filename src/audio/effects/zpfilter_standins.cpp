// STAND-IN filters that pass audio through; see zpfilter_standins.h.
#include "audio/effects/zpfilter_standins.h"

#include <QDomDocument>

namespace dj::audio {

namespace {
using R = ZPFilterMinMaxRow;

// Columns are index, minimum, centre, maximum, integer flag and tempo flag. Rows are found by
// position, so their order must follow the index.
const R kBitCrush[4] = {{0, 1, 8, 16, true, false}, {1, 1, 5, 10, true, false},
                        {2, -96, -48, 0, false, false}, {3, 0, 1, 1, false, false}};
// The centre need not be the midpoint: rows 7 and 8 have 0.05 in a range of 0 to 1.
const R kChorusFlanger[9] = {{0, 0, 0.05f, 0.1f, false, false},   {1, 0, 10, 20, false, true},
                             {2, 0, 0.075f, 0.15f, false, false}, {3, -0.9999f, 0, 0.9999f, false, false},
                             {4, 0, 0.5f, 1, false, false},       {5, 0, 0.5f, 1, false, false},
                             {6, 0, 0.49995f, 0.9999f, false, false}, {7, 0, 0.05f, 1, false, false},
                             {8, 0, 0.05f, 1, false, false}};
// Row 0 spans 0 to 0 but has to keep its place, or rows 1 to 8 would shift. The tempo flag sits in
// row 2 here, not in row 1 as for the chorus, phaser and resonance.
const R kDelay[9] = {{0, 0, 0, 0, false, false},         {1, 0.1f, 0.7f, 10, false, false},
                     {2, 0, 4, 8, false, true},          {3, 0, 0.49995f, 0.9999f, false, false},
                     {4, 0, 0.5f, 1, false, false},      {5, 0, 0.5f, 1, false, false},
                     {6, 0, 0.49995f, 0.9999f, false, false}, {7, 0, 0.5f, 1, false, false},
                     {8, 0, 0.5f, 1, false, false}};
const R kPhaser[9] = {{0, 0, 0.5f, 1, false, false},      {1, 0, 10, 20, false, true},
                      {2, 0, 0.5f, 0.9999f, false, false}, {3, 0, 0.5f, 1, false, false},
                      {4, 0, 0.5f, 1, false, false},      {5, 0, 0.5f, 0.9999f, false, false},
                      {6, 0, 0.5f, 1, false, false},      {7, 0, 0.5f, 1, false, false},
                      {8, 1, 5, 10, true, false}};
const R kResonance[4] = {{0, 20, 2000, 19980, false, false}, {1, 0, 10, 20, false, true},
                         {2, 20, 2000, 20000, false, false}, {3, 0, 2, 4, false, false}};
// Twelve rows fill m_values exactly; a longer table needs a larger array there.
const R kReverb[12] = {{0, 0, 0.5f, 1, false, false},       {1, 0, 0.15f, 0.3f, false, false},
                       {2, -18, 0, 18, false, false},       {3, 100, 2000, 20000, false, false},
                       {4, 0.0005f, 0.5f, 0.9995f, false, false}, {5, 1e-10f, 50, 100, false, false},
                       {6, -1, 0, 1, false, false},         {7, -12, 0, 12, false, false},
                       {8, -12, 0, 12, false, false},       {9, 0, 0.5f, 1, false, false},
                       {10, 0, 0.5f, 1, false, false},      {11, 0, 0.5f, 1, false, false}};
const R kAgc[5] = {{0, -96, 0, 96, false, false}, {1, -96, 0, 96, false, false}, {2, -96, 0, 96, false, false},
                   {3, 0, 5000, 9999, false, false}, {4, 0, 45000, 90000, false, false}};

const QStringList kOscillator = {QStringLiteral("lfo-type"), QStringLiteral("phase"),
                                 QStringLiteral("noise-addition")};
} // namespace

// `defaults` is kept as a pointer and read again by LoadConfig, so the table must outlive the
// filter. `count` may not exceed the twelve slots of m_values.
ZPFilterStandIn::ZPFilterStandIn(ZPFilterBaseType_enum kind, const char* xmlName, const ZPFilterMinMaxRow* defaults,
                                 int count, float sampleRate, int channels)
    : m_kind(kind), m_xmlName(xmlName), m_defaults(defaults), m_count(count)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    copyMinMaxRangeFrom(defaults, count);
    // Values start at the minimum, not at the centre: row 2 of the delay begins at 0, not 4, until
    // a description or SetParam changes it.
    for (int i = 0; i < count; ++i)
        m_values[size_t(i)].store(defaults[i].minimum);
    // Names the XML attributes that are carried through as text. Kinds not listed here keep none;
    // the reverb's hold is a child element and is handled separately.
    if (kind == ZPFilterChorusFlangerType || kind == ZPFilterDelayType || kind == ZPFilterResonanceType)
        m_ownAttributeNames = kOscillator;
    else if (kind == ZPFilterPhaserType)
        m_ownAttributeNames = kOscillator + QStringList{QStringLiteral("number-of-stages")};
}

ZPFilterStandIn::ZPFilterStandIn(ZPFilterStandIn* source)
    : m_kind(source->m_kind), m_xmlName(source->m_xmlName), m_defaults(source->m_defaults),
      m_count(source->m_count), m_ownAttributeNames(source->m_ownAttributeNames)
{
    m_isCopy = true;
    m_sampleRate = source->m_sampleRate;
    m_channels = source->m_channels;
    // Takes the source's current rows, so ranges that differ from the default table carry over;
    // the table itself is shared by pointer.
    m_rows = source->m_rows;
    copyStateFrom(source);
}

int ZPFilterStandIn::Process(float** in, float** out, int frames)
{
    // Compares the two arrays of channel pointers. If they are the same array, the samples are
    // already in place; otherwise both need m_channels valid buffers of `frames` samples. The
    // bypass flag plays no part, since the audio is the same either way.
    if (in != out)
        for (int c = 0; c < m_channels; ++c)
            std::copy(in[c], in[c] + frames, out[c]);
    m_lastResult = 0;
    return processNext(in, out, frames);
}

float ZPFilterStandIn::GetParam(int index)
{
    // An index out of range reads as 0, which can also be a genuine value.
    return index >= 0 && index < m_count ? m_values[size_t(index)].load(std::memory_order_relaxed) : 0.f;
}

int ZPFilterStandIn::SetParam(int index, float value)
{
    // Only the index is checked, and a bad one gives result 2. The value is stored without
    // clamping: 40 is accepted for row 0 of the bit crusher although its maximum is 16.
    if (index < 0 || index >= m_count)
        return m_lastResult = 2;
    m_values[size_t(index)].store(value, std::memory_order_relaxed);
    return m_lastResult = 0;
}

int ZPFilterStandIn::SetBypass(bool on)
{
    m_bypass.store(on, std::memory_order_relaxed);
    return m_lastResult = 0;
}

bool ZPFilterStandIn::SetSampleRate(int rate)
{
    // Nothing here depends on the rate, so recording it is enough.
    m_sampleRate = float(rate);
    return true;
}

void ZPFilterStandIn::SaveConfig(QDomElement& filter)
{
    // The file stores the opposite of the flag: bypassed is written as 0, active as 1.
    filter.setAttribute(QStringLiteral("enabled"), GetBypass() ? 0 : 1);
    // Writes back only attributes that an earlier load has seen, so one that was absent from the
    // description is not invented on saving.
    for (const QString& a : m_ownAttributeNames)
        if (m_ownAttributes.contains(a))
            filter.setAttribute(a, m_ownAttributes.value(a));
    saveNumberedParams(filter, m_count);
    if (m_kind == ZPFilterReverbType && !m_holdValue.isEmpty()) {
        QDomElement hold = filter.ownerDocument().createElement(QStringLiteral("hold"));
        hold.setAttribute(QStringLiteral("value"), m_holdValue);
        filter.appendChild(hold);
    }
}

void ZPFilterStandIn::LoadConfig(const QDomElement& filter)
{
    // With "enabled" missing or not a number, the bypass state stays as it was; any number other
    // than 0 switches the filter on.
    bool ok = false;
    const int enabled = filter.attribute(QStringLiteral("enabled")).toInt(&ok);
    if (ok)
        SetBypass(enabled == 0);
    // Kept as unparsed text, so saving returns it unchanged. An attribute missing from this
    // description leaves the value of an earlier load in place.
    for (const QString& a : m_ownAttributeNames)
        if (filter.hasAttribute(a))
            m_ownAttributes.insert(a, filter.attribute(a));
    loadNumberedParams(filter, m_defaults, m_count);
    if (m_kind == ZPFilterReverbType) {
        const QDomElement hold = filter.firstChildElement(QStringLiteral("hold"));
        // A missing hold element is null and has no attributes, so m_holdValue is then left alone.
        if (hold.hasAttribute(QStringLiteral("value")))
            m_holdValue = hold.attribute(QStringLiteral("value"));
    }
}

// In these constructors the table decays to a pointer, so the count is written by hand and must
// equal the table's rows; a larger one would read past the end. The kind also decides which extra
// XML is kept.
ZPFilterBitCrush::ZPFilterBitCrush(float sr, int ch)
    : ZPFilterStandIn(ZPFilterBitCrushType, "BitCrush", kBitCrush, 4, sr, ch) {}
ZPFilterChorusFlanger::ZPFilterChorusFlanger(float sr, int ch)
    : ZPFilterStandIn(ZPFilterChorusFlangerType, "ChorusFlanger", kChorusFlanger, 9, sr, ch) {}
ZPFilterDelay::ZPFilterDelay(float sr, int ch) : ZPFilterStandIn(ZPFilterDelayType, "Delay", kDelay, 9, sr, ch) {}
ZPFilterPhaser::ZPFilterPhaser(float sr, int ch)
    : ZPFilterStandIn(ZPFilterPhaserType, "Phaser", kPhaser, 9, sr, ch) {}
ZPFilterResonanceLp::ZPFilterResonanceLp(float sr, int ch)
    : ZPFilterStandIn(ZPFilterResonanceType, "Resonance", kResonance, 4, sr, ch) {}
ZPFilterReverb::ZPFilterReverb(float sr, int ch)
    : ZPFilterStandIn(ZPFilterReverbType, "Reverb", kReverb, 12, sr, ch) {}
ZPFilterAGC::ZPFilterAGC(float sr, int ch) : ZPFilterStandIn(ZPFilterAGCType, "AGC", kAgc, 5, sr, ch) {}

} // namespace dj::audio
