#include "view/effect_report.h"

#include "audio/deck/EffectBank.h"

namespace dj::view {

EffectReport readEffectReport(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<AUDIOEffectBankReport>()) {
        const AUDIOEffectBankReport bank = v.value<AUDIOEffectBankReport>();
        return {bank.effects, bank.slotList, bank.current};
    }
    if (v.canConvert<AUDIOEffects>())
        return {v.value<AUDIOEffects>(), {}, 0};
    return EffectReport();
}

} // namespace dj::view
