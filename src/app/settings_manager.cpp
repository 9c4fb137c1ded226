/*
 * Keeps the settings as one DOM tree, loaded from config.xml on the first instance() call and
 * written back by save(). Each category is an element below the config root, with its properties
 * as child elements; the property accessors work on the tree in memory under m_mutex, so a change
 * reaches the disk only with a save. The store also owns the settings pages, held in slots by
 * category number, and the settings window, which a registered factory builds when it is first
 * needed. release() saves, deletes the pages and ends the store.
 */
#include "app/settings_manager.h"

#include "app/FileUtils.h"
#include "app/dialog_styles.h"
#include "app/helpers.h"
#include "app/settings_panel.h"
#include "app/settings_window_host.h"
#include "app/xml_reader.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

namespace dj {

// Null until the first instance() call and again after release(); a later instance() call would
// load a new store from the file.
settings_manager* settings_manager::_instance = nullptr;

namespace {

// True for categories that have an element in the document, and so a name in SettingsCategories.
bool isDocumentCategory(SettingsCategory_enum category)
{
    return int(category) >= 0 && int(category) < kSettingsCategoryCount;
}

// True for categories that can hold a page. This range also takes in the notice-only slots, which
// have a page but no element.
bool isSlot(SettingsCategory_enum category)
{
    return int(category) >= 0 && int(category) < kSettingsSlotCount;
}

// Indexes the name table unchecked: test the category with isDocumentCategory first.
QString categoryName(SettingsCategory_enum category)
{
    return QString::fromLatin1(SettingsCategories[int(category)]);
}

} // namespace

settings_manager* settings_manager::instance()
{
    // Creation happens once at start-up on the GUI thread, before other threads run.
    if (!_instance) {
        // The pointer is set before the error is told: the message box runs an event loop, and
        // code called from it that asks for instance() must get this store and not start a second
        // one.
        _instance = new settings_manager();
        _instance->load();
        _instance->tellLoadError();
    }
    return _instance;
}

// Lets a caller ask for the store without creating it.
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
    delete m_window.data();
}

// Whatever the file holds, m_root is afterwards a config element inside m_document. The other
// methods build on that and do not test m_root.
void settings_manager::load()
{
    QMutexLocker lock(&m_mutex);
    m_document = QDomDocument();
    m_root = QDomElement();
    // Remembered so that saving writes to the file that was read.
    m_path = documentPath();
    const QString& path = m_path;

    if (QFileInfo::exists(path)) {
        // Read under the limits of a settings document: one too large or too deep, one
        // that declares entities or is not well-formed is refused like a broken one.
        xml::ReadError error;
        // The trial opening only separates a file that cannot be opened from one with bad content,
        // as the two are reported differently. It is closed again before the reader opens the file
        // itself.
        QFile probe(path);
        const bool opens = probe.open(QIODevice::ReadOnly);
        probe.close();
        // A file that cannot be opened is told with an empty reason at line 0, column 0.
        const bool read = opens && xml::readFile(path, xml::DocumentKind::Settings, m_document, &error);
        if (!opens)
            error = {QString(), 0, 0};
        if (!read) {
            m_loadError = QStringLiteral("The config xml contains errors. ")
                + QStringLiteral("\nError: ") + error.message
                + QStringLiteral("\nLine: ") + QString::number(error.line)
                + QStringLiteral("\nColumn: ") + QString::number(error.column);
            // Keep the unreadable document so that writing the defaults later cannot
            // destroy what the user had.
            keepAside(m_path);
            qWarning().noquote() << "settings: config.xml could not be read:" << error.text()
                                 << "- kept as" << m_keptBrokenPath;
            // Drops whatever a failed read may have left, so that the root is looked up in an
            // empty document.
            m_document = QDomDocument();
        }
    }

    m_root = m_document.firstChildElement(QStringLiteral("config"));
    if (m_root.isNull() && !m_document.documentElement().isNull()) {
        // A well-formed document of another kind: a second top-level element would make
        // the written file unreadable, so keep it aside and start afresh.
        m_loadError = QStringLiteral("The config xml contains errors. ")
            + QStringLiteral("\nError: ") + QStringLiteral("no config element")
            + QStringLiteral("\nLine: 0\nColumn: 0");
        keepAside(m_path);
        m_document = QDomDocument();
    }
    // Reached without a file as well as after either error: the store then starts with an empty
    // config element.
    if (m_root.isNull()) {
        m_root = m_document.createElement(QStringLiteral("config"));
        m_document.appendChild(m_root);
    }
    m_panels.fill(nullptr);
}

