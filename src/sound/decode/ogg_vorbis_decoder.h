#pragma once
// Ogg Vorbis files read with libogg and libvorbis, whatever FFmpeg makes of them (it
// refuses some files older encoders wrote, and its Ogg timestamps after a seek are not
// exact). At open every page of the stream is read (not decoded) to learn where its
// samples lie; a seek decodes from a page before the target, so that it gives what a
// sequential read gives, bit for bit, and the sequential read gives what libvorbisfile
// gives.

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
