/*
 * Holds what the filter kinds share: creation, chaining, knob mappings, parameter rows, tempo
 * entries and the XML form. A knob value runs down the chain through SetEffectParam, which finds
 * the mapped parameters and turns the position into a value for the derived SetParam; pane changes
 * reach SetParam through the receive methods. Loading and saving use the same rows, and a copy
 * takes its state by saving the source into an element and loading that. Locking through lockKit
 * waits on ordinary threads but only tries on the one marked as mixing.
 */
#include "audio/effects/ZPFilterBase.h"

#include "audio/effects/FilterPane.h"
#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPramEQ.h"
#include "audio/effects/ZPFilterAGC.h"
#include "audio/effects/ZPFilterBitCrush.h"
#include "audio/effects/ZPFilterChorusFlanger.h"
#include "audio/effects/ZPFilterDelay.h"
#include "audio/effects/ZPFilterPhaser.h"
#include "audio/effects/ZPFilterResonanceLp.h"
#include "audio/effects/ZPFilterReverb.h"

#include <QDebug>
#include <QDomDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace dj::audio {

// The names are matched exactly against descriptions. A new kind needs a row here and a case in
// both the create and the duplicate switch.
const ZPFilterBaseTypeEntry ZPFilterBaseTypes[9] = {
    {ZPFilterBitCrushType, "BitCrush"},   {ZPFilterChorusFlangerType, "ChorusFlanger"},
    {ZPFilterDelayType, "Delay"},         {ZPFilterDynamicsType, "Dynamics"},
    {ZPFilterPramEQType, "ParamEQ"},      {ZPFilterPhaserType, "Phaser"},
    {ZPFilterResonanceType, "Resonance"}, {ZPFilterReverbType, "Reverb"},
    {ZPFilterAGCType, "AGC"},
};

// Descriptions store an entry's position in its list, not its label, so reordering or inserting
// entries changes what saved files mean.
const ZPFilterTempoEntry g_delay_bpm_list[7] = {
    {"1/32", 0.03125f}, {"1/16", 0.0625f}, {"1/8", 0.125f}, {"3/16", 0.1875f},
    {"1/4", 0.25f},     {"3/8", 0.375f},   {"4/4", 1.0f},
};
// These lists run from long to short, the delay list from short to long, so a rising knob shortens
// the period here and lengthens it there.
#define DJ_BAR_LIST                                                                                      \
    {"16 bars", 16.f}, {"8 bars", 8.f}, {"4 bars", 4.f}, {"2 bars", 2.f}, {"4/4", 1.f}, {"2/4", 0.5f},    \
        {"3/8", 0.375f}, {"1/4", 0.25f}, {"3/16", 0.1875f}, {"1/8", 0.125f}, {"1/16", 0.0625f}
const ZPFilterTempoEntry g_chorus_bpm_list[11] = {DJ_BAR_LIST};
const ZPFilterTempoEntry g_resonance_bpm_list[11] = {DJ_BAR_LIST};
const ZPFilterTempoEntry g_phaser_bpm_list[11] = {DJ_BAR_LIST};
#undef DJ_BAR_LIST