// Runs after load() has returned, so m_mutex is not held while the message box waits for the user.
void settings_manager::tellLoadError()
{
    if (m_loadError.isEmpty())
        return;
    QString text = m_loadError;
    if (!m_keptBrokenPath.isEmpty())
        text += QLatin1Char('\n') + tr("The unreadable file was kept as: %1").arg(m_keptBrokenPath);
    qWarning().noquote() << "settings: defaults in use:" << text;
    // Once, at load, as a modal box; a run without widgets (or one whose dialogs answer
    // themselves, or a first use away from the GUI thread) only logs it.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets may only be used on the GUI thread, and only with a QApplication.
    if (dialogsAnswerThemselves() || !app || QThread::currentThread() != app->thread())
        return;
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.setStyleSheet(dialogStyleSheet());
    box.exec();
}

// An empty result leaves m_keptBrokenPath alone, and the message to the user then has no line
// about a kept file.
void settings_manager::keepAside(const QString& path)
{
    const QString kept = FileUtils::keepAside(path);
    if (!kept.isEmpty())
        m_keptBrokenPath = kept;
}

// The caller holds m_mutex. With create false a missing category gives a null element, so reading
// does not add empty categories to the file. The returned element is a handle on the document's
// own node: changes made through it change the document.
QDomElement settings_manager::categoryElement(SettingsCategory_enum category, bool create)
{
    const QString name = categoryName(category);
    QDomElement element = m_root.firstChildElement(name);
    if (element.isNull() && create) {
        element = m_document.createElement(name);
        m_root.appendChild(element);
    }
    return element;
}

QString settings_manager::get_property(SettingsCategory_enum category, const QString& key)
{
    if (!isDocumentCategory(category))
        return QString();
    QMutexLocker lock(&m_mutex);
    QString result;
    const QDomElement element = categoryElement(category, false);
    if (!element.isNull()) {
        // A value may be an attribute of the category element or a child element; the child wins
        // if both exist. With neither, the result is an empty text.
        result = element.attribute(key);
        const QDomElement child = element.firstChildElement(key);
        if (!child.isNull())
            result = child.text();
    }
    return result;
}

// Replaces the property by a new child at the end of its category, creating the category if
// needed. The key becomes a tag name, so it has to be a valid XML name for the file to be readable
// again.
void settings_manager::set_property(SettingsCategory_enum category, const QString& key,
                                    const QString& value)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&m_mutex);
    QDomElement element = categoryElement(category, true);
    const QDomElement old = element.firstChildElement(key);
    if (!old.isNull())
        element.removeChild(old);
    QDomElement child = m_document.createElement(key);
    child.appendChild(m_document.createTextNode(value));
    element.appendChild(child);
}

// Reads a map stored in one of two forms; the caller holds m_mutex. In the attribute form, names
// and values are those of the element's attributes. In the list form, each child tagged itemTag
// gives one entry, its text being the key and its itemAttribute the value: an item with the text
// "Title" and the attribute value "1" gives Title -> 1. Of two items with the same text the later
// one counts.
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

// Replaces the stored map as a whole, so entries absent from map disappear, and an empty map
// leaves an empty element. The form, item tag and item attribute must be the same as those used
// for reading, or the entries are not found again. The caller holds m_mutex.
void settings_manager::writeAdvanced(SettingsCategory_enum category, const QString& name,
                                     const QMap<QString, QString>& map, bool listForm,
                                     const QString& itemTag, const QString& itemAttribute)
{
    QDomElement element = categoryElement(category, true);
    const QDomElement old = element.firstChildElement(name);
    if (!old.isNull())
        element.removeChild(old);
    QDomElement value = m_document.createElement(name);
    element.appendChild(value);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!listForm) {
            value.setAttribute(it.key(), it.value());
        } else {
            QDomElement item = m_document.createElement(itemTag);
            item.setAttribute(itemAttribute, it.value());
            item.appendChild(m_document.createTextNode(it.key()));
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
    QMutexLocker lock(&m_mutex);
    return readAdvanced(category, name, listForm, itemTag, itemAttribute);
}

