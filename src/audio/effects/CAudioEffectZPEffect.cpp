/*
 * Runs the owner's side of an effect: it builds and edits the filter chain, keeps knob targets and
 * ranges, turns transition times into ramp steps, and puts the DSP callback on a channel or takes
 * it off. Nothing here processes sound; the callback picks up the atomics stored here and walks
 * the chain from m_head under m_mutex. An ordinary effect emits a notify signal and then applies
 * the change to itself, while a mirror, connected to those signals, repeats the change on its own
 * duplicates and emits nothing further. Filters in m_filters belong to the effect, and chain edits
 * rebuild the links under the mutex.
 */
#include "audio/effects/CAudioEffectZPEffect.h"

#include "app/app_settings.h"
#include "audio/effects/effect_descriptions.h"

#include <QDebug>
#include <QDomDocument>

#include <algorithm>
#include <cmath>

namespace dj::audio {

std::atomic<int> g_UID_CAudioEffectZPEffect{0};

// The embedded descriptions are registered whenever effects are linked in, so that
// every reader of ":/config/" finds them.
static const bool s_descriptionsRegistered = (initEffectDescriptions(), true);

namespace {
// Middle of the 0..1000 range that restoreDefaults() sets. It differs from the reported default,
// which is 0.
constexpr double kKnobStart = 500.0;

// Leaves `out` untouched when the attribute is missing or is not a plain unsigned decimal ("-5" or
// "true" fails), so callers keep their present setting.
bool parseUInt(const QDomElement& e, const char* attr, unsigned& out)
{
    if (!e.hasAttribute(QLatin1String(attr)))
        return false;
    bool ok = false;
    const unsigned v = e.attribute(QLatin1String(attr)).toUInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}
} // namespace

// Share of a full 0..1 fade covered per frame: 1000 ms at 48000 Hz gives 1/48000. Zero ms returns
// 1, a fade done in one step, and avoids dividing by zero. Rates below 44100 count as 44100, which
// also covers a rate of 0.
float CAudioEffectZPEffect::rampStep(int ms, double sampleRate)
{
    if (ms == 0)
        return 1.0f;
    return float(1.0 / (std::max(sampleRate, 44100.0) * double(ms) / 1000.0));
}

// The sample rate has to be read before the transition times are set, because those setters derive
// their steps from it. The signals emitted here reach nobody, as nothing can be connected to an
// object still being built.
CAudioEffectZPEffect::CAudioEffectZPEffect(int priority) : m_priority(priority)
{
    for (int k = 0; k < 6; ++k) {
        m_target[k].store(kKnobStart);
        m_current[k] = kKnobStart;
        m_currentShown[k].store(kKnobStart);
    }
    restoreDefaults();
    m_uid = g_UID_CAudioEffectZPEffect.fetch_add(1);
    m_sampleRate = dj::global_settings.sampleRateNow();
    setOnTransitionTime(1000);
    setOffTransitionTime(1000);
    emit notifySetSmoothFactor(0);
    m_smoothing.store(true);
    m_smoothFactor = 0;
    m_smoothStep.store(double(0.01f));
    // Counted in floats, not frames: 48000 Hz gives 96000 / 10 = 9600, and 44100 Hz or less gives
    // 8820. The size is settled at construction; SetSampleRate() does not change it.
    m_workCapacity = m_sampleRate > 44100 ? int(2 * m_sampleRate) / 10 : 8820;
    ensureWorkBuffer();
}

// Takes over the source's identifier, settings and knob positions, but starts switched off, fully
// dry and without a channel, so it does no work until SetChannel() and ActivateEffect() are called
// on it. The ramp steps are computed afresh from the current rate rather than copied.
CAudioEffectZPEffect::CAudioEffectZPEffect(const CAudioEffectZPEffect* source, int priority)
    : m_priority(priority)
{
    m_uid = source->m_uid;
    m_always.store(source->m_always.load());
    m_hidden = source->m_hidden;
    m_sampleRate = dj::global_settings.sampleRateNow();
    m_onTime = source->m_onTime;
    m_offTime = source->m_offTime;
    m_onStep.store(rampStep(m_onTime, m_sampleRate));
    m_offStep.store(rampStep(m_offTime, m_sampleRate));
    m_activated.store(false);
    m_name = source->m_name;
    for (int k = 0; k < 6; ++k) {
        m_target[k].store(source->m_target[k].load());
        // Read through the atomic m_currentShown, since the source's plain m_current may be
        // changing on the render thread.
        m_current[k] = source->m_currentShown[k].load();
        m_currentShown[k].store(m_current[k]);
        m_min[k] = source->m_min[k];
        m_max[k] = source->m_max[k];
        m_def[k] = source->m_def[k];
    }
    ZPFilterBase* prev = nullptr;
    for (ZPFilterBase* f : source->m_filters) {
        // A filter that yields no duplicate is left out, and the chain closes over it.
        ZPFilterBase* d = ZPFilterBase::DuplicateFilterInstance(f);
        if (!d)
            continue;
        // m_deckBpm is still null at this point, so the duplicates do not follow the source's
        // deck; the mirror gets its own pointer through setCurrentDeckBPM().
        d->setCurrentDeckBPM(m_deckBpm);
        if (prev)
            prev->setNextFilter(d);
        m_filters.append(d);
        prev = d;
    }
    m_workCapacity = m_sampleRate > 44100 ? int(2 * m_sampleRate) / 10 : 8820;
    ensureWorkBuffer();
    // From here on addFilter() duplicates what it is handed. Without the flag the mirror would
    // append the source's own filter, and both effects would delete it.
    m_mirror = true;
    m_head = m_filters.isEmpty() ? nullptr : m_filters.first();

    // These links carry chain edits and settings only. Knob moves, the name, the deck tempo
    // pointer and activation have no signal, so they must be set on each mirror separately.
    connect(source, &CAudioEffectZPEffect::notifyAddFilter, this, &CAudioEffectZPEffect::addFilter);
    connect(source, &CAudioEffectZPEffect::notifyRemoveFilter, this, &CAudioEffectZPEffect::removeFilter);
    connect(source, &CAudioEffectZPEffect::notifySwapFilters, this, &CAudioEffectZPEffect::swapFilters);
    connect(source, &CAudioEffectZPEffect::notifySetAllwayEnabled, this, &CAudioEffectZPEffect::setAllwayEnabled);
    connect(source, &CAudioEffectZPEffect::notifySetHidden, this, &CAudioEffectZPEffect::setHidden);
    connect(source, &CAudioEffectZPEffect::notifySetPriority, this, &CAudioEffectZPEffect::setPriority);
    connect(source, &CAudioEffectZPEffect::notifySetOnTransitionTime, this,
            &CAudioEffectZPEffect::setOnTransitionTime);
    connect(source, &CAudioEffectZPEffect::notifySetOffTransitionTime, this,
            &CAudioEffectZPEffect::setOffTransitionTime);
    connect(source, &CAudioEffectZPEffect::notifySetSmoothingEnabled, this,
            &CAudioEffectZPEffect::setSmoothingEnabled);
    connect(source, &CAudioEffectZPEffect::notifySetSmoothFactor, this, &CAudioEffectZPEffect::setSmoothFactor);

    m_wet.store(0.f);
    m_smoothing.store(source->m_smoothing.load());
    m_smoothFactor = source->m_smoothFactor;
    m_smoothStep.store(m_smoothFactor > 0 ? m_smoothFactor : double(0.01f));
    m_deckBpm = nullptr;
}

CAudioEffectZPEffect::~CAudioEffectZPEffect()
{
    // The callback must be gone before anything it uses is freed, so this stays the first step.
    uninstallDsp();
    {
        QMutexLocker lock(&m_mutex);
        m_head = nullptr;
    }
    qDeleteAll(m_filters);
    m_filters.clear();
}

// ---- installation

void CAudioEffectZPEffect::ensureWorkBuffer()
{
    // Allocated once, zero-filled, and then kept for the life of the effect.
    if (!m_work)
        m_work.reset(new float[size_t(m_workCapacity)]());
}

void CAudioEffectZPEffect::installDsp()
{
    // Channel 0 means not attached. If adding fails, m_dsp stays 0, which uninstallDsp() reads as
    // nothing to remove.
    if (m_channel == 0)
        return;
    m_dsp = snd::addDsp(m_channel, &CAudioEffectZPEffect::ZPDSPProc, this, m_priority);
    if (m_dsp == 0)
        qDebug() << "dsp could not be installed";
}

void CAudioEffectZPEffect::uninstallDsp()
{
    // Clearing the handle afterwards makes a repeated call do nothing, so SetChannel() and the
    // destructor can call this in any state.
    if (m_dsp != 0 && m_channel != 0) {
        // Never under the mutex: the callback takes it. After quiesce() no render
        // thread is still inside the callback that was removed.
        snd::removeDsp(m_channel, m_dsp);
        snd::quiesce();
    }
    m_dsp = 0;
}

void CAudioEffectZPEffect::SetChannel(unsigned int channel)
{
    // The buffer must exist before the callback can run, and the old callback must be removed
    // while m_channel still names the channel it sits on. Passing 0 just detaches the effect.
    ensureWorkBuffer();
    uninstallDsp();
    m_channel = channel;
    installDsp();
}

bool CAudioEffectZPEffect::ActivateEffect(bool on, int)
{
    // Only the flag changes; the callback stays installed and moves the wet level by the on or off
    // step, so switching does not cut the sound abruptly.
    m_activated.store(on);
    return true;
}

// ---- knobs

float CAudioEffectZPEffect::GetParamMin(int k) { return unsigned(k) < 6 ? float(m_min[k]) : 100000.f; }
// The unsigned cast rejects negative indexes with the same comparison: -1 becomes 4294967295,
// which is not below 6.
float CAudioEffectZPEffect::GetParamMax(int k) { return unsigned(k) < 6 ? float(m_max[k]) : 100000.f; }
float CAudioEffectZPEffect::GetParamDefault(int k) { return unsigned(k) < 6 ? float(m_def[k]) : 0.f; }

void CAudioEffectZPEffect::ModifyParam(int k, float value)
{
    // Only the target moves here; the filters get the value once the callback has brought the knob
    // there. NaN and infinity are dropped, and the value is not clamped to the knob's minimum and
    // maximum.
    if (unsigned(k) < 6 && std::isfinite(value))
        m_target[k].store(double(value));
}

float CAudioEffectZPEffect::GetParamValue(int k) const
{
    return unsigned(k) < 6 ? float(m_target[k].load()) : 0.f;
}

double CAudioEffectZPEffect::currentParamValue(int k) const
{
    // The value the knob has reached, which can lag behind GetParamValue() while smoothing is
    // under way.
    return unsigned(k) < 6 ? m_currentShown[k].load() : 0.0;
}

void CAudioEffectZPEffect::ModifyDataValue(int which, int k, float value)
{
    if (unsigned(k) >= 6)
        return;
    // Selects the bound to replace: 0 minimum, 1 maximum, 2 default. Other values of `which` are
    // ignored, and the knob's position does not move.
    if (which == 0)
        m_min[k] = value;
    else if (which == 1)
        m_max[k] = value;
    else if (which == 2)
        m_def[k] = value;
}

void CAudioEffectZPEffect::restoreDefaults()
{
    // Resets the reported ranges and defaults only; knob targets stay where they are.
    for (int k = 0; k < 6; ++k) {
        m_min[k] = 0;
        m_max[k] = 1000;
        m_def[k] = 0;
    }
}

int CAudioEffectZPEffect::SetSampleRate(int rate)
{
    // The effect's own rate comes from the global settings, while `rate` goes to the filters.
    // Setting the unchanged times again recomputes their steps for the new rate and makes mirrors
    // do likewise.
    m_sampleRate = dj::global_settings.sampleRateNow();
    setOnTransitionTime(m_onTime);
    setOffTransitionTime(m_offTime);
    bool result = true;
    for (ZPFilterBase* f : m_filters) {
        // Stops at the first filter that refuses, leaving the earlier ones on the new rate. An
        // empty chain counts as success.
        result = f->SetSampleRate(rate);
        if (!result)
            break;
    }
    return result ? 1 : 0;
}

void CAudioEffectZPEffect::setCurrentDeckBPM(double* bpm)
{
    // Remembered so that filters loaded or mirrored later get the same pointer. The effect does
    // not own it.
    m_deckBpm = bpm;
    for (ZPFilterBase* f : m_filters)
        f->setCurrentDeckBPM(bpm);
}

// ---- chain

void CAudioEffectZPEffect::relinkLocked()
{
    // The caller holds m_mutex. Every link is rewritten from the list order: A, B, C becomes A to
    // B, B to C, C to null, with A as head; an empty list gives a null head.
    for (int i = 0; i < m_filters.size(); ++i)
        m_filters[i]->setNextFilter(i + 1 < m_filters.size() ? m_filters[i + 1] : nullptr);
    m_head = m_filters.isEmpty() ? nullptr : m_filters.first();
}

// Returning true means the effect now owns the filter, or, in a mirror, a duplicate of it. On
// false the caller still owns what it passed in.
bool CAudioEffectZPEffect::addFilter(ZPFilterBase* filter)
{
    if (!filter)
        return false;
    if (m_mirror) {
        filter = ZPFilterBase::DuplicateFilterInstance(filter);
        if (!filter)
            return false;
        filter->setCurrentDeckBPM(m_deckBpm);
    } else {
        if (m_createPanes)
            filter->GetSettingsUi(nullptr);
        // Emitted before the mutex is taken and before this effect links the filter into its
        // chain.
        emit notifyAddFilter(filter);
    }
    // A filter listed twice would link the chain into a loop and be deleted twice.
    if (m_filters.contains(filter))
        return false;
    filter->setNextFilter(nullptr);
    QMutexLocker lock(&m_mutex);
    m_filters.append(filter);
    relinkLocked();
    return true;
}

bool CAudioEffectZPEffect::removeFilter(int index)
{
    if (!m_mirror)
        emit notifyRemoveFilter(index);
    // Checked after the signal, so each mirror tests the index against its own list.
    if (index < 0 || index >= m_filters.size())
        return false;
    ZPFilterBase* f = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        f = m_filters.takeAt(index);
        relinkLocked();
    }
    // The callback walks the chain only under the mutex, so it can no longer reach f.
    delete f;
    return true;
}