namespace {
// Being per thread, the mark makes only the callback's own calls non-waiting; a GUI call at the
// same moment still blocks normally.
thread_local bool t_onMixingThread = false;
// One flag serves all filters the thread touches, so a miss anywhere in the chain shows up in a
// single query.
thread_local bool t_lockMissed = false;

// A number of a description that is not finite ("nan", "inf") counts as one that does
// not parse: it never becomes a parameter, a limit or a knob's centre.
bool readFloat(const QDomElement& e, const char* attr, float& out)
{
    if (!e.hasAttribute(QLatin1String(attr)))
        return false;
    bool ok = false;
    const float v = e.attribute(QLatin1String(attr)).toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// A static inside the function is built on first use, so it exists whenever the factory is
// installed or asked for.
FilterPaneFactory& paneFactory()
{
    static FilterPaneFactory f;
    return f;
}
} // namespace

void setFilterPaneFactory(FilterPaneFactory factory) { paneFactory() = std::move(factory); }

std::shared_ptr<FilterPane> makeFilterPane(ZPFilterBase* filter, QWidget* parent)
{
    return paneFactory() ? paneFactory()(filter, parent) : nullptr;
}

bool ZPFilterBase::onMixingThread() { return t_onMixingThread; }
void ZPFilterBase::setOnMixingThread(bool on) { t_onMixingThread = on; }

ZPFilterBase::ZPFilterBase() = default;
ZPFilterBase::~ZPFilterBase() = default;

// Reads and clears in one go. A caller first calls it to discard an older miss, does its work,
// then calls it again to learn whether a lock was missed in between, as applyKnob does.
bool ZPFilterBase::takeMissedLock()
{
    const bool missed = t_lockMissed;
    t_lockMissed = false;
    return missed;
}

// On true the caller owns the mutex and must call unlockKit; on false it must leave the guarded
// state alone. False occurs only on the mixing thread.
bool ZPFilterBase::lockKit()
{
    if (t_onMixingThread) {
        if (m_mutex.tryLock())
            return true;
        t_lockMissed = true;
        return false;
    }
    m_mutex.lock();
    return true;
}

// The next filter runs only while this one's result is 0. Its answer is stored here, so a nonzero
// result from further down also stops this filter from passing blocks on until the result is set
// to 0 again.
int ZPFilterBase::processNext(float** in, float** out, int frames)
{
    if (m_next && m_lastResult == 0)
        m_lastResult = m_next->Process(in, out, frames);
    return m_lastResult;
}

// ---- panes

QWidget* ZPFilterBase::GetSettingsUi(QWidget* parent)
{
    // A copy (which may live on the engine thread) only answers its source's pane; the
    // source builds it, again when its window took it down.
    if (m_isCopy)
        return m_pane ? m_pane->widget() : nullptr;
    // A null answer is not remembered as final: the factory is asked again on the next call.
    if (!m_pane)
        m_pane = makeFilterPane(this, parent);
    return m_pane ? m_pane->ensureWidget(parent) : nullptr;
}

// Takes the pane the source has at this moment. If the source has none yet, the copy is not
// connected and its GetSettingsUi answers null.
void ZPFilterBase::sharePaneOf(ZPFilterBase* source)
{
    m_pane = source->m_pane;
    if (m_pane)
        m_pane->connectFilter(this);
}

// Enabled is the opposite of bypassed, so equal values mean the state must flip: on = true with
// bypass true calls SetBypass(false). When the state already fits, nothing is called.
void ZPFilterBase::receiveEnableFilter(bool on)
{
    if (GetBypass() == on)
        SetBypass(!on);
}

void ZPFilterBase::receiveResetFilter(bool) { Reset(); }

// Panes, mappings and XML tags number parameters from 1, while rows and SetParam count from 0.
void ZPFilterBase::receiveParamChanged(int number, float value, float minimum, float maximum, int)
{
    if (number >= 1 && number <= m_rows.size())
        paneParamChanged(number - 1, value, minimum, maximum);
}

// The arguments change places here: the signal brings the parameter first, the map takes the key
// first.
void ZPFilterBase::receiveParamMappingChanged(int number, int key) { updateParamMap(key, number); }

void ZPFilterBase::paneParamChanged(int index, float value, float minimum, float maximum)
{
    changeParam(index, value, minimum, maximum, 0);
}

void ZPFilterBase::receiveLfoTypeChanged(int) {}
void ZPFilterBase::receivePhaseBetweenChanged(int) {}
void ZPFilterBase::receiveNosieAdditionChanged(bool) {}

// Switches only how the row is read; the parameter's value stays until a tempo entry is applied.
void ZPFilterBase::receiveUseBPM(bool on)
{
    const int r = tempoRow();
    if (r >= 0 && r < m_rows.size())
        m_rows[r].useBpm = on;
}

// The value is a rate, the inverse of the entry's period at the deck's tempo. The clamp makes
// entry 9 of a list of seven read the last one, and a filter without a list gets 0.
float ZPFilterBase::tempoValueOf(int entry) const
{
    int count = 0;
    const ZPFilterTempoEntry* list = tempoList(&count);
    if (!list)
        return 0.f;
    return 1.f / tempoPeriod(deckBpm(), list[std::clamp(entry, 0, count - 1)].bars);
}

QString ZPFilterBase::paramText(int index)
{
    int count = 0;
    const ZPFilterTempoEntry* list = tempoList(&count);
    if (list && index == tempoRow() && tempoMode())
        return QLatin1String(list[std::clamp(tempoIndex(), 0, count - 1)].label);
    return QString::number(GetParam(index), 'f', 2);
}

// ---- tempo

bool ZPFilterBase::tempoMode() const
{
    const int r = tempoRow();
    return r >= 0 && r < m_rows.size() && m_rows[r].useBpm;
}

// A null list with count 0 tells the callers that this kind has no tempo entries.
const ZPFilterTempoEntry* ZPFilterBase::tempoList(int* count) const
{
    if (count)
        *count = 0;
    return nullptr;
}

// The index is atomic because the audio path reads it while a pane or knob sets it. Without a list
// it is held at 0.
void ZPFilterBase::setTempoIndex(int index)
{
    int count = 0;
    tempoList(&count);
    m_tempoIndex.store(count > 0 ? std::clamp(index, 0, count - 1) : 0, std::memory_order_relaxed);
}

// Spreads the knob evenly over the entries by placing the centre at half the last index. With
// seven entries position 500 gives 3 and 750 gives 4.5, cut to 4, or 5 if the row is integer. The
// final clamp covers positions outside 0 to 1000.
int ZPFilterBase::tempoIndexFromUI(int position) const
{
    int count = 0;
    tempoList(&count);
    const float last = float(std::max(count - 1, 0));
    const int r = tempoRow();
    const bool integer = r >= 0 && r < m_rows.size() && m_rows[r].integer;
    const float v = computeBpmFromUI(position, 0.f, last / 2.f, last, integer);
    return std::clamp(wholeTowardZero(v), 0, int(last));
}

// The tempo row's useBpm flag must be set before this call, since it decides whether the value
// attribute is read as a number or as a list position.
void ZPFilterBase::loadTempoParams(const QDomElement& filter, const ZPFilterMinMaxRow* defaults, int count)
{
    for (int n = 1; n <= count && n <= m_rows.size(); ++n) {
        const QDomElement e = filter.firstChildElement(QStringLiteral("param%1").arg(n));
        if (n - 1 != tempoRow() || !m_rows[n - 1].useBpm) {
            loadParamElement(e, n - 1, defaults[n - 1]);
            continue;
        }
        ZPFilterMinMaxRow& r = m_rows[n - 1];
        float limit = 0;
        r.minimum = readFloat(e, "min", limit) ? limit : defaults[n - 1].minimum;
        r.maximum = readFloat(e, "max", limit) ? limit : defaults[n - 1].maximum;
        bool ok = false;
        const float v = e.attribute(QStringLiteral("value")).toFloat(&ok);
        int count2 = 0;
        tempoList(&count2);
        int index = 0;
        // The upper bound is tested before the cast, so a huge or infinite value cannot overflow
        // the int. With seven entries "2.9" gives 2, "50" gives 6, and a negative or unreadable
        // value gives 0.
        if (ok && !std::isnan(v) && v >= 0.f)
            index = v > float(count2 - 1) ? count2 - 1 : int(v);
        setTempoIndex(index);
        if (e.hasAttribute(QStringLiteral("mappings")))
            for (int key : intVectorFromString(e.attribute(QStringLiteral("mappings"))))
                addParamMapping(key, n);
    }
}

// Chooses the branch by the same test as loadTempoParams. In tempo mode the limits are not
// written, so a later load takes them from the defaults.
void ZPFilterBase::saveTempoParams(QDomElement& filter, int count)
{
    for (int n = 1; n <= count && n <= m_rows.size(); ++n) {
        if (n - 1 != tempoRow() || !m_rows[n - 1].useBpm) {
            saveParamElement(filter, QStringLiteral("param%1").arg(n), n - 1);
            continue;
        }
        QDomElement e = filter.ownerDocument().createElement(QStringLiteral("param%1").arg(n));
        e.setAttribute(QStringLiteral("value"), tempoIndex());
        const QString maps = stringFromIntVector(getEffectMapingsForFilterParam(n - 1));
        if (!maps.isEmpty())
            e.setAttribute(QStringLiteral("mappings"), maps);
        filter.appendChild(e);
    }
}

// Each setting is taken only if it parses and lies in range, so a missing or odd attribute keeps
// the struct's initial value without disturbing the others.
ZPFilterBase::OscillatorSettings ZPFilterBase::readOscillator(const QDomElement& filter)
{
    OscillatorSettings o;
    bool ok = false;
    const int type = filter.attribute(QStringLiteral("lfo-type")).toInt(&ok, 10);
    if (ok && type >= 0 && type <= 3)
        o.lfoType = type;
    const int phase = filter.attribute(QStringLiteral("phase")).toInt(&ok, 10);
    if (ok && phase >= 0 && phase <= 3)
        o.phase = phase;
    const int noise = filter.attribute(QStringLiteral("noise-addition")).toInt(&ok, 10);
    if (ok)
        o.noise = noise != 0 ? 1 : 0;
    return o;
}

void ZPFilterBase::writeOscillator(QDomElement& filter, int lfoType, int phase, bool noise)
{
    filter.setAttribute(QStringLiteral("lfo-type"), lfoType);
    filter.setAttribute(QStringLiteral("phase"), phase);
    filter.setAttribute(QStringLiteral("noise-addition"), noise ? 1 : 0);
}

void ZPFilterBase::effectWasTurnedOff()
{
    // Chain order, one mutex inside the other, as the effect relies on.
    const bool locked = lockKit();
    // The call goes on even when this filter's lock was missed, so one busy filter does not hide
    // the switch-off from the rest of the chain.
    if (m_next)
        m_next->effectWasTurnedOff();
    if (locked)
        unlockKit();
}

// Each Reset does its own locking. On the render thread a filter whose Reset gives up on a missed
// lock, as the AGC does, keeps its state.
void ZPFilterBase::resetChain()
{
    for (ZPFilterBase* f = this; f; f = f->m_next)
        f->Reset();
}

// Moves a parameter: its entry is taken out of each key's list and then added to the given one. A
// key outside 1 to 7 therefore just unmaps it, and so does a list that is already full.
void ZPFilterBase::updateParamMap(int key, int parameter)
{
    QMutexLocker lock(&m_mutex);
    for (int k = 1; k <= 7; ++k) {
        QVector<int>& list = m_mappings[k];
        const int at = list.indexOf(parameter);
        if (at >= 0)
            list.remove(at);
    }
    if (key >= 1 && key <= 7 && parameter >= 1 && parameter <= m_rows.size()) {
        QVector<int>& list = m_mappings[key];
        if (!list.contains(parameter) && list.size() < kMaxMappedPerKey)
            list.append(parameter);
    }
}

// Unlike updateParamMap this leaves other keys alone, so the attribute "1,3" puts the parameter
// under both. It waits for the mutex and may allocate, so it does not belong on the mixing thread.
void ZPFilterBase::addParamMapping(int key, int parameter)
{
    if (key < 1 || key > 7 || parameter < 1 || parameter > m_rows.size())
        return;
    QMutexLocker lock(&m_mutex);
    QVector<int>& list = m_mappings[key];
    if (list.size() < kMaxMappedPerKey)
        list.append(parameter);
}

QVector<int> ZPFilterBase::mappingsOfKey(int key)
{
    QMutexLocker lock(&m_mutex);
    return m_mappings.value(key);
}

// The index counts from 0 but the lists hold numbers from 1, hence the added one. Keys come out in
// ascending order.
QVector<int> ZPFilterBase::getEffectMapingsForFilterParam(int index)
{
    QMutexLocker lock(&m_mutex);
    QVector<int> keys;
    for (int k = 1; k <= 7; ++k) {
        auto it = m_mappings.constFind(k);
        if (it != m_mappings.constEnd() && it->contains(index + 1))
            keys.append(k);
    }
    return keys;
}

// Knobs count from 0 and mapping keys from 1, so knob 0 drives key 1. The result is the number of
// mapped parameters handled along the whole chain, including those whose value did not change.
int ZPFilterBase::SetEffectParam(int knob, float value)
{
    // Copy the key's list under the lock (into a fixed array: no allocation), then set
    // the parameters outside it, since SetParam takes the same mutex.
    std::array<int, kMaxMappedPerKey> params{};
    int n = 0;
    if (lockKit()) {
        // constFind neither inserts a missing key nor detaches shared data, either of which could
        // allocate on the render thread.
        auto it = m_mappings.constFind(knob + 1);
        if (it != m_mappings.constEnd())
            for (int p : *it)
                if (n < kMaxMappedPerKey)
                    params[size_t(n++)] = p;
        unlockKit();
    }
    const int position = wholeTowardZero(value);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // Checked again here because the rows can be replaced after a mapping was added.
        if (params[size_t(i)] >= 1 && params[size_t(i)] <= m_rows.size()) {
            setParamFromUI(params[size_t(i)] - 1, position);
            ++count;
        }
    }
    if (m_next)
        count += m_next->SetEffectParam(knob, value);
    return count;
}

