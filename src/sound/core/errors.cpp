/*
 * Maps an error code to a fixed English phrase. The result points at a string literal, so it is
 * never freed and stays valid for the whole run.
 */
#include "sound/errors.h"

namespace snd {

const char* errorText(Error e)
{
    switch (e) {
    case Error::Ok: return "ok";
    case Error::OutOfMemory: return "out of memory";
    case Error::FileOpen: return "the file could not be opened";
    case Error::Driver: return "the device driver failed";
    case Error::BadHandle: return "invalid handle";
    case Error::Format: return "unsupported sample format";
    case Error::Position: return "invalid position";
    case Error::NotInitialised: return "not initialised";
    case Error::Start: return "could not start";
    case Error::AlreadyInitialised: return "already initialised";
    case Error::AlreadyAdded: return "already added";
    case Error::IllegalParameter: return "illegal parameter";
    case Error::NoDevice: return "no such device";
    case Error::NotAvailable: return "not available";
    case Error::Decode: return "wrong channel kind";
    case Error::FileFormat: return "unsupported file format";
    case Error::Codec: return "unsupported codec";
    case Error::Ended: return "the channel has ended";
    case Error::Busy: return "busy";
    // Unknown shares the final return with any value that matches no case. As there is no default
    // label, compilers that check switches can report an enumerator left without a text.
    case Error::Unknown: break;
    }
    return "unknown error";
}

} // namespace snd
