#pragma once
// Helpers shared by the tag reader and writer.

#include <QByteArray>
#include <QString>

#include <taglib/id3v2header.h>
#include <taglib/tfile.h>
#include <taglib/tstring.h>

namespace dj {
namespace audio {
namespace tagsdetail {

// TagLib's text as a QString (never null: an empty text is "").
QString toQString(const TagLib::String& s);
TagLib::String toTString(const QString& s);
// The path in the file-system encoding, as TagLib opens it.
QByteArray fileName(const QString& path);

// A file read only for the ID3v2 tag at its start (AAC streams, which TagLib has no file
// class for).
class RawId3v2File : public TagLib::File {
public:
    explicit RawId3v2File(TagLib::FileName name);
    TagLib::Tag* tag() const override;
    TagLib::AudioProperties* audioProperties() const override;
    bool save() override;
    // The size of the leading ID3v2 tag with its header, 0 when there is none, -1 when the
    // file cannot be read or the tag claims more than the file holds.
    qint64 leadingTagSize();
};

} // namespace tagsdetail
} // namespace audio
} // namespace dj