void ZPFilterBase::copyMinMaxRangeFrom(const ZPFilterMinMaxRow* rows, int count)
{
    m_rows.clear();
    for (int i = 0; i < count; ++i)
        m_rows.append(rows[i]);
}

// Runs in a straight line from minimum to maximum and ignores the centre. For limits 0 and 90000 a
// value of 35000 shows as 388, although position 500 sets it when the centre is 35000.
int ZPFilterBase::paramToUI(int index)
{
    if (index < 0 || index >= m_rows.size())
        return 0;
    const ZPFilterMinMaxRow& r = m_rows[index];
    const float span = r.maximum - r.minimum;
    // Equal limits would divide by zero, and a span that overflows to infinity has no usable
    // scale.
    if (span == 0.f || !std::isfinite(span))
        return 0;
    return int((GetParam(index) - r.minimum) / span * 1000.f);
}

// Returns 0 when nothing was set directly: a bad index, a tempo entry or an unchanged value.
// Otherwise it returns the position recomputed from the value the filter now reports.
int ZPFilterBase::setParamFromUI(int index, int position)
{
    if (index < 0 || index >= m_rows.size())
        return 0;
    if (index == tempoRow() && tempoMode()) {
        // A tempo entry only: the audio path applies it with the next block.
        setTempoIndex(tempoIndexFromUI(position));
        return 0;
    }
    const ZPFilterMinMaxRow& r = m_rows[index];
    const float v = computeValueFromUI(position, r.minimum, r.centre, r.maximum, r.integer);
    // Skipping an equal value spares the lock and the filter's own recalculation when a knob is
    // handed over again.
    if (v == GetParam(index))
        return 0;
    SetParam(index, v);
    return paramToUI(index);
}

