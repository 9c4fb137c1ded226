/*
 * Keeps a skin document as a tree of element nodes, reads it from XML under size and nesting
 * bounds, and writes it back. The skin is itself the model of the root node, so one recursive
 * writer serves the root and its elements alike. A full load counts elements in the raw text,
 * builds the DOM, checks the window size, takes the root attributes and texture, and then builds
 * the nodes; a refusal at any of these steps ends the load. Membership records point at nodes
 * without owning them, so deleting a node also has to visit those lists. The loading flag holds
 * back change signals while the tree is being built.
 */
#include "model/skin.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "app/xml_reader.h"
#include "model/browser.h"
#include "model/button.h"
#include "model/panel.h"
#include "model/skin_bounds.h"
#include "model/rhythm.h"
#include "model/slider.h"
#include "model/slider2d.h"
#include "model/songpos.h"
#include "model/textzone.h"
#include "model/visual.h"
#include "model/zones.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <utility>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <algorithm>

namespace dj::model {

using editor::ed_control_atribute;

// ---- element nodes -----------------------------------------------------------------

element_node::element_node(const element_node& other)
    : root_flag(other.root_flag), type(other.type), model(other.model ? other.model->copy() : nullptr)
{
    // The recursion through this constructor copies the whole subtree in order. It assigns parents
    // only to the children, so the parent of the topmost copy is left to whoever made it.
    for (const element_node* c : other.children) {
        auto* copy = new element_node(*c);
        copy->parent = this;
        children.append(copy);
    }
}

element_node::~element_node()
{
    clear_children();
    // The root's model is the skin that contains the root node, so releasing it here would make
    // the skin release itself during its own destruction. Every other node owns its model and
    // gives it up here.
    if (model && !root_flag)
        model->release();
    model = nullptr;
}

void element_node::clear_children()
{
    // The list is emptied before the first delete, so nothing reached during destruction can find
    // a half-deleted child through it.
    const QList<element_node*> old = std::exchange(children, {});
    for (element_node* c : old)
        delete c;
}

// Walks up from the given node through its parents, so the cost is the depth and not the size of
// the subtree. A node contains itself, and a null node is contained in nothing.
bool element_node::contains(const element_node* node) const
{
    for (const element_node* n = node; n; n = n->parent)
        if (n == this)
            return true;
    return false;
}

// ---- folders -----------------------------------------------------------------------

const std::array<const char*, 4> g_skin_search_path = {
    "skin", "../skin", "../../skin", "KELVRA 18.app/Contents/skin"};

namespace {
QMutex g_folderMutex;
QString g_skinFolderPath;

// Looks beside the program's own folder: for a program in /opt/app/bin the result is /opt/app/skin
// if that exists, otherwise /opt/app. It takes no lock, so it can be called with or without the
// folder mutex held.
QString computeSkinFolderPath()
{
    QDir dir(get_application_directory());
    dir.cdUp();
    if (dir.exists(QStringLiteral("skin")))
        return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("skin")));
    return QDir::cleanPath(dir.absolutePath());
}

std::function<QSize()>& screenProvider()
{
    // A local static is built on first use, so the provider can be set or asked for during static
    // initialisation of other code. The setter writes through the returned reference.
    static std::function<QSize()> provider;
    return provider;
}

std::function<bool(const QString&)>& consoleProbe()
{
    static std::function<bool(const QString&)> probe;
    return probe;
}

} // namespace

// An installed provider takes precedence over the real screen, and passing an empty function to
// the setter brings the real screen back. With neither a provider nor a screen the size is 0 x 0,
// which callers must be ready for.
QSize skin::screen_size()
{
    if (screenProvider())
        return screenProvider()();
    // Without a display the offscreen platform reports its virtual screen.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->geometry().size();
    return QSize(0, 0);
}

bool skin::console_present()
{
    if (consoleProbe())
        return consoleProbe()(QString::fromLatin1(skin::kGreenConsoleUsbId));
    // No test installed: no controller.
    return false;
}