void settings_manager::set_advanced_property(SettingsCategory_enum category, const QString& name,
                                             const QMap<QString, QString>& map, bool listForm,
                                             const QString& itemTag, const QString& itemAttribute)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&m_mutex);
    writeAdvanced(category, name, map, listForm, itemTag, itemAttribute);
}

// Changes one attribute and keeps the others. Reading and writing happen under a single lock, so a
// change made by another thread in between cannot be lost. It suits the attribute form only, since
// list items are not carried over.
void settings_manager::set_advanced_property(SettingsCategory_enum category, const QString& name,
                                             const QString& attribute, const QString& value)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&m_mutex);
    QMap<QString, QString> map = readAdvanced(category, name, false, QString(), QString());
    map.insert(attribute, value);
    writeAdvanced(category, name, map, false, QString(), QString());
}

// Looks the category up without creating it, so deleting something absent leaves the document
// unchanged.
void settings_manager::delete_advanced_property(SettingsCategory_enum category, const QString& name)
{
    if (!isDocumentCategory(category))
        return;
    QMutexLocker lock(&m_mutex);
    QDomElement element = categoryElement(category, false);
    if (element.isNull())
        return;
    const QDomElement value = element.firstChildElement(name);
    if (!value.isNull())
        element.removeChild(value);
}

// Creates the category if it is missing, so the result can be filled straight away. It is a live
// handle: edits made through it are part of the next save. The lock covers the lookup, not the
// later use of the element.
QDomElement settings_manager::get_effects_settings()
{
    QMutexLocker lock(&m_mutex);
    return categoryElement(SETTINGS_EFFECTS, true);
}

void settings_manager::set_effects_settings(const QDomElement& element)
{
    QMutexLocker lock(&m_mutex);
    // This name has to agree with the SETTINGS_EFFECTS entry of SettingsCategories, by which
    // get_effects_settings() finds the element.
    const QDomElement old = m_root.firstChildElement(QStringLiteral("effects"));
    if (!old.isNull())
        m_root.removeChild(old);
    // An element of another document is imported so that it can be written with ours.
    QDomNode node = element;
    if (element.ownerDocument() != m_document)
        node = m_document.importNode(element, true);
    m_root.appendChild(node);
}

// Gives the whole document indented by two spaces, or an empty text when it is nested deeper than
// the settings limits allow.
QString settings_manager::documentText()
{
    QMutexLocker lock(&m_mutex);
    if (!xml::fitsDepth(m_document, xml::DocumentKind::Settings))
        return QString();
    return m_document.toString(2);
}