bool CAudioEffectZPEffect::swapFilters(int i, int j)
{
    if (!m_mirror)
        emit notifySwapFilters(i, j);
    if (i < 0 || j < 0 || i >= m_filters.size() || j >= m_filters.size())
        return false;
    QMutexLocker lock(&m_mutex);
    // Swapping 0 and 2 in A, B, C gives C, B, A, so the head may change too; hence the full
    // relink.
    m_filters.swapItemsAt(i, j);
    relinkLocked();
    return true;
}

void CAudioEffectZPEffect::setAllwayEnabled(bool on)
{
    if (!m_mirror)
        emit notifySetAllwayEnabled(on);
    m_always.store(on);
}

void CAudioEffectZPEffect::setHidden(bool on)
{
    if (!m_mirror)
        emit notifySetHidden(on);
    m_hidden = on;
}

void CAudioEffectZPEffect::setPriority(int priority)
{
    // Sent even when the priority is unchanged here, because a mirror may have been constructed
    // with a different one.
    if (!m_mirror)
        emit notifySetPriority(priority);
    if (priority == m_priority)
        return;
    m_priority = priority;
    // The layer receives the priority only in addDsp(), so an installed callback has to be removed
    // and added again.
    if (m_dsp != 0 && m_channel != 0) {
        // Re-installed without holding the mutex that the callback takes.
        uninstallDsp();
        installDsp();
    }
}