QString skin_folder_path()
{
    // The lock covers both the test and the assignment, so two threads asking first cannot write
    // the string at the same time. The value is returned as a copy, taken while the lock is still
    // held.
    QMutexLocker lock(&g_folderMutex);
    if (g_skinFolderPath.isEmpty())
        g_skinFolderPath = computeSkinFolderPath();
    return g_skinFolderPath;
}

QStringList skin_search_folders()
{
    QString base = QDir::currentPath();
    QStringList folders;
    for (const char* name : g_skin_search_path) {
        const QString folder = QDir::cleanPath(QDir(base).absoluteFilePath(QLatin1String(name)));
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isExecutable())
            continue;
        // Each folder found becomes the base for the names after it. Started in /a with /a/skin
        // present, the first name gives /a/skin, and "../skin" is then resolved from there and
        // gives /a/skin again, so the list can repeat a folder.
        base = folder;
        folders << folder;
    }
    return folders;
}

void skin::set_screen_size_provider(std::function<QSize()> provider)
{
    screenProvider() = std::move(provider);
}

void skin::set_console_probe(std::function<bool(const QString&)> probe)
{
    consoleProbe() = std::move(probe);
}

// ---- the document ------------------------------------------------------------------

skin::skin()
{
    // With the skin as its model, the root node is saved through skin::save like any other
    // element. The root flag has to go with it, as it is what stops the node from releasing the
    // skin.
    root.type = ELEMENT_skin;
    root.root_flag = true;
    root.model = this;
    // The folder is worked out before the lock is taken, so file system calls do not hold up other
    // threads. Each new skin refreshes the shared value, even if one was already stored.
    const QString folder = computeSkinFolderPath();
    QMutexLocker lock(&g_folderMutex);
    g_skinFolderPath = folder;
}

skin::~skin()
{
    // The children go while the skin is still whole. The root node, being a member, is destroyed
    // after this body and then finds no children left and a model it does not own.
    root.clear_children();
    clear_lists();
    delete texture_image;
    texture_image = nullptr;
}

// Deletes the records only; the nodes they point to belong to the tree. Both lists must be cleared
// whenever the tree is, or their records would point at deleted nodes.
void skin::clear_lists()
{
    qDeleteAll(panel_membership_list);
    panel_membership_list.clear();
    qDeleteAll(group_list);
    group_list.clear();
}

// Makes a bare model that the caller owns. A kind without a case, the skin itself among them,
// gives null, so nodes may exist without a model.
control* skin::add_control(UIElementsEnum kind)
{
    switch (kind) {
    case ELEMENT_logo: return new logo();
    case ELEMENT_button: return new button();
    case ELEMENT_slider: return new slider();
    case ELEMENT_slider2d: return new slider2d();
    case ELEMENT_browser: return new browser();
    case ELEMENT_rhythm: return new rhythm();
    case ELEMENT_songpos: return new songpos();
    case ELEMENT_scratch: return new scratch();
    case ELEMENT_textzone: return new textzone();
    case ELEMENT_visual: return new visual();
    case ELEMENT_dropzone: return new dropzone();
    case ELEMENT_grabzone: return new grabzone();
    case ELEMENT_panel: return new panel();
    case ELEMENT_group: return new group();
    default: return nullptr;
    }
}

// Puts the new node in front of its siblings, unlike the overload that reads from XML, which
// appends to keep the order of the file. The model keeps its default values.
element_node* skin::add_control(UIElementsEnum kind, element_node* parent)
{
    auto* node = new element_node();
    node->parent = parent;
    node->type = kind;
    node->model = add_control(kind);
    parent->children.prepend(node);
    if (!loading)
        emit changed();
    return node;
}

