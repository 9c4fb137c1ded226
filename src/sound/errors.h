#pragma once
// Error codes of the sound layer. Every call that can fail sets the calling thread's
// last error (see snd::lastError in core); the values are ours, except that
// AlreadyInitialised keeps the value 14 that callers test for.

namespace snd {

enum class Error : int {
    Ok = 0,
    OutOfMemory = 1,
    FileOpen = 2,           // the file could not be opened or read
    Driver = 3,             // the device driver failed
    BadHandle = 5,          // no object with that handle (or it was freed)
    Format = 6,             // sample format or channel layout not supported
    Position = 7,           // a position outside the stream, or a seek refused
    NotInitialised = 8,
    Start = 9,              // a device or a process could not be started
    AlreadyInitialised = 14,
    AlreadyAdded = 15,      // a source already in a mixer
    IllegalParameter = 20,
    NoDevice = 23,
    NotAvailable = 37,      // the feature is not offered by this device or stream
    Decode = 38,            // the decoder is not a decode-only channel, or it is
    FileFormat = 41,        // the file's container is not recognised
    Codec = 44,             // the codec is not supported
    Ended = 45,             // the channel has ended
    Busy = 46,
    Unknown = -1,
};

const char* errorText(Error e);

} // namespace snd
