#include "app/settings_manager.h"

#include "app/fileutils.h"
#include "settings/settings_window.h"

#include <QDateTime>
#include <QDebug>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

namespace dj {

settings_manager* settings_manager::_instance = nullptr;

namespace {

bool isDocumentCategory(SettingsCategory_enum category)
{
    return int(category) >= 0 && int(category) < kSettingsCategoryCount;
}

bool isSlot(SettingsCategory_enum category)
{
    return int(category) >= 0 && int(category) < kSettingsSlotCount;
}

QString categoryName(SettingsCategory_enum category)
{
    return QString::fromLatin1(SettingsCategories[int(category)]);
}

} // namespace

settings_manager* settings_manager::instance()
{
    // Creation happens once at start-up on the GUI thread, before other threads run.
    if (!_instance) {
        _instance = new settings_manager();
        _instance->load();
    }
    return _instance;
}

bool settings_manager::exists()
{
    return _instance != nullptr;
}

QString settings_manager::documentPath()
{
    return dj::get_user_directory() + QStringLiteral("/config.xml");
}

settings_manager::settings_manager() = default;

settings_manager::~settings_manager()
{
    // Pages are destroyed by release(); the window goes with the store.
    delete window_.data();
}

void settings_manager::load()
{
    QMutexLocker lock(&mutex_);
    document_ = QDomDocument();
    root_ = QDomElement();
    path_ = documentPath();
    const QString& path = path_;

    if (QFileInfo::exists(path)) {
        QFile file(path);
        QString message;
        int line = 0;
        int column = 0;
        bool ok = false;
        if (file.open(QIODevice::ReadOnly)) {
            ok = static_cast<bool>(document_.setContent(&file, &message, &line, &column));
            file.close();
        }
        if (!ok) {
            loadError_ = QStringLiteral("The config xml contains errors. ")
                + QStringLiteral("\nError: ") + message
                + QStringLiteral("\nLine: ") + QString::number(line)
                + QStringLiteral("\nColumn: ") + QString::number(column);
            // Keep the unreadable document so that writing the defaults later cannot
            // destroy what the user had.
            keepAside(path_);
            qWarning().noquote() << "settings: config.xml could not be read:" << message
                                 << "line" << line << "column" << column
                                 << "- kept as" << keptBrokenPath_;
            document_ = QDomDocument();
        }
    }

    root_ = document_.firstChildElement(QStringLiteral("config"));
    if (root_.isNull() && !document_.documentElement().isNull()) {
        // A well-formed document of another kind: a second top-level element would make
        // the written file unreadable, so keep it aside and start afresh.
        loadError_ = QStringLiteral("The config xml contains errors. ")
            + QStringLiteral("\nError: ") + QStringLiteral("no config element")
            + QStringLiteral("\nLine: 0\nColumn: 0");
        keepAside(path_);
        document_ = QDomDocument();
    }
    if (root_.isNull()) {
        root_ = document_.createElement(QStringLiteral("config"));
        document_.appendChild(root_);
    }
    panels_.fill(nullptr);
}

void settings_manager::keepAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".broken-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString kept = stem;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, kept) || QFile::copy(path, kept))
        keptBrokenPath_ = kept;
}

QDomElement settings_manager::categoryElement(SettingsCategory_enum category, bool create)
{
    const QString name = categoryName(category);
    QDomElement element = root_.firstChildElement(name);
    if (element.isNull() && create) {
        element = document_.createElement(name);
        root_.appendChild(element);
    }
    return element;
}

QString settings_manager::get_property(SettingsCategory_enum category, const QString& key)
{
    if (!isDocumentCategory(category))
        return QString();
    QMutexLocker lock(&mutex_);
    QString result;
    const QDomElement element = categoryElement(category, false);
    if (!element.isNull()) {
        result = element.attribute(key);
        const QDomElement child = element.firstChildElement(key);
        if (!child.isNull())
            result = child.text();
    }
    return result;
}

void settings_manager::set_property(SettingsCategory_enum category, const QString& key,
                                    const QString& value)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&mutex_);
    QDomElement element = categoryElement(category, true);
    const QDomElement old = element.firstChildElement(key);
    if (!old.isNull())
        element.removeChild(old);
    QDomElement child = document_.createElement(key);
    child.appendChild(document_.createTextNode(value));
    element.appendChild(child);
}

QMap<QString, QString> settings_manager::readAdvanced(SettingsCategory_enum category,
                                                      const QString& name, bool listForm,
                                                      const QString& itemTag,
                                                      const QString& itemAttribute)
{
    QMap<QString, QString> result;
    const QDomElement element = categoryElement(category, false);
    if (element.isNull())
        return result;
    const QDomElement value = element.firstChildElement(name);
    if (value.isNull())
        return result;
    if (!listForm) {
        const QDomNamedNodeMap attributes = value.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            result.insert(attribute.name(), attribute.value());
        }
        return result;
    }
    for (QDomElement item = value.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        if (item.tagName() == itemTag)
            result.insert(item.text(), item.attribute(itemAttribute));
    }
    return result;
}