element_node& skin::move_node(element_node& node, element_node& new_parent, bool at_end)
{
    // The root has no parent and stays where it is. A node cannot go into itself or its own
    // subtree, since that would cut the subtree off from the root and close it into a ring; in
    // these cases the node is returned unmoved.
    element_node* old_parent = node.parent;
    if (!old_parent || node.contains(&new_parent))
        return node;
    // Removing first makes a move within the same parent work too: it then only shifts the node to
    // the front or the end of the list. No change signal is sent from here.
    old_parent->children.removeOne(&node);
    node.parent = &new_parent;
    if (at_end)
        new_parent.children.append(&node);
    else
        new_parent.children.prepend(&node);
    return node;
}

void skin::copy_node(const element_node& source, element_node& destination)
{
    copy_node_into(source, destination, true);
}

// Only the topmost copy goes to the front of the destination. The levels below are appended one by
// one, which keeps the children in the order of the source.
void skin::copy_node_into(const element_node& source, element_node& destination, bool first)
{
    auto* copy = new element_node();
    copy->parent = &destination;
    copy->type = source.type;
    copy->root_flag = source.root_flag;
    copy->model = source.model ? source.model->copy() : nullptr;
    if (first)
        destination.children.prepend(copy);
    else
        destination.children.append(copy);
    // Copy the children from a snapshot, so that copying a node into itself ends.
    const QList<element_node*> kids = source.children;
    // When source and destination are the same node, the copy was already put among the children
    // before the snapshot was taken. Skipping it keeps the copy from receiving itself as a child.
    for (const element_node* c : kids)
        if (c != copy)
            copy_node_into(*c, *copy, false);
}

// After a successful call the reference passed in is dead, along with every node below it. The
// root has no parent and is left alone.
void skin::delete_node(element_node& node)
{
    element_node* parent = node.parent;
    if (!parent)
        return;
    // This has to run before the delete, because the test climbs the parent links of the subtree.
    // The records stay in their lists with a null node, so code that reads them must check for
    // null.
    if (parent->children.removeOne(&node)) {
        // Records of the membership lists must not keep pointing into the removed subtree.
        for (QList<element_node_panel_info*>* list : {&panel_membership_list, &group_list})
            for (element_node_panel_info* r : *list)
                if (r->node && node.contains(r->node))
                    r->node = nullptr;
        delete &node;
    }
}

// ---- texture -----------------------------------------------------------------------

bool skin::load_image(QString path)
{
    // A missing file only clears the path and sets the reason; an image decoded earlier stays in
    // memory, which is why texture_usable looks at the path as well as the image.
    const QFileInfo info(path);
    // The texture as the skin names it.
    const QString name = texture.isEmpty() ? info.fileName() : texture;
    m_texture_oversized = false;
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        texture_path.clear();
        texture_problem = QStringLiteral("its texture %1 is missing").arg(name);
        return false;
    }
    texture_path = path;
    texture_problem.clear();
    // The header tells the size before any pixel is read.
    QImageReader reader(path);
    // The limit is given in megabytes, at four bytes a pixel. The division rounds down and the one
    // added makes up for it: a bound of 1,000,000 pixels would give 4,000,000 / 1,048,576 = 3, so
    // a limit of 4. The setting is static in QImageReader and so holds for the whole process.
    reader.setAllocationLimit(int(kMaxTexturePixels * 4 / (1024 * 1024)) + 1);
    const QSize sz = reader.size();
    // A format that cannot tell its size from the header gives an invalid size and passes here;
    // the allocation limit then still applies when the pixels are read. The product is taken in 64
    // bits because width times height can exceed an int, as 50,000 x 50,000 does.
    m_texture_oversized = sz.isValid()
        && (sz.width() > kMaxTextureSide || sz.height() > kMaxTextureSide
            || qint64(sz.width()) * sz.height() > kMaxTexturePixels);
    if (m_texture_oversized) {
        texture_problem = QStringLiteral("its texture %1 is %2 x %3 pixels, more than a texture may have (%4 a side, "
                                         "%5 in all)")
                              .arg(name)
                              .arg(sz.width())
                              .arg(sz.height())
                              .arg(kMaxTextureSide)
                              .arg(kMaxTexturePixels);
        qDebug().noquote() << "Skin texture too large:" << path << sz.width() << "x" << sz.height();
    }
    // In lazy mode the answer rests on the header alone: no pixels are decoded, the previous image
    // is kept and no signal is sent.
    if (lazy_texture)
        return !m_texture_oversized;
    delete texture_image;
    // An oversized or unreadable texture leaves a null image here rather than the old one, and
    // image_changed is sent in either case, so listeners must cope with a null image.
    texture_image = new QImage();
    if (!m_texture_oversized)
        *texture_image = reader.read();
    if (texture_image->isNull() && texture_problem.isEmpty())
        texture_problem = QStringLiteral("its texture %1 does not read as an image").arg(name);
    emit image_changed();
    return !texture_image->isNull();
}

