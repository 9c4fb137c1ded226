/*
 * Turns a variant into a bank report: the exact type first, then anything convertible to an effect
 * list.
 */
#include "view/effect_report.h"

namespace dj::view {

AUDIOEffectBankReport readEffectReport(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<AUDIOEffectBankReport>())
        return v.value<AUDIOEffectBankReport>();
    AUDIOEffectBankReport report;
    if (v.canConvert<AUDIOEffects>())
        report.effects = v.value<AUDIOEffects>();
    return report;
}

} // namespace dj::view