void settings_manager::writeAdvanced(SettingsCategory_enum category, const QString& name,
                                     const QMap<QString, QString>& map, bool listForm,
                                     const QString& itemTag, const QString& itemAttribute)
{
    QDomElement element = categoryElement(category, true);
    const QDomElement old = element.firstChildElement(name);
    if (!old.isNull())
        element.removeChild(old);
    QDomElement value = document_.createElement(name);
    element.appendChild(value);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!listForm) {
            value.setAttribute(it.key(), it.value());
        } else {
            QDomElement item = document_.createElement(itemTag);
            item.setAttribute(itemAttribute, it.value());
            item.appendChild(document_.createTextNode(it.key()));
            value.appendChild(item);
        }
    }
}

QMap<QString, QString> settings_manager::get_advanced_property(SettingsCategory_enum category,
                                                               const QString& name, bool listForm,
                                                               const QString& itemTag,
                                                               const QString& itemAttribute)
{
    if (!isDocumentCategory(category))
        return {};
    QMutexLocker lock(&mutex_);
    return readAdvanced(category, name, listForm, itemTag, itemAttribute);
}

void settings_manager::set_advanced_property(SettingsCategory_enum category, const QString& name,
                                             const QMap<QString, QString>& map, bool listForm,
                                             const QString& itemTag, const QString& itemAttribute)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&mutex_);
    writeAdvanced(category, name, map, listForm, itemTag, itemAttribute);
}

void settings_manager::set_advanced_property(SettingsCategory_enum category, const QString& name,
                                             const QString& attribute, const QString& value)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&mutex_);
    QMap<QString, QString> map = readAdvanced(category, name, false, QString(), QString());
    map.insert(attribute, value);
    writeAdvanced(category, name, map, false, QString(), QString());
}

void settings_manager::delete_advanced_property(SettingsCategory_enum category, const QString& name)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&mutex_);
    QDomElement element = categoryElement(category, false);
    if (element.isNull())
        return;
    const QDomElement value = element.firstChildElement(name);
    if (!value.isNull())
        element.removeChild(value);
}

QDomElement settings_manager::get_effects_settings()
{
    QMutexLocker lock(&mutex_);
    return categoryElement(SETTINGS_EFFECTS, true);
}

void settings_manager::set_effects_settings(const QDomElement& element)
{
    QMutexLocker lock(&mutex_);
    const QDomElement old = root_.firstChildElement(QStringLiteral("effects"));
    if (!old.isNull())
        root_.removeChild(old);
    // An element of another document is imported so that it can be written with ours.
    QDomNode node = element;
    if (element.ownerDocument() != document_)
        node = document_.importNode(element, true);
    root_.appendChild(node);
}

QString settings_manager::documentText()
{
    QMutexLocker lock(&mutex_);
    return document_.toString(2);
}

bool settings_manager::writeDocument()
{
    QSaveFile file(path_.isEmpty() ? documentPath() : path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = document_.toByteArray(2);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool settings_manager::save()
{
    QMutexLocker lock(&mutex_);
    const bool ok = writeDocument();
    if (!ok)
        qWarning().noquote() << "settings: could not write" << path_;
    return ok;
}

void settings_manager::release()
{
    save();
    for (auto& panel : panels_) {
        delete panel;
        panel = nullptr;
    }
    if (_instance == this)
        _instance = nullptr;
    delete this;
}

void settings_manager::register_settings_panel(SettingsCategory_enum category, settings_panel* panel)
{
    if (!isSlot(category))
        return;
    settings_panel*& slot = panels_[int(category)];
    if (slot == panel)
        return;
    delete slot;
    slot = panel;
}

void settings_manager::unregister_settings_panel(SettingsCategory_enum category)
{
    if (!isSlot(category))
        return;
    delete panels_[int(category)];
    panels_[int(category)] = nullptr;
}

settings_panel* settings_manager::getSettingsPannel(SettingsCategory_enum category) const
{
    if (!isSlot(category))
        return nullptr;
    return panels_[int(category)];
}

settings_window* settings_manager::window()
{
    // Built on first use so that the store can be created before any widget exists
    // and used from threads that must not create widgets.
    if (!window_)
        window_ = new settings_window(nullptr);
    return window_.data();
}

void settings_manager::show_settings_window(bool rebuild)
{
    settings_window* w = window();
    w->applyStyles();
    if (rebuild) {
        w->remove_all_panels();
        for (int i = 0; i < kSettingsSlotCount; ++i) {
            if (!panels_[i])
                continue;
            // Notice-only slots have no element name; they are shown under their number.
            const QString title = i < kSettingsCategoryCount
                ? categoryName(SettingsCategory_enum(i))
                : QString::number(i);
            w->add_panel(title, panels_[i]);
        }
    }
    if (mainWindow_)
        w->setGeometry(QRect(QPoint(0, 0), mainWindow_->size()));
    if (rebuild) {
        w->show_settings(true);
        w->activateWindow();
        w->raise();
    } else {
        w->show_settings(false);
    }
}

void settings_manager::hide_settings_window(bool close)
{
    window()->hide_settings(close);
    // Pages store their values when they close: keep them on disk at once.
    if (close)
        save();
}

void settings_manager::set_main_window(QWidget* expected, QWidget* newHost)
{
    if (mainWindow_ && mainWindow_ != expected)
        return;
    mainWindow_ = newHost;
    settings_window* w = window();
    const bool visible = w->isVisible();
    w->setParent(newHost, w->windowFlags());
    if (!newHost)
        w->hide();
    else if (visible)
        w->show();
}

void settings_manager::translateSettingsWindow()
{
    window()->translateWidget();
}

} // namespace dj
