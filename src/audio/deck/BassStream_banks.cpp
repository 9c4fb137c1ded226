// The deck's two effect banks: the nine built-in effects of each bank tuned by the
// ranges file, custom effects mirrored from a custom effect list, the dry/wet frame
// around each bank, and the operations the engine's effect actions call.

#include "audio/deck/BassStream.h"

#include "app/app_settings.h"
#include "audio/effects/EffectConfig.h"
#include "audio/deck/EffectRanges.h"
#include "audio/effects/CAudioEffectZPEffect.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace dj::audio {

namespace {
// Entries 0 to 8 of a bank are the built-ins, in the order initEffects creates them, and custom
// effects follow from index 9, where the edit and remove handlers start searching. Raising the
// number without extending that array would leave null effect pointers in it.
constexpr int kBuiltinEffects = 9;

// Bank 0 gets 1000 and bank 1 gets 2000. The wide gap leaves room for the dry and wet procs that
// resetEffects places one step above and one step below each bank's effects.
int bankPriority(int bank)
{
    return 1000 * bank + 1000;
}

} // namespace

// ---- building

void BassStream::fillEntry(BassEffect& entry, int id)
{
    // The entry's effect must be set and its ranges already tuned, because the name, limits and
    // defaults are all copied from it here.
    IAudioEffect* e = entry.effect;
    entry.info.on = false;
    entry.info.id = id;
    entry.info.name = e->GetName();
    // All six records are filled, even when the effect has fewer parameters; the loop after this
    // one stops at the effect's own count.
    for (int j = 0; j < 6; ++j) {
        AUDIOEffectParam& record = entry.info.params[size_t(j)];
        record.uiValue = AudioValue2UIValue(e->GetParamDefault(j), e->GetParamMin(j), e->GetParamMax(j));
        record.value = record.defaultValue = e->GetParamDefault(j);
        record.flag1 = record.flag2 = false;
    }
    for (int k = 0; k < e->GetNumParams() && k < 6; ++k) {
        entry.params[k] = AudioProperty(e->GetParamMin(k), e->GetParamMax(k), e->GetParamDefault(k));
        // The effect starts from the values the entry reports, not from zeros.
        e->ModifyParam(k, e->GetParamDefault(k));
    }
}

void BassStream::initEffects()
{
    registerEffectBankTypes();
    // The entries own their effects through raw pointers, so a repeated call has to free the old
    // ones before the vectors are overwritten. This also drops the custom mirrors, the slot lists
    // and the macro store.
    if (!m_bankState.effects[0].isEmpty() || !m_bankState.effects[1].isEmpty())
        deleteEffects();
    const int rate = dj::global_settings.snapshot().sound_params.sample_rate;
    for (int bank = 0; bank < 2; ++bank) {
        // The new frame and the status both start at wetness 0. They are kept equal because
        // effectBankWetness answers from the status while the dry and wet procs are handed the
        // frame.
        m_bankState.frames[bank] = std::make_unique<EffectBankFrame>(rate);
        m_bankState.frames[bank]->setWetness(0.f);
        (bank == 0 ? m_bankState.status.wetness1 : m_bankState.status.wetness2) = 0.f;

        QVector<BassEffect> entries(kBuiltinEffects);
        // Each bank gets its own nine objects, so changing a parameter in one bank leaves the
        // other alone. The position in this array becomes the effect's id.
        IAudioEffect* effects[kBuiltinEffects] = {
            new CAudioEffectEcho,       new CAudioEffectFlanger, new CAudioEffectReverb,
            new CAudioEffectChorus,     new CAudioEffectAutowah, new CAudioEffectCompressor,
            new CAudioEffectRotate,     new CAudioEffectHighpass, new CAudioEffectLowpass};
        for (int i = 0; i < kBuiltinEffects; ++i)
            entries[i].effect = effects[i];
        // This has to run before fillEntry, which copies limits and defaults out of the effects.
        // If the ranges cannot be applied, the effects fall back to their own defaults.
        if (!loadEffectsXml(entries.data()))
            for (BassEffect& entry : entries)
                entry.effect->restoreDefaults();
        for (int i = 0; i < kBuiltinEffects; ++i)
            fillEntry(entries[i], i);
        m_bankState.effects[bank] = entries;
    }
    m_bankState.currentEffect = 0;
}