// Needs an earlier load to have set texture_path and preview_rect. It decodes the texture in full
// even after a quick load, so it replaces texture_image and sends image_changed as a side effect.
QImage skin::getPreviewImage()
{
    if (preview_rect.width() < 1 || preview_rect.height() < 1)
        return QImage();
    const bool lazy = lazy_texture;
    // Lazy mode is switched off just for this call, since load_image would otherwise stop at the
    // header. The old value is put back before the result is looked at, so a failure does not
    // change the mode.
    lazy_texture = false;
    const bool ok = load_image(texture_path);
    lazy_texture = lazy;
    if (!ok || !texture_image)
        return QImage();
    return texture_image->copy(preview_rect);
}

bool skin::texture_usable() const
{
    return !texture_path.isEmpty() && texture_image && !texture_image->isNull();
}

// ---- root attributes ---------------------------------------------------------------

void skin::load(const QDomElement& e)
{
    title = e.attribute(QStringLiteral("title"));
    texture = e.attribute(QStringLiteral("texture"));
    author = e.attribute(QStringLiteral("author"));
    version = format::to_int(e.attribute(QStringLiteral("version")));
    width = format::to_coordinate(e.attribute(QStringLiteral("width")));
    height = format::to_coordinate(e.attribute(QStringLiteral("height")));
    // The window flag: written as "resizable", read from it or from the older "visible".
    const QString flag = e.hasAttribute(QStringLiteral("resizable"))
        ? e.attribute(QStringLiteral("resizable"))
        : e.attribute(QStringLiteral("visible"));
    resizable = format::not_no_exact(flag);
    preview_rect = get_rect(e, QStringLiteral("preview-rect"));
    deck_default_color[0] = format::to_color(e.attribute(QStringLiteral("deck1-default-color")));
    deck_default_color[1] = format::to_color(e.attribute(QStringLiteral("deck2-default-color")));

    // The texture is named relative to the skin file's folder.
    m_texture_oversized = false;
    // Relies on file_path being set already, which is why load_xml_impl assigns it before calling
    // here. An empty texture name would make this the folder itself, which exists, hence the
    // separate test for an empty name below.
    const QString path = QFileInfo(file_path).absolutePath() + QStringLiteral("//") + texture;
    if (!texture.isEmpty() && QFileInfo::exists(path)) {
        load_image(path);
    } else {
        texture_path.clear();
        texture_problem = texture.isEmpty() ? QStringLiteral("it names no texture")
                                            : QStringLiteral("its texture %1 is missing").arg(texture);
    }
}

QDomElement skin::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("skin"));
    e.setAttribute(QStringLiteral("title"), title);
    e.setAttribute(QStringLiteral("texture"), texture);
    e.setAttribute(QStringLiteral("author"), author);
    e.setAttribute(QStringLiteral("version"), QString::number(version));
    e.setAttribute(QStringLiteral("width"), QString::number(width));
    e.setAttribute(QStringLiteral("height"), QString::number(height));
    e.setAttribute(QStringLiteral("resizable"), format::yes_no(resizable));
    put_rect(doc, e, QStringLiteral("preview-rect"), preview_rect);
    e.setAttribute(QStringLiteral("deck1-default-color"), format::color_text(deck_default_color[0]));
    e.setAttribute(QStringLiteral("deck2-default-color"), format::color_text(deck_default_color[1]));
    return e;
}