// In tempo mode value is an entry's position in the list, not a parameter value. The pane's limits
// replace the row's after the value is set, and the centre stays as it was.
void ZPFilterBase::changeParam(int index, float value, float minimum, float maximum, int)
{
    if (index < 0 || index >= m_rows.size())
        return;
    if (index == tempoRow() && tempoMode()) {
        // The slider picks a tempo entry, applied at once.
        setTempoIndex(int(value));
        SetParam(index, tempoValueOf(tempoIndex()));
    } else {
        SetParam(index, value);
    }
    m_rows[index].maximum = maximum;
    m_rows[index].minimum = minimum;
}

QString ZPFilterBase::stringFromIntVector(const QVector<int>& list)
{
    QStringList parts;
    for (int v : list)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

// Parts that are not decimal numbers are dropped one by one, so "1,x,3" gives 1 and 3.
QVector<int> ZPFilterBase::intVectorFromString(const QString& text)
{
    QVector<int> out;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok, 10);
        if (ok)
            out.append(v);
    }
    return out;
}

// Two straight pieces meet at the centre, each covering half the travel. With 0, 5000 and 9999,
// position 250 gives 2500 and 750 gives 7499.5. Positions outside 0 to 1000 are not clamped and
// run on past the limits.
float ZPFilterBase::computeValueFromUI(int position, float minimum, float centre, float maximum, bool integer)
{
    const float x = float(position) / 1000.f;
    float from, to, t;
    if (x < 0.5f) {
        from = minimum, to = centre, t = x;
    } else {
        from = centre, to = maximum, t = x - 0.5f;
    }
    float r = (to - from) * (t + t) + from;
    // Adding a half before the cut rounds values from zero upward to the nearest whole number, so
    // 2.5 becomes 3.
    if (integer)
        r = float(wholeTowardZero(double(r) + 0.5));
    return r;
}