bool BassStream::loadEffectsXml(BassEffect* first)
{
    QFile file(QStringLiteral(":/config/effects.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The pointer must lead to nine entries in a row, since only the first one and the count are
    // passed.
    return applyEffectRanges(file.readAll(), first, kBuiltinEffects);
}

bool BassStream::createEffectsXml(const QString& path)
{
    // The bank is empty before initEffects and after deleteEffects, and the writer is told to
    // expect nine entries. Bank 0 alone is written, as both banks load their ranges from the same
    // file.
    if (m_bankState.effects[0].size() < kBuiltinEffects)
        return false;
    return writeEffectRanges(path, m_bankState.effects[0].data(), kBuiltinEffects);
}

void BassStream::resetEffects()
{
    // With a mixer handle of 0 the method only forgets the old handles and installs nothing; a
    // later call with a real channel sets everything up.
    const snd::Handle channel = m_deckMixer;
    for (int bank = 0; bank < 2; ++bank) {
        const int p = bankPriority(bank);
        // The pair goes with the channel it was set on; set again on the same channel,
        // the earlier pair is taken off first.
        if (m_bankState.channel == channel && channel != 0)
            for (snd::Handle& dsp : m_bankState.dsps[bank])
                if (dsp)
                    snd::removeDsp(channel, dsp);
        m_bankState.dsps[bank][0] = m_bankState.dsps[bank][1] = 0;
        if (channel == 0)
            continue;
        EffectBankFrame* frame = m_bankState.frames[bank].get();
        // Dry, effects and wet take priorities 1001, 1000 and 999 in bank 0, and 2001, 2000 and
        // 1999 in bank 1. Both procs receive the same frame pointer, which is how they share the
        // bank's state.
        m_bankState.dsps[bank][0] = snd::addDsp(channel, &DryStreamDSPProc, frame, p + 1);
        m_bankState.dsps[bank][1] = snd::addDsp(channel, &WetStreamDSPProc, frame, p - 1);
        const bool bankOn = effectBankOn(bank);
        for (BassEffect& entry : m_bankState.effects[bank]) {
            entry.effect->SetSampleRate(m_mixerRate);
            entry.effect->SetChannel(channel);
            // An effect goes on the channel only when its own switch and the bank's switch are
            // both on. It counts as installed only if it also reports success.
            const bool want = entry.info.on && bankOn;
            const bool done = entry.effect->ActivateEffect(want, p);
            entry.installed = want && done;
        }
    }
    // Stored last, because the loop compares the new channel with the previous one to decide
    // whether old procs must be removed.
    m_bankState.channel = channel;
}

// ---- lookups

const BassEffect* BassStream::effectEntry(int index, int bank) const
{
    if (!validBank(bank) || index < 0 || index >= m_bankState.effects[bank].size())
        return nullptr;
    // The pointer leads into the bank's vector, so it should not be kept across adding or removing
    // an effect.
    return &m_bankState.effects[bank][index];
}

int BassStream::effectAtSlot(int slot, int bank) const
{
    // Slots count from 1: slot 3 reads list index 2, and slot 0 or one past the list gives -1.
    if (!validBank(bank) || slot < 1 || slot > m_bankState.effectSlots[bank].size())
        return -1;
    return m_bankState.effectSlots[bank][slot - 1];
}

float BassStream::effectBankWetness(int bank) const
{
    return bank == 0 ? m_bankState.status.wetness1 : bank == 1 ? m_bankState.status.wetness2 : 0.f;
}

bool BassStream::effectBankOn(int bank) const
{
    // For a bank other than 0 or 1 the last comparison fails, so the answer is false.
    return bank == 0 ? m_bankState.status.on1 : bank == 1 && m_bankState.status.on2;
}

// ---- switching

bool BassStream::ActivateEffect(int slot, int on, int bank)
{
    if (!validBank(bank))
        return false;
    // A slot outside the list, such as 0, is not an error: the call then acts on the current
    // effect.
    int index = m_bankState.currentEffect;
    if (slot >= 1 && slot <= m_bankState.effectSlots[bank].size()) {
        index = m_bankState.effectSlots[bank][slot - 1];
        // The current effect moves before switching is tried, so it stays on this slot's effect
        // even if the switch is refused.
        m_bankState.currentEffect = index;
    }
    if (index < 0 || index >= m_bankState.effects[bank].size())
        return false;
    BassEffect& entry = m_bankState.effects[bank][index];
    // While the bank is off, only the entry's flag changes and toggleEffectBank applies it later.
    // If the effect refuses, the method leaves before the flag is touched.
    if (effectBankOn(bank) && !switchEntry(bank, entry, on != 0))
        return false;
    if (on != 0)
        m_bankState.currentEffect = index;
    entry.info.on = on != 0;
    return true;
}

void BassStream::toggleEffectBank(int bank)
{
    if (!validBank(bank))
        return;
    bool& flag = bank == 0 ? m_bankState.status.on1 : m_bankState.status.on2;
    // Flipped before the loop, which needs the new state. The entries' own flags are left alone,
    // so turning a bank off and on again asks for the same effects as before.
    flag = !flag;
    for (BassEffect& entry : m_bankState.effects[bank])
        switchEntry(bank, entry, entry.info.on && flag);
    emitProperty(AUDIO_effect_bank_status, QVariant::fromValue(m_bankState.status));
}

// Puts the entry's effect on the channel or takes it off; the result is what the effect
// answers.
bool BassStream::switchEntry(int bank, BassEffect& entry, bool on)
{
    const bool done = entry.effect->ActivateEffect(on, bankPriority(bank));
    // A refused switch-on keeps the earlier value, since an effect that was already on the channel
    // may still be there. Any switch-off request clears it, whatever the effect answers.
    if (done || !on)
        entry.installed = on && done;
    return done;
}

// ---- wetness

void BassStream::setEffectBankWetness(int bank, float wetness)
{
    if (!validBank(bank))
        return;
    // Without a frame the wetness is still recorded in the status and announced.
    if (m_bankState.frames[bank])
        m_bankState.frames[bank]->setWetness(wetness);
    (bank == 0 ? m_bankState.status.wetness1 : m_bankState.status.wetness2) = wetness;
    emitProperty(AUDIO_effect_bank_wetness, QVariant::fromValue(m_bankState.status));
}

void BassStream::clampEffectBankWetness(int bank, float a, float b)
{
    if (!validBank(bank))
        return;
    const float v = effectBankWetness(bank);
    const float r = float(clampBetween(v, a, b));
    // A wetness that is already within the limits is not set again, so no property change is sent.
    if (r != v)
        setEffectBankWetness(bank, r);
}

// ---- parameters

bool BassStream::ModifyEffectParam(int effect, int parameter, float value, int bank)
{
    // The limit is the six records an entry holds, not the effect's own parameter count;
    // StoreRestoreNonMacroVal relies on this when it restores all six.
    if (!validBank(bank) || effect < 0 || effect >= m_bankState.effects[bank].size() || parameter < 0 || parameter > 5)
        return false;
    BassEffect& entry = m_bankState.effects[bank][effect];
    entry.effect->ModifyParam(parameter, value);
    AudioProperty& range = entry.params[parameter];
    // The value lives in the effect, in the range and in the report record.
    // StoreRestoreNonMacroVal saves the range's copy and sendEffects sends the record, so all
    // three are updated together.
    range.value = value;
    AUDIOEffectParam& record = entry.info.params[size_t(parameter)];
    record.uiValue = AudioValue2UIValue(value, range.min, range.max);
    record.value = value;
    return true;
}

bool BassStream::ModifyEffectParamLimits(int effect, int parameter, double a, double b, int bank)
{
    if (!validBank(bank) || effect < 0 || effect >= m_bankState.effects[bank].size() || parameter < 0 || parameter > 5)
        return false;
    BassEffect& entry = m_bankState.effects[bank][effect];
    // The limits a and b are compared with the UI value, not with the audio value the effect works
    // on.
    const float u = float(entry.info.params[size_t(parameter)].uiValue);
    const float r = float(clampBetween(u, float(a), float(b)));
    // Here false also means that the value was already within the limits, not just that an
    // argument was bad.
    if (r == u)
        return false;
    control_value set;
    set.kind = VALUE_set;
    set.number = r;
    // The clamped number is still a UI value, so it is converted through the entry's range before
    // ModifyEffectParam, which expects an audio value.
    const double converted = getNewAudioPropertyValue(set, &entry.params[parameter], 0, false);
    ModifyEffectParam(effect, parameter, float(converted), bank);
    return true;
}

void BassStream::StoreRestoreNonMacroVal(bool store, int bank)
{
    if (!validBank(bank))
        return;
    if (store) {
        // Room for both banks is made at the first store. A bank that was not stored itself keeps
        // an empty list, which the restore branch takes as nothing to bring back.
        if (!m_bankState.macroStore)
            m_bankState.macroStore.reset(new DeckBankState::StoredBank[2]);
        DeckBankState::StoredBank& stored = m_bankState.macroStore[bank];
        stored.params.resize(m_bankState.effects[bank].size());
        for (int i = 0; i < m_bankState.effects[bank].size(); ++i)
            for (int k = 0; k < 6; ++k)
                stored.params[i][size_t(k)] = m_bankState.effects[bank][i].params[k].value;
        stored.wetness = effectBankWetness(bank);
        return;
    }
    // Nothing stored: nothing to bring back. Entries added since the store keep theirs.
    if (!m_bankState.macroStore || m_bankState.macroStore[bank].params.isEmpty())
        return;
    const DeckBankState::StoredBank& stored = m_bankState.macroStore[bank];
    // Values are matched by position, so the smaller count bounds the loop: with 11 stored and 10
    // present, 10 are restored. The store is kept afterwards and can be restored again.
    const int n = std::min(int(stored.params.size()), int(m_bankState.effects[bank].size()));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 6; ++k)
            ModifyEffectParam(i, k, float(stored.params[i][size_t(k)]), bank);
    setEffectBankWetness(bank, stored.wetness);
}

void BassStream::resetEffectsToDefault()
{
    // Covers the effects' switches and parameters in both banks; the bank switches and wetness
    // stay as they are.
    for (int bank = 0; bank < 2; ++bank) {
        for (int i = 0; i < m_bankState.effects[bank].size(); ++i) {
            BassEffect& entry = m_bankState.effects[bank][i];
            // Taken off the channel first: an effect the deck forgot would play on.
            if (entry.installed)
                entry.effect->ActivateEffect(false, bankPriority(bank));
            entry.installed = false;
            // The value comes from the entry's own range, and going through ModifyEffectParam
            // brings the effect and the report record along.
            for (int k = 0; k < entry.effect->GetNumParams() && k < 6; ++k)
                ModifyEffectParam(i, k, float(entry.params[k].centre), bank);
            entry.info.on = false;
        }
    }
}

// ---- reports

void BassStream::sendEffects(int bank)
{
    if (!validBank(bank))
        return;
    AUDIOEffectBankReport report;
    report.effects.reserve(m_bankState.effects[bank].size());
    // The const view keeps the loop from detaching the shared Qt vector, which would copy it
    // needlessly.
    for (const BassEffect& entry : std::as_const(m_bankState.effects[bank]))
        report.effects.append(entry.info);
    report.slotList = m_bankState.effectSlots[bank];
    report.current = m_bankState.currentEffect;
    // Banks are numbered 1 and 2 in this signal, while the methods here take 0 and 1.
    emit stream_property_changed(AUDIO_effects, bank + 1, QVariant::fromValue(report));
}

// ---- teardown

void BassStream::deleteEffects()
{
    // The stored values belong to entries about to go; kept, they could be restored onto whatever
    // effects fill those positions next.
    m_bankState.macroStore.reset();
    for (int bank = 0; bank < 2; ++bank) {
        for (BassEffect& entry : m_bankState.effects[bank]) {
            // An installed effect is taken off the channel before it is deleted, which needs a
            // live mixer handle.
            if (entry.installed && m_deckMixer)
                entry.effect->ActivateEffect(false, bankPriority(bank));
            delete entry.effect;
        }
        m_bankState.effects[bank].clear();
        m_bankState.effectSlots[bank].clear();
    }
}

// ---- custom effects

void BassStream::updateCustomEffects(EffectConfig* list)
{
    if (!list)
        return;
    // The list ends at the first null. Effects already in it are mirrored by direct calls, and the
    // connections below bring the later changes.
    for (int i = 0; CAudioEffectZPEffect* effect = list->getEffect(i); ++i)
        receiveCustomEffectListElementAdded(effect);
    connect(list, &EffectConfig::customEffectListElementAdded, this,
            &BassStream::receiveCustomEffectListElementAdded);
    // The list deletes the effect right after announcing its removal: the announcement
    // must have reached this deck (and its mirror copies gone) by then.
    connect(list, &EffectConfig::customEffectListElementAboutToBeRemoved, this,
            &BassStream::receiveCustomEffectListElementAboutToBeRemoved,
            list->thread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    connect(list, &EffectConfig::customEffectEdit, this, &BassStream::receiveCustomEffectListElementEdited);
}

void BassStream::receiveCustomEffectListElementAdded(CAudioEffectZPEffect* effect)
{
    if (!effect)
        return;
    for (int bank = 0; bank < 2; ++bank) {
        // Each bank holds its own copy, made with that bank's priority, so the deck's entries
        // never point at the list's object.
        auto* copy = new CAudioEffectZPEffect(effect, bankPriority(bank));
        copy->restoreDefaults();
        // The copy receives the address of the deck's BPM rather than a value.
        copy->setCurrentDeckBPM(&m_currentBpm);
        BassEffect entry;
        entry.effect = copy;
        entry.info.on = false;
        // Read before the append, so the id equals the index the entry is about to take.
        entry.info.id = int(m_bankState.effects[bank].size());
        entry.info.name = copy->GetName();
        for (int k = 0; k < copy->GetNumParams() && k < 6; ++k)
            entry.params[k] = AudioProperty(copy->GetParamMin(k), copy->GetParamMax(k), copy->GetParamDefault(k));
        // With no mixer yet, the copy gets its channel from resetEffects later.
        if (m_deckMixer)
            copy->SetChannel(m_deckMixer);
        m_bankState.effects[bank].append(entry);
        sendEffects(bank);
    }
}

void BassStream::receiveCustomEffectListElementEdited(CAudioEffectZPEffect* effect)
{
    if (!effect)
        return;
    for (int bank = 0; bank < 2; ++bank) {
        bool matched = false;
        for (int i = kBuiltinEffects; i < m_bankState.effects[bank].size(); ++i) {
            auto* mirror = qobject_cast<CAudioEffectZPEffect*>(m_bankState.effects[bank][i].effect);
            // The mirrors are separate objects, so they are matched by identifier and not by
            // pointer. The cast gives null for an effect of another class, which is skipped.
            if (!mirror || mirror->getIdentifier() != effect->getIdentifier())
                continue;
            mirror->SetName(effect->GetName());
            // The name is held twice, in the mirror and in the record sendEffects copies, so both
            // are changed. An edit carries over nothing but the name.
            m_bankState.effects[bank][i].info.name = effect->GetName();
            matched = true;
        }
        if (matched)
            sendEffects(bank);
        else
            qDebug() << "recevied edit effect but the effect UID was not found";
    }
}

void BassStream::receiveCustomEffectListElementAboutToBeRemoved(CAudioEffectZPEffect* effect)
{
    if (!effect)
        return;
    for (int bank = 0; bank < 2; ++bank) {
        int found = -1;
        // The search stops at the first match and keeps its index for the removal.
        for (int i = kBuiltinEffects; i < m_bankState.effects[bank].size() && found < 0; ++i) {
            auto* mirror = qobject_cast<CAudioEffectZPEffect*>(m_bankState.effects[bank][i].effect);
            if (mirror && mirror->getIdentifier() == effect->getIdentifier())
                found = i;
        }
        if (found < 0) {
            qDebug() << "recevied remove effect but the effect UID was not found!!";
            // A miss in one bank does not end the call; the other bank is still searched.
            continue;
        }
        delete m_bankState.effects[bank][found].effect;
        m_bankState.effects[bank].remove(found);
        const int size = int(m_bankState.effects[bank].size());
        QVector<int>& slotList = m_bankState.effectSlots[bank];
        for (int& s : slotList)
            if (s >= size)
                s = size - 1;
        if (m_bankState.currentEffect >= size)
            m_bankState.currentEffect = slotList.isEmpty() ? 0 : slotList[0];
        if (!slotList.isEmpty())
            slotList.removeLast();
        // Sent after the slot list and current effect are settled, as the report carries both.
        sendEffects(bank);
    }
}

} // namespace dj::audio
