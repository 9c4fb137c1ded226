#pragma once
// Ogg Vorbis files read with libogg and libvorbis, whatever FFmpeg makes of them (it
// refuses some files older encoders wrote, and its Ogg timestamps after a seek are not
// exact). The length is the last page's granule position less the stream's start,
// read from the file's end; a seek decodes from a page before the target and drops the
// frames up to it, so that it gives what a sequential read gives, bit for bit.

#include "sound/decode/decoder.h"

#include <memory>
#include <string>

namespace snd {

// True when the file begins with an Ogg page.
bool looksLikeOgg(const std::string& utf8Path);

// Opens the first Vorbis stream of an Ogg file. Null with *error: Codec when the file
// holds no Vorbis stream (another reader may know it), Format for a rate or channel count
// the program cannot play, FileFormat when the stream cannot be read, FileOpen when the
// file cannot be.
std::unique_ptr<FileDecoder> openOggVorbis(const std::string& utf8Path, bool asFloat, Error* error);

} // namespace snd
