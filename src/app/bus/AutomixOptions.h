#pragma once
// The automix settings the library sends to the engine with the UI action "automix_config".

#include <QMetaType>
#include <QtGlobal>

namespace dj {

struct AutomixOptions {
    qint32 reserved = 0;     // carried by the engine, read by nothing
    qint32 fadeDuration = 4; // automix fade length in seconds
};

// Registers the type as "dj::AutomixOptions". Safe to call more than once.
void registerAutomixOptions();

} // namespace dj

Q_DECLARE_METATYPE(dj::AutomixOptions)
