#pragma once
// The BPM fields of the library dialogs: what is stored.

#include <QString>

#include <cmath>

namespace dj {
namespace dbase {

// True when the field's text may be stored as a Bpm column: any text except one that
// reads as a number that is not finite ("nan", "inf"), which would reach the decks' tempo.
inline bool isStorableBpm(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return !ok || std::isfinite(value);
}

} // namespace dbase
} // namespace dj
