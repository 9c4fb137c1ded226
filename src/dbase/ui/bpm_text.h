#pragma once
// The BPM fields of the library dialogs: what can be typed, and what is stored.

#include <QRegularExpressionValidator>
#include <QString>

namespace dj {
namespace dbase {

// Digits with at most one decimal point: the BPM fields take numbers only.
inline QRegularExpressionValidator* newBpmValidator(QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*(\\.[0-9]*)?")), parent);
}

// True when the field's text may be stored as a Bpm column: empty (no BPM) or a number
// of digits with at most one decimal point.
inline bool isStorableBpm(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    return text.isEmpty() || number.match(text).hasMatch();
}

} // namespace dbase
} // namespace dj
