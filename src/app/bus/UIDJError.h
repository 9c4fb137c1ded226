#pragma once
// The error record carried by send_error and the error signals of decks, samplers,
// inputs, mixers and the recorder (inside a QVariant, meta-type "dj::UIDJError").

#include "app/bus/error_enum.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace dj {

struct UIDJError {
    DJErrorEnum code = DJERROR_general;  // which error; normally the signal's first argument
    QString text;                        // the message to show
    qint32 priority = 0;                 // rank on a text display: lower numbers take precedence
    qint32 channel = 0;                  // the deck or channel the error concerns
};

// The process-wide alert record: stores code, priority and text; the channel keeps its
// value. Safe to call from any thread.
void setAlert(DJErrorEnum code, int priority, const QString& text);

// A copy of the alert record (code 0 and an empty text until setAlert is called).
UIDJError getAlert();

} // namespace dj

Q_DECLARE_METATYPE(dj::UIDJError)
