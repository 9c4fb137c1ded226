#pragma once
// The skin document: a skin file held in memory as its root attributes, one texture image
// and a tree of element nodes, each holding the model of one skin element. It reads and
// writes skin files, chooses the skin at start-up and turns flat-layout skins into the
// nested form.
//
// A document is used by one thread at a time. The skin window copies what it needs from
// the models and the texture while it is built; the document is deleted right after.

#include "model/control.h"
#include "model/skin_bounds.h"
#include "model/tables.h"

#include <QColor>
#include <QDomDocument>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace dj::model {

// One node of the element tree. A node owns its children and one reference on its model.
class element_node {
public:
    element_node* parent = nullptr;  // not owned; none for the root
    QList<element_node*> children;   // owned, in document order
    bool root_flag = false;
    int type = -1;                   // a dj::UIElementsEnum value
    control* model = nullptr;        // none for a kind without a model

    element_node() = default;
    // A deep copy without a parent: copies of the children and of the model.
    element_node(const element_node& other);
    element_node& operator=(const element_node&) = delete;
    ~element_node();

    // Destroys every child (and so their models).
    void clear_children();
    // True when node is this node or lies below it.
    bool contains(const element_node* node) const;
};

// A panel membership record: the "id", "group" and "pannel" attributes of an element and
// its node (not owned).
struct element_node_panel_info {
    QString id;
    QString group;
    QString pannel;
    element_node* node = nullptr;
};

// The width and height a resolution-named skin file announces.
struct screen_resolution {
    int width = 0;
    int height = 0;
};

// The four skin search folder names, tried in this order (see skin_search_folders).
extern const std::array<const char*, 4> g_skin_search_path;

// The search folders that exist and can be entered, in table order. The names are chained:
// each is taken from the folder the one before entered, starting at the process's current
// directory, so once "skin" was entered "../skin" names that folder again (it is listed
// again). The current directory itself is never changed.
QStringList skin_search_folders();

// The application's own skin folder: "skin" inside the folder above the application
// folder, or that folder itself when it has no "skin". Every document construction
// refreshes it; safe to call from any thread.
QString skin_folder_path();

class skin : public QObject, public control {
    Q_OBJECT
public:
    element_node root;
    QImage* texture_image = nullptr;  // owned; none until a texture was loaded
    QDomDocument document;            // the DOM of the file last read
    QString title;
    QString texture;                  // root attribute "texture": a file name in the skin folder
    QString author;
    QString file_path;                // the skin file last read
    QString texture_path;             // full path of the texture last found; empty when none
    int version = 0;
    int width = 500;
    int height = 300;
    bool resizable = true;
    bool loading = false;
    bool lazy_texture = false;
    QRect preview_rect{0, 0, 0, 0};
    QColor deck_default_color[2];
    QList<element_node_panel_info*> group_list;             // owned
    QList<element_node_panel_info*> panel_membership_list;  // owned
    // Skin files refused by full loads of this document ("path: reason", in order), a
    // start-up candidate passed over for its texture too; the start-up choice goes on to
    // the next candidate.
    QStringList refused_skins;
    // Why the file last read was refused ("reason" or "reason (line n)"), by a full or a
    // quick load; empty when it was not.
    QString last_refusal;
    // Why the texture the skin names is of no use ("its texture ... is missing", larger
    // than a texture may be, not an image); empty when it is usable.
    QString texture_problem;

    // Largest texture accepted, per side and in pixels.
    static constexpr int kMaxTextureSide = 16384;
    static constexpr qint64 kMaxTexturePixels = qint64(8192) * 8192;

    skin();
    ~skin() override;

    // ---- reading and writing ----
    bool load_xml(QString path, bool import_flat, QString* error_message, int* error_line,
                  int* error_column, bool quick);
    // The skin page's reader: the root's attributes only, and whether the texture it names
    // is there within a texture's size (its header is read, not its pixels). False with the
    // reason in last_refusal.
    bool quick_load_xml(QString path);
    // Writes the document (UTF-8, document type "SkinML") atomically; false on failure.
    bool save_xml(QString path);
    QDomElement generate_xml_for_element(QDomDocument& doc, const element_node& node) const;
    void parse_skin_xml(element_node* parent, const QDomElement& element);
    element_node* add_control(UIElementsEnum kind, element_node* parent, const QDomElement& element);
    void flat_layout_import();

    // ---- texture ----
    bool load_image(QString path);
    void load(QImage*) {}
    QImage getPreviewImage();

    // ---- the element tree ----
    // A new default model for the kind (one reference), or none.
    static control* add_control(UIElementsEnum kind);
    // A new node with a new default model, first among parent's children.
    element_node* add_control(UIElementsEnum kind, element_node* parent);
    // Moves the node with its subtree into new_parent (last or first). The same node
    // object moves, so references to it and to the nodes below stay valid. A move into
    // the node's own subtree, and a move of the root, are refused (the node stays).
    element_node& move_node(element_node& node, element_node& new_parent, bool at_end);
    void copy_node(const element_node& source, element_node& destination);
    void delete_node(element_node& node);

    // ---- start-up choice ----
    // Chooses the skin: the remembered one, else the resolution-named file that best fits
    // the screen, else the first skin file of the search folders that loads. Nothing is
    // reported.
    void load_skin();
    bool load_skin_preferred();
    QString get_preferred_resolution(const QMap<QString, screen_resolution>& candidates) const;
    static double get_distance(screen_resolution r, int width, int height);

    // ---- the control interface (the root's model is the document) ----
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    QRect get_geometry() const override { return QRect(0, 0, 0, 0); }
    control* copy() const override { return nullptr; }
    void add_ref() override {}
    void release() override {}

    // A full load succeeded (isLoaded) and the path of the file last read.
    bool isLoaded() const { return m_loaded; }
    QString path() const { return file_path; }

    // ---- hooks for the start-up choice ----
    // The screen size the choice fits (default: the primary screen's full geometry).
    static void set_screen_size_provider(std::function<QSize()> provider);
    // Whether the controller with its own sound card is connected, by USB identifiers
    // "vvvv:pppp" joined by ";". The start-up installs the test (the controller engine's
    // devices through the sound-card check); without one the answer is false.
    static void set_console_probe(std::function<bool(const QString&)> probe);
    // The controller whose skins are preferred in their green variant.
    static constexpr const char* kGreenConsoleUsbId = "f00d:0001";

signals:
    void changed();
    void image_changed();

private:
    static QSize screen_size();
    static bool console_present();
    bool load_xml_impl(const QString& path, bool import_flat, QString* error_message,
                       int* error_line, int* error_column, bool quick, bool remember);
    void remember_skin(const QString& path);
    bool texture_usable() const;
    // A full load of a start-up candidate that counts only with its texture (with
    // `decoded`, a texture image that reads); one passed over for its texture is recorded
    // among the refused skins with the reason.
    bool load_candidate(const QString& path, bool decoded);
    QMap<QString, screen_resolution> preferred_candidates() const;
    bool scan_folder(const QString& folder);
    void adopt_deck_colors();
    void copy_node_into(const element_node& source, element_node& destination, bool first);
    void report_import_error(const element_node_panel_info& r) const;
    void clear_lists();

    bool m_loaded = false;
    // The texture is larger than a texture may be: a full load refuses the skin.
    bool m_texture_oversized = false;
    // While a file is read: why it is refused (empty while it stays within the bounds),
    // the line of that, and what its elements add up to.
    QString m_refusal;
    int m_refusal_line = 0;
    bounds::budget m_budget;
};

} // namespace dj::model