void CAudioEffectZPEffect::setOnTransitionTime(int ms)
{
    if (!m_mirror)
        emit notifySetOnTransitionTime(ms);
    m_onTime = ms;
    m_onStep.store(rampStep(ms, m_sampleRate));
}

void CAudioEffectZPEffect::setOffTransitionTime(int ms)
{
    if (!m_mirror)
        emit notifySetOffTransitionTime(ms);
    m_offTime = ms;
    m_offStep.store(rampStep(ms, m_sampleRate));
}

void CAudioEffectZPEffect::setSmoothingEnabled(bool on)
{
    if (!m_mirror)
        emit notifySetSmoothingEnabled(on);
    m_smoothing.store(on);
}

void CAudioEffectZPEffect::setSmoothFactor(float factor)
{
    if (!m_mirror)
        emit notifySetSmoothFactor(factor);
    m_smoothFactor = factor;
    // Zero or a negative factor falls back to a step of 0.01 so that knobs still move, while
    // m_smoothFactor keeps the given number for SaveConfig().
    m_smoothStep.store(factor > 0 ? double(factor) : double(0.01f));
}

// ---- description

void CAudioEffectZPEffect::readEffectAttributes(const QDomElement& effect)
{
    SetName(effect.attribute(QStringLiteral("name")));
    unsigned v = 0;
    // Only stored, since UpdateConfigWithNoFilterReload() calls this with the mutex held and
    // setPriority() could then remove the callback under it. An installed callback keeps its old
    // priority until the next installDsp().
    if (parseUInt(effect, "priority", v))
        m_priority = int(v);
    if (parseUInt(effect, "always", v))
        m_always.store(v != 0);
    if (parseUInt(effect, "hidden", v))
        m_hidden = v != 0;
    // Goes through the setter so that the ramp step is recomputed and mirrors are told.
    if (parseUInt(effect, "on-transition-time", v))
        setOnTransitionTime(int(v));
    if (parseUInt(effect, "off-transition-time", v))
        setOffTransitionTime(int(v));
    bool ok = false;
    const float f = effect.attribute(QStringLiteral("smooth-factor")).toFloat(&ok);
    // A factor that is not finite counts as one that does not parse (a step of "inf"
    // never moves a knob).
    if (effect.hasAttribute(QStringLiteral("smooth-factor")) && ok && std::isfinite(f)) {
        m_smoothing.store(true);
        setSmoothFactor(f);
    } else {
        m_smoothing.store(false);
        if (!m_mirror)
            emit notifySetSmoothFactor(0);
        m_smoothFactor = 0;
        m_smoothStep.store(double(0.01f));
    }
}