// Casting a double outside the int range is undefined in C++, so such values stop at the nearest
// int limit.
int ZPFilterBase::wholeTowardZero(double value)
{
    // Only NaN differs from itself; it becomes 0.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return int(value);
}

float ZPFilterBase::computeBpmFromUI(int position, float minimum, float centre, float maximum, bool integer)
{
    return computeValueFromUI(position, minimum, centre, maximum, integer);
}

// ---- factory

ZPFilterBase* ZPFilterBase::CreateFilterInstance(const QString& name, float sampleRate, int channels)
{
    for (const ZPFilterBaseTypeEntry& e : ZPFilterBaseTypes)
        if (name == QLatin1String(e.xmlName))
            return CreateFilterInstance(e.kind, sampleRate, channels);
    // An unknown name, in which upper and lower case count, yields null; a filter that is returned
    // belongs to the caller.
    return nullptr;
}

ZPFilterBase* ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum kind, float sampleRate, int channels)
{
    // Without a default case the compiler can warn when a kind of the enum is not handled; a value
    // outside the enum falls through to the message below.
    switch (kind) {
    case ZPFilterBitCrushType: return new ZPFilterBitCrush(sampleRate, channels);
    case ZPFilterChorusFlangerType: return new ZPFilterChorusFlanger(sampleRate, channels);
    case ZPFilterDelayType: return new ZPFilterDelay(sampleRate, channels);
    case ZPFilterDynamicsType: return new ZPFilterDynamics(sampleRate, channels);
    case ZPFilterPramEQType: return new ZPFilterPramEQ(sampleRate, channels);
    case ZPFilterPhaserType: return new ZPFilterPhaser(sampleRate, channels);
    case ZPFilterResonanceType: return new ZPFilterResonanceLp(sampleRate, channels);
    case ZPFilterReverbType: return new ZPFilterReverb(sampleRate, channels);
    case ZPFilterAGCType: return new ZPFilterAGC(sampleRate, channels);
    }
    qDebug() << "CreateFilterInstance" << " error invalid id";
    return nullptr;
}

