#include "sound/decode/decoder.h"

namespace snd {

static const char* const kExtensions[] = {"mp3", "ogg", "aac", "wav", "aiff", "aif", "aifc", "m4a", "wma", nullptr};

const char* const* decoderExtensions() { return kExtensions; }

bool isDecoderExtension(const std::string& ext)
{
    for (auto p = kExtensions; *p; ++p)
        if (ext == *p) return true;
    return false;
}

FileDecoder::~FileDecoder() = default;

std::unique_ptr<FileDecoder> FileDecoder::open(const std::string&, const Options&, Error* error)
{
    if (error) *error = Error::NotAvailable;
    return nullptr;
}

bool FileDecoder::seek(int64_t) { return false; }
int64_t FileDecoder::read(float*, int64_t, void*) { return -1; }
int64_t FileDecoder::readNative(void*, int64_t) { return -1; }

} // namespace snd