void CAudioEffectZPEffect::LoadConfig(const QDomElement& effect, bool createPanes)
{
    if (!m_filters.isEmpty())
        return;
    // Must be set before the loop, as addFilter() consults it to decide whether to create the
    // settings pane.
    m_createPanes = createPanes;
    readEffectAttributes(effect);
    const float rate = float(dj::global_settings.sampleRateNow());
    const QDomNodeList children = effect.childNodes();
    for (int i = 0; i < children.count(); ++i) {
        const QDomElement child = children.at(i).toElement();
        ZPFilterBase* f = ZPFilterBase::CreateFilterInstance(child.attribute(QStringLiteral("name")), rate, 2);
        if (!f)
            continue;
        f->setCurrentDeckBPM(m_deckBpm);
        // Configured before it is added, so the callback never meets a half-loaded filter and
        // mirrors duplicate one that already has its settings.
        f->LoadConfig(child);
        if (!addFilter(f))
            delete f;
    }
}

void CAudioEffectZPEffect::SaveConfig(QDomElement& parent)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(QStringLiteral("effect"));
    e.setAttribute(QStringLiteral("name"), GetName());
    e.setAttribute(QStringLiteral("priority"), m_priority);
    // Flags are written as 1 or 0 because parseUInt() accepts digits only.
    e.setAttribute(QStringLiteral("always"), m_always.load() ? 1 : 0);
    e.setAttribute(QStringLiteral("hidden"), m_hidden ? 1 : 0);
    e.setAttribute(QStringLiteral("on-transition-time"), m_onTime);
    e.setAttribute(QStringLiteral("off-transition-time"), m_offTime);
    // Leaving the attribute out is how disabled smoothing is recorded; readEffectAttributes()
    // switches smoothing off when it is missing.
    if (m_smoothing.load())
        e.setAttribute(QStringLiteral("smooth-factor"), m_smoothFactor);
    for (ZPFilterBase* f : m_filters) {
        QDomElement fe = doc.createElement(QStringLiteral("filter"));
        fe.setAttribute(QStringLiteral("name"), f->filterIDString());
        f->SaveConfig(fe);
        e.appendChild(fe);
    }
    parent.appendChild(e);
}

