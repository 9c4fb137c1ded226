#include "model/skin.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace dj::model {

skin::skin() = default;
skin::~skin() = default;

bool skin::load_skin()
{
    // No skin files exist yet; the main window is built bare.
    return false;
}

bool skin::load_xml(QString path, bool, QString* errorText, int* errorLine, int* errorColumn, bool)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    QString msg;
    int line = 0, column = 0;
    if (!doc.setContent(&f, &msg, &line, &column)) {
        if (errorText)
            *errorText = msg;
        if (errorLine)
            *errorLine = line;
        if (errorColumn)
            *errorColumn = column;
        return false;
    }
    m_attributes.clear();
    const QDomNamedNodeMap attrs = doc.documentElement().attributes();
    for (int i = 0; i < attrs.count(); ++i)
        m_attributes.insert(attrs.item(i).nodeName(), attrs.item(i).nodeValue());
    m_path = path;
    m_loaded = true;
    emit skin_changed();
    return true;
}

bool skin::load_image(QString path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        m_texture.load(path);
    return !m_texture.isNull();
}

} // namespace dj::model