ZPFilterBase* ZPFilterBase::DuplicateFilterInstance(ZPFilterBase* filter)
{
    if (!filter)
        return nullptr;
    // The casts are unchecked, so filterID must name the object's real class.
    switch (filter->filterID()) {
    case ZPFilterBitCrushType: return new ZPFilterBitCrush(static_cast<ZPFilterBitCrush*>(filter));
    case ZPFilterChorusFlangerType:
        return new ZPFilterChorusFlanger(static_cast<ZPFilterChorusFlanger*>(filter));
    case ZPFilterDelayType: return new ZPFilterDelay(static_cast<ZPFilterDelay*>(filter));
    case ZPFilterDynamicsType: return new ZPFilterDynamics(static_cast<ZPFilterDynamics*>(filter));
    case ZPFilterPramEQType: return new ZPFilterPramEQ(static_cast<ZPFilterPramEQ*>(filter));
    case ZPFilterPhaserType: return new ZPFilterPhaser(static_cast<ZPFilterPhaser*>(filter));
    case ZPFilterResonanceType: return new ZPFilterResonanceLp(static_cast<ZPFilterResonanceLp*>(filter));
    case ZPFilterReverbType: return new ZPFilterReverb(static_cast<ZPFilterReverb*>(filter));
    case ZPFilterAGCType: return new ZPFilterAGC(static_cast<ZPFilterAGC*>(filter));
    default: break;
    }
    qDebug() << "DuplicateFilterInstance" << " error invalid id";
    return nullptr;
}

