#pragma once
// The skin settings page: lists the installed skins (found on a thread of its own), shows
// the selected one's title, author, version, size and preview, and on Ok hands a newly
// chosen skin to the application with the deck colours it brings (a skin without deck
// colours keeps the current ones). Cancel puts back the deck colours the window opened
// with.

#include "app/settings_panel.h"

#include <QColor>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QFrame;

namespace dj {

class SkinFinderThread;
class SkinPreviewWidget;

class settings_skin_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_skin_ui(QWidget* parent = nullptr);
    ~settings_skin_ui() override;

    void open_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    void set_color_for_deck(QColor colour, int deck, bool notify);
    const QStringList& skinPaths() const { return m_paths; }
    QListWidget* list() const { return m_list; }
    SkinPreviewWidget* preview() const { return m_preview; }
    bool searching() const;

public slots:
    void receive_skin_finder_finished(QStringList names, QStringList paths);
    void receive_selection_changed();
    void on__deck1_color_button_clicked();
    void on__deck2_color_button_clicked();
    void deck1_color_changed(QColor colour) { set_color_for_deck(colour, 1, true); }
    void deck2_color_changed(QColor colour) { set_color_for_deck(colour, 2, true); }

signals:
    void skin_changed(QString path);

private:
    void buildForm();
    void pickDeckColor(int deck);
    int selectedRow() const;

    QColor m_colorsAtOpen[2];
    QColor m_selectedColors[2];
    QStringList m_paths;
    SkinFinderThread* m_finder = nullptr;

    QGroupBox* m_group = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_author = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_size = nullptr;
    SkinPreviewWidget* m_preview = nullptr;
    QFrame* m_colorRow = nullptr;
    QPushButton* m_deckButton[2] = {nullptr, nullptr};
};

} // namespace dj