QList<ed_control_atribute> skin::get_all_atributes() const
{
    return {
        ed_control_atribute(QStringLiteral("title"), title),
        ed_control_atribute(QStringLiteral("texture"), texture),
        ed_control_atribute(QStringLiteral("author"), author),
        ed_control_atribute(QStringLiteral("version"), version),
        ed_control_atribute(QStringLiteral("width"), width),
        ed_control_atribute(QStringLiteral("height"), height),
        ed_control_atribute(QStringLiteral("resizable"), resizable),
        ed_control_atribute(QStringLiteral("preview-rect"), preview_rect),
        ed_control_atribute(QStringLiteral("deck1-default-color"), deck_default_color[0]),
        ed_control_atribute(QStringLiteral("deck2-default-color"), deck_default_color[1]),
    };
}

// Takes the same names that get_all_atributes hands out; an unknown name is ignored. Setting
// "texture" changes only the name: the image and texture_path stay as they were until the next
// load.
void skin::set_atribute(const QString& name, const QVariant& v)
{
    if (name == QLatin1String("title"))
        title = v.toString();
    else if (name == QLatin1String("texture"))
        texture = v.toString();
    else if (name == QLatin1String("author"))
        author = v.toString();
    else if (name == QLatin1String("version"))
        version = v.toInt();
    else if (name == QLatin1String("width"))
        width = v.toInt();
    else if (name == QLatin1String("height"))
        height = v.toInt();
    else if (name == QLatin1String("resizable"))
        resizable = v.toBool();
    else if (name == QLatin1String("preview-rect"))
        preview_rect = v.toRect();
    else if (name == QLatin1String("deck1-default-color"))
        format::color_from_variant(v, deck_default_color[0]);
    else if (name == QLatin1String("deck2-default-color"))
        format::color_from_variant(v, deck_default_color[1]);
}

// ---- reading -----------------------------------------------------------------------

bool skin::quick_load_xml(QString path)
{
    return load_xml(path, false, nullptr, nullptr, nullptr, true);
}

bool skin::load_xml(QString path, bool import_flat, QString* error_message, int* error_line,
                    int* error_column, bool quick)
{
    return load_xml_impl(path, import_flat, error_message, error_line, error_column, quick, true);
}

namespace {
// Counts the skin's elements in one streaming pass, before any tree is built, so that a
// skin of more elements than it may have costs no tree of them. The reason, with the line
// in `line`; empty when the count is within the bound (or the text does not read: the
// reader then gives its own reason).
QString countElements(const QByteArray& text, int* line)
{
    // In a skin holding a button that holds an unknown tag, the list grows to true, true, false
    // and the count is 1, as the skin element itself is not counted. A button inside the unknown
    // tag would not count either, matching parse_skin_xml, which skips unknown tags with all they
    // contain.
    xml::StreamReader r(text, xml::DocumentKind::Skin);
    // Whether each open XML element is the skin element or a skin element inside it: only
    // those hold further elements.
    QList<bool> holds;
    int count = 0;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::Invalid)
            return QString();
        if (t == QXmlStreamReader::EndElement) {
            if (!holds.isEmpty())
                holds.removeLast();
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QString tag = r.reader().name().toString();
        const bool element = !holds.isEmpty() && holds.last()
            && (tag == QLatin1String("pannel") || element_kind(tag) >= 0);
        holds.append(holds.isEmpty() || element);
        // The count is tested as it grows, so the scan stops at the first element past the bound
        // and its line is the one reported.
        if (element && ++count > bounds::kMaxElements) {
            *line = int(r.reader().lineNumber());
            return QStringLiteral("the skin holds more than the %1 elements a skin may have").arg(bounds::kMaxElements);
        }
    }
    return QString();
}
} // namespace