// ---- XML helpers


void ZPFilterBase::loadParamElement(const QDomElement& e, int index, const ZPFilterMinMaxRow& fallback)
{
    // The index is not checked here; the callers keep it inside the rows, which must be filled
    // before loading.
    ZPFilterMinMaxRow& r = m_rows[index];
    float v = 0;
    r.minimum = readFloat(e, "min", v) ? v : fallback.minimum;
    r.maximum = readFloat(e, "max", v) ? v : fallback.maximum;
    // A given value also becomes the row's centre, so knob position 500 returns to it. Without one
    // the parameter goes to the fallback's minimum and the centre is left alone.
    if (readFloat(e, "value", v)) {
        SetParam(index, v);
        r.centre = v;
    } else {
        SetParam(index, fallback.minimum);
    }
    if (e.hasAttribute(QStringLiteral("mappings")))
        for (int key : intVectorFromString(e.attribute(QStringLiteral("mappings"))))
            addParamMapping(key, index + 1);
}

void ZPFilterBase::saveParamElement(QDomElement& filter, const QString& tag, int index)
{
    // Floats in the shortest general form with six significant digits ("0.35", "1e-05"),
    // as the descriptions hold them.
    const auto number = [](float v) { return QString::number(double(v), 'g', 6); };
    // New elements come from the owner document, so the filter element must already belong to one.
    QDomElement e = filter.ownerDocument().createElement(tag);
    e.setAttribute(QStringLiteral("value"), number(GetParam(index)));
    e.setAttribute(QStringLiteral("min"), number(m_rows[index].minimum));
    e.setAttribute(QStringLiteral("max"), number(m_rows[index].maximum));
    const QString maps = stringFromIntVector(getEffectMapingsForFilterParam(index));
    if (!maps.isEmpty())
        e.setAttribute(QStringLiteral("mappings"), maps);
    filter.appendChild(e);
}

// A missing element arrives as a null one without attributes, which gives that row its fallbacks.
// skipParam counts from 1 and leaves its row to the caller.
void ZPFilterBase::loadNumberedParams(const QDomElement& filter, const ZPFilterMinMaxRow* defaults, int count,
                                      int skipParam)
{
    for (int n = 1; n <= count && n <= m_rows.size(); ++n) {
        if (n == skipParam)
            continue;
        const QDomElement e = filter.firstChildElement(QStringLiteral("param%1").arg(n));
        loadParamElement(e, n - 1, defaults[n - 1]);
    }
}

void ZPFilterBase::saveNumberedParams(QDomElement& filter, int count, int skipParam)
{
    for (int n = 1; n <= count && n <= m_rows.size(); ++n) {
        if (n == skipParam)
            continue;
        saveParamElement(filter, QStringLiteral("param%1").arg(n), n - 1);
    }
}

void ZPFilterBase::loadEnabled(const QDomElement& filter)
{
    bool ok = false;
    const int enabled = filter.attribute(QStringLiteral("enabled")).toInt(&ok, 10);
    // A missing or unreadable attribute keeps the present bypass state; any whole number other
    // than 0 enables the filter.
    if (ok)
        SetBypass(enabled == 0);
}

void ZPFilterBase::saveEnabled(QDomElement& filter)
{
    filter.setAttribute(QStringLiteral("enabled"), GetBypass() ? 0 : 1);
}

// Carries over only what SaveConfig writes, not audio state such as a processor's current gain.
// Numbers pass through six significant digits, so 12345.678 arrives as 12345.7. The copy's rows
// must exist beforehand, since loading walks over them.
void ZPFilterBase::copyStateFrom(ZPFilterBase* source)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    doc.appendChild(e);
    source->SaveConfig(e);
    LoadConfig(e);
}

} // namespace dj::audio