bool CAudioEffectZPEffect::UpdateConfigWithNoFilterReload(const QDomElement& effect, bool createPanes)
{
    const QDomNodeList children = effect.childNodes();
    // Only a surplus of children is refused. Fewer are accepted, and children are matched to
    // filters by position, without comparing names.
    if (children.count() > m_filters.size()) {
        qDebug() << "The settings received do not have the same filter count as the current effect";
        return false;
    }
    // Held for the whole reload: the callback passes blocks dry meanwhile instead of
    // running filters whose rows and mappings are being rewritten.
    QMutexLocker lock(&m_mutex);
    for (int k = 0; k < 6; ++k) {
        m_target[k].store(kKnobStart);
        // m_current and m_knobPending are plain fields shared with the callback, so this reset
        // belongs inside the lock.
        m_current[k] = kKnobStart;
        m_currentShown[k].store(kKnobStart);
        m_knobPending[k] = false;
    }
    m_createPanes = createPanes;
    // The mutex is not recursive: nothing called from here on may use addFilter(), removeFilter()
    // or swapFilters() on this effect, or it would deadlock.
    readEffectAttributes(effect);
    for (int i = 0; i < m_filters.size(); ++i) {
        ZPFilterBase* f = m_filters[i];
        if (!f)
            continue;
        const QDomElement child = i < children.count() ? children.at(i).toElement() : QDomElement();
        // With three filters and two children, filters 0 and 1 are loaded and unskipped, while
        // filter 2 is skipped and given an empty element. A later reload with three children
        // brings it back.
        f->setSkipFilter(i >= children.count());
        f->LoadConfig(child);
    }
    return true;
}

} // namespace dj::audio