bool skin::load_xml_impl(const QString& path, bool import_flat, QString* error_message,
                         int* error_line, int* error_column, bool quick, bool remember)
{
    loading = true;
    lazy_texture = quick;
    last_refusal.clear();
    // A skin past its bounds: the reason and its line go to the caller and (for a full
    // load) to the refused skins.
    auto refuse = [&](const QString& reason, int line) {
        if (error_message)
            *error_message = reason;
        if (error_line)
            *error_line = line;
        if (error_column)
            *error_column = 0;
        last_refusal = QStringLiteral("%1 (line %2)").arg(reason).arg(line);
        if (!quick)
            refused_skins.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), last_refusal));
        qDebug().noquote() << "Skin refused:" << path << reason;
        loading = false;
        return false;
    };

    // The file is read once: its text is counted, then checked and built into a tree. A
    // file that cannot be read within a skin's size goes to the XML reader, which says why.
    QByteArray text;
    const bool read =
        FileUtils::readRegularFile(path, xml::limitsOf(xml::DocumentKind::Skin).maxBytes, &text);
    if (read) {
        int countLine = 0;
        const QString tooMany = countElements(text, &countLine);
        if (!tooMany.isEmpty())
            return refuse(tooMany, countLine);
    }

    // A skin comes from other people: it is read under the limits of a skin (size,
    // nesting, no entity declarations, well-formed) before any element is looked at.
    QDomDocument parsed;
    xml::ReadError error;
    if (read ? !xml::readDocument(text, xml::DocumentKind::Skin, parsed, &error)
             : !xml::readFile(path, xml::DocumentKind::Skin, parsed, &error)) {
        if (error_message)
            *error_message = error.message;
        if (error_line)
            *error_line = int(error.line);
        if (error_column)
            *error_column = int(error.column);
        last_refusal = error.text();
        if (!quick)
            refused_skins.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), last_refusal));
        qDebug().noquote() << "Skin refused:" << path << error.text();
        loading = false;
        return false;
    }
    // The window's size, before its texture is read.
    const QDomElement parsedTop = parsed.documentElement();
    // Checked on the freshly parsed tree, before document and file_path are replaced. A refusal up
    // to this point leaves the elements and root attributes of the skin loaded before in place.
    const QString windowError =
        bounds::window_size_error(format::to_coordinate(parsedTop.attribute(QStringLiteral("width"))),
                                  format::to_coordinate(parsedTop.attribute(QStringLiteral("height"))));
    if (!windowError.isEmpty())
        return refuse(windowError, parsedTop.lineNumber());

    document = parsed;
    file_path = path;
    const QDomElement top = document.documentElement();
    // The root attributes come first because they decide whether the texture is acceptable. From
    // here on the previous skin is gone, even if this one is refused later.
    load(top);
    root.clear_children();
    clear_lists();

    if (quick) {
        // A quick load reads no element and leaves the document loading.
        if (!texture_path.isEmpty() && !m_texture_oversized)
            return true;
        // A quick load also fails when the texture is not named or not found; the reason left by
        // load_image or load becomes the refusal.
        last_refusal = texture_problem;
        return false;
    }
    // A texture larger than a texture may be is refused like every other bound.
    if (m_texture_oversized)
        return refuse(texture_problem, top.lineNumber());

    // The budget adds up over all elements of one load, so it starts afresh here. The refusal must
    // be empty as well, since parse_skin_xml reads nothing while one is set.
    m_budget = {};
    m_refusal.clear();
    parse_skin_xml(&root, top);
    if (!m_refusal.isEmpty()) {
        // Nothing of a skin past its bounds is kept: no window is built from a part of it.
        root.clear_children();
        clear_lists();
        return refuse(std::exchange(m_refusal, QString()), m_refusal_line);
    }
    // Importing takes precedence: a skin read for its flat layout is not stored as the last skin,
    // whatever remember says.
    if (import_flat)
        flat_layout_import();
    else if (remember)
        remember_skin(path);
    m_loaded = true;
    emit changed();
    loading = false;
    return true;
}

