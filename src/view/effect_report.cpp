#include "view/effect_report.h"

#include "audio/deck/EffectBank.h"

#include <type_traits>

namespace dj::view {

namespace {

// Any record with an effect list, and with a slot list and current effect when it has them.
template <typename T>
EffectReport effectReportFrom(const T& payload)
{
    EffectReport r;
    if constexpr (requires { payload.effects; }) {
        r.effects = payload.effects;
        if constexpr (requires { payload.slotList; })
            r.slotList = payload.slotList;
        if constexpr (requires { payload.current; })
            r.current = int(payload.current);
    } else if constexpr (std::is_convertible_v<T, QVector<AUDIOEffect>>) {
        r.effects = payload;
    }
    return r;
}

} // namespace

EffectReport readEffectReport(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<AUDIOEffectBankReport>())
        return effectReportFrom(v.value<AUDIOEffectBankReport>());
    if (v.canConvert<AUDIOEffects>())
        return effectReportFrom(v.value<AUDIOEffects>());
    return EffectReport();
}

} // namespace dj::view
