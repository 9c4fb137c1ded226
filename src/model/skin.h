#pragma once
// The skin document: the texture image and the element tree read from an XML skin file.
// MINIMAL STAND-IN of the skin document, to be replaced when the skin models are built: it
// parses the file's root element and keeps its attributes and the texture, nothing else.

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

namespace dj::model {

class skin : public QObject {
    Q_OBJECT
public:
    skin();
    ~skin() override;

    // Chooses and reads the skin in use; false when no skin could be read.
    bool load_skin();
    bool load_xml(QString path, bool import, QString* errorText, int* errorLine, int* errorColumn,
                  bool quick);
    bool load_image(QString path);

    bool isLoaded() const { return m_loaded; }
    QString path() const { return m_path; }
    const QImage& texture() const { return m_texture; }
    const QMap<QString, QString>& rootAttributes() const { return m_attributes; }

signals:
    void skin_changed();

private:
    bool m_loaded = false;
    QString m_path;
    QImage m_texture;
    QMap<QString, QString> m_attributes;
};

} // namespace dj::model