void skin::remember_skin(const QString& path)
{
    settings_manager* store = settings_manager::instance();
    // Loading the same skin again keeps the stored visible panels; another path empties them. The
    // paths are compared as plain text, so two spellings of one file count as different skins.
    if (store->get_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml")) != path) {
        store->set_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"), path);
        store->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), QString());
    }
}

void skin::parse_skin_xml(element_node* parent, const QDomElement& element)
{
    // Below the root, which has no parent, the level stays 2. Below a panel placed directly in the
    // skin the loop runs once and gives 3.
    int level = 2; // of the elements below parent; the skin element is level 1
    for (const element_node* n = parent; n->parent; n = n->parent)
        ++level;
    // A refusal set in a nested call ends this loop too, so it stops the reading at every level
    // without a return value.
    for (QDomNode n = element.firstChild(); !n.isNull() && m_refusal.isEmpty(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        const QDomElement child = n.toElement();
        QString tag = child.tagName();
        if (tag == QLatin1String("pannel"))
            tag = QStringLiteral("panel");
        const int kind = element_kind(tag);
        if (kind < 0)
            continue;
        if (level > bounds::kMaxElementDepth) {
            m_refusal = QStringLiteral("elements are nested deeper than the %1 levels a skin's elements may have")
                            .arg(bounds::kMaxElementDepth);
            m_refusal_line = child.lineNumber();
            return;
        }
        element_node* node = add_control(UIElementsEnum(kind), parent, child);
        // The node is already in the tree with its attributes read when it is checked. A refused
        // one is therefore still there on return, and load_xml_impl clears the whole tree.
        m_refusal = bounds::element_error(kind, node->model, child.lineNumber(), m_budget);
        if (!m_refusal.isEmpty()) {
            m_refusal_line = child.lineNumber();
            return;
        }
        if (child.hasChildNodes())
            parse_skin_xml(node, child);
    }
}

element_node* skin::add_control(UIElementsEnum kind, element_node* parent, const QDomElement& element)
{
    auto* node = new element_node();
    node->parent = parent;
    node->type = kind;
    // Appending keeps the nodes in the order of the file, which generate_xml_for_element writes
    // out again.
    parent->children.append(node);
    control* m = add_control(kind);
    if (m)
        m->load(element);
    const QString pannel = element.attribute(QStringLiteral("pannel"));
    const QString grp = element.attribute(QStringLiteral("group"));
    const QString id = element.attribute(QStringLiteral("id"));
    // Any one of the three attributes is enough for a record. The record only borrows the node;
    // delete_node sets that pointer to null when the node goes.
    if (!pannel.isEmpty() || !grp.isEmpty() || !id.isEmpty())
        panel_membership_list.append(new element_node_panel_info{id, grp, pannel, node});
    node->model = m;
    if (m && !loading)
        emit changed();
    return node;
}

// ---- writing -----------------------------------------------------------------------

QDomElement skin::generate_xml_for_element(QDomDocument& doc, const element_node& node) const
{
    QDomElement e;
    if (node.model)
        e = node.model->save(doc);
    else
        e = doc.createElement(element_tag(node.type).isEmpty() ? QStringLiteral("skin")
                                                                : element_tag(node.type));
    // The child nodes follow whatever child elements the model wrote for itself, in tree order. A
    // node without a model still gets its tag, so its children are not lost.
    for (const element_node* c : node.children)
        e.appendChild(generate_xml_for_element(doc, *c));
    return e;
}

bool skin::save_xml(QString path)
{
    QDomDocument doc(QStringLiteral("SkinML"));
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    doc.appendChild(generate_xml_for_element(doc, root));
    // UTF-8 keeps every character of titles and texts.
    const QByteArray text = doc.toString(1).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
    // failed open, a short write or a failed commit leaves the earlier skin file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace dj::model
