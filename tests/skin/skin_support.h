#pragma once
// Helpers of the skin tests: a temporary home and application folder, XML snippets read
// into models, texture images drawn on the fly, and the small test skin.

#include "model/models.h"
#include "testkit/testkit.h"

#include <QDomDocument>
#include <QImage>
#include <QString>

#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace skintest {

// A temporary home (user folder) and application folder "<tmp>/app/bin" for the life of
// the object; the settings store and the start-up hooks are reset on both ends.
class SkinEnv {
public:
    SkinEnv();
    ~SkinEnv();
    QString root() const;      // the temporary folder
    QString appDir() const;    // the application folder
    QString userDir() const;   // the user folder
private:
    std::unique_ptr<kt::TempHome> home_;
    QString cwd_;
};

// The document element of an XML text (the document stays alive with the element).
QDomElement element(const QString& xml);

// A model of type T loaded from an XML element text.
template <class T>
std::unique_ptr<T, dj::model::control_releaser> load(const QString& xml)
{
    std::unique_ptr<T, dj::model::control_releaser> m(new T());
    m->load(element(xml));
    return m;
}

// A canonical text of an element: tag, attributes sorted by name, then the children in
// order, so that comparisons do not depend on the DOM's attribute order.
QString canonical(const QDomElement& e);
// The canonical text of a model's saved element.
QString saved(const dj::model::control& m);

// Writes a PNG of that size with a few coloured squares; true on success.
bool writeTexture(const QString& path, QSize size);
// Writes a text file, creating its folder.
bool writeFile(const QString& path, const QByteArray& data);
// A minimal skin file with that texture name (and the texture itself unless noTexture).
bool writeSkin(const QString& path, const QString& texture, bool writeTextureFile = true,
               const QString& extraRootAttributes = QString(), const QString& body = QString());

// Copies the committed test skin into folder and draws its texture; returns the XML path.
QString installTestSkin(const QString& folder);

// The program's default skin files found in the build or source tree (may be empty).
QStringList defaultSkinFiles();

} // namespace skintest
