#pragma once
// Kinds of the errors that travel on send_error and the error signals of decks,
// samplers, inputs, mixers and the recorder. The payload is a dj::UIDJError
// (app/djerror.h) whose code normally repeats the kind.

#include <QMetaType>
#include <QtGlobal>

namespace dj {

enum DJErrorEnum : qint32 {
    DJERROR_general = 0,            // a message of the engine, a mixer or an input; a record
                                    // code 9 in the payload clears the message on show
    DJERROR_controller_status = 1,  // a controller status message (timed)
    DJERROR_sample = 5,             // a sampler message ("Audio sample too long!" ...)
    DJERROR_no_loop = 6,            // a sample cannot be made without a loop (timed)
    ERROR_recording = 7,            // an error of the recording thread; the engine stops recording
    DJERROR_deck_playing = 8,       // a file cannot be read or loaded, or its deck is playing
    DJERROR_file = DJERROR_deck_playing,
    DJERROR_clear = 9,              // in a record's code: clear the message on show
    DJERROR_automix = 10,           // an automix or mix message (timed)
};

} // namespace dj

Q_DECLARE_METATYPE(dj::DJErrorEnum)