// The caller holds m_mutex. Each failure leaves the previous file in place, because QSaveFile
// writes to a temporary file and replaces the target only in commit().
bool settings_manager::writeDocument()
{
    // Writing walks the tree recursively: never deeper than reading accepts (and a tree
    // that could not be read back is not worth writing over the good file).
    if (!xml::fitsDepth(m_document, xml::DocumentKind::Settings)) {
        qWarning() << "settings: the document is nested too deeply to be written";
        return false;
    }
    // m_path is empty as long as load() has not run.
    QSaveFile file(m_path.isEmpty() ? documentPath() : m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = m_document.toByteArray(2);
    if (bytes.size() > xml::limitsOf(xml::DocumentKind::Settings).maxBytes) {
        // The next start would refuse it: the file on disk stays as it is.
        qWarning() << "settings: the document is too large to be written";
        file.cancelWriting();
        return false;
    }
    // A short write, on a full disk for instance, must not be committed.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool settings_manager::save()
{
    QMutexLocker lock(&m_mutex);
    const bool ok = writeDocument();
    if (!ok)
        qWarning().noquote() << "settings: could not write" << m_path;
    return ok;
}

// Ends the store, so no pointer to it may be used afterwards. The pages are deleted while
// _instance is still set: a page that calls instance() from its destructor reaches this store and
// does not create a new one.
void settings_manager::release()
{
    save();
    for (auto& panel : m_panels) {
        delete panel;
        panel = nullptr;
    }
    if (_instance == this)
        _instance = nullptr;
    delete this;
}

// The store takes ownership of the page and deletes the one that held the slot before. If the
// category is out of range, the page is not taken and stays with the caller.
void settings_manager::register_settings_panel(SettingsCategory_enum category, settings_panel* panel)
{
    if (!isSlot(category))
        return;
    settings_panel*& slot = m_panels[int(category)];
    // Registering the same page again must stop here, or the delete below would destroy the page
    // about to be stored.
    if (slot == panel)
        return;
    delete slot;
    slot = panel;
}

// Deletes the page as well; pointers obtained from getSettingsPannel() are dangling from then on.
void settings_manager::unregister_settings_panel(SettingsCategory_enum category)
{
    if (!isSlot(category))
        return;
    delete m_panels[int(category)];
    m_panels[int(category)] = nullptr;
}

settings_panel* settings_manager::getSettingsPannel(SettingsCategory_enum category) const
{
    if (!isSlot(category))
        return nullptr;
    return m_panels[int(category)];
}

namespace {
// A static inside a function is built on the first call, so a factory can be set at any time
// during start-up. It is empty until then.
std::function<settings_window_host*()>& windowFactory()
{
    static std::function<settings_window_host*()> factory;
    return factory;
}
} // namespace

// Has no effect on a window already built; set it before the first call of window().
void settings_manager::set_window_factory(std::function<settings_window_host*()> factory)
{
    windowFactory() = std::move(factory);
}

// Returns null as long as no factory is set, which is why the callers test the result.
settings_window_host* settings_manager::window()
{
    // Built on first use so that the store can be created before any widget exists
    // and used from threads that must not create widgets.
    if (!m_window && windowFactory())
        m_window = windowFactory()();
    return m_window.data();
}

// With rebuild the window is emptied and filled with the registered pages in slot order, then
// brought to the front. Without it the window appears with the pages it already has.
void settings_manager::show_settings_window(bool rebuild)
{
    settings_window_host* w = window();
    if (!w)
        return;
    w->applyStyles();
    if (rebuild) {
        w->remove_all_panels();
        for (int i = 0; i < kSettingsSlotCount; ++i) {
            if (!m_panels[i])
                continue;
            // Notice-only slots have no element name; they are shown under their number.
            const QString title = i < kSettingsCategoryCount
                ? categoryName(SettingsCategory_enum(i))
                : QString::number(i);
            w->add_panel(title, m_panels[i]);
        }
    }
    // Covers the main window completely; the position is relative to it once set_main_window() has
    // made the settings window its child.
    if (m_mainWindow)
        w->setGeometry(QRect(QPoint(0, 0), m_mainWindow->size()));
    if (rebuild) {
        w->show_settings(true);
        w->activateWindow();
        w->raise();
    } else {
        w->show_settings(false);
    }
}

// The window closes first and the save follows, so that the save includes what the pages store
// while closing.
void settings_manager::hide_settings_window(bool close)
{
    if (settings_window_host* w = window())
        w->hide_settings(close);
    // Pages store their values when they close: keep them on disk at once.
    if (close)
        save();
}

// A caller names the main window it believes is current, and a wrong belief changes nothing. If B
// has replaced A, a late call with A as expected and null as the new host returns here and B
// stays. While no main window is set, any call is accepted.
void settings_manager::set_main_window(QWidget* expected, QWidget* newHost)
{
    if (m_mainWindow && m_mainWindow != expected)
        return;
    m_mainWindow = newHost;
    settings_window_host* w = window();
    if (!w)
        return;
    // Has to be read before setParent(), which hides the widget; it decides below whether to show
    // it again.
    const bool visible = w->isVisible();
    // Over a main window the settings window is a child covering it; without one it is a
    // window of its own again.
    w->setParent(newHost, newHost ? Qt::Widget : Qt::Window);
    if (!newHost)
        w->hide();
    else if (visible)
        w->show();
}

void settings_manager::translateSettingsWindow()
{
    if (settings_window_host* w = window())
        w->translateWidget();
}

} // namespace dj
