#pragma once
// The browser settings page: which sections the library browser shows, how long a
// pre-listen plays, which database file holds the library, the genre colours, and the
// highlight colour and intensity of the track tables; with the library's database tools
// (Clean, Check, Export, Import) and a preview of the highlight colour. Every value is
// stored, published and announced after an accepted Ok; Default and Cancel store nothing.

#include "app/bus/settings_types.h"
#include "app/settings_panel.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QStandardItemModel;
class QTableView;
class QFrame;

namespace dj {

class GenreWidget;
class sampleTableViewItemDelegate;

class settings_browser : public settings_panel {
    Q_OBJECT
public:
    explicit settings_browser(QWidget* parent = nullptr);
    ~settings_browser() override;

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    void setDefaultSettings();
    const cfg_browser& values() const { return m_values; }
    GenreWidget* genreTable() const { return m_genres; }

    // The older genre list's attribute name as a genre name ("Hip-20Hop" is "Hip Hop");
    // empty for a name that is dropped.
    static QString decodeOldGenreName(const QString& escaped);
    // The highlight colour brightened by the intensity (each component c + c * i, at most 255).
    static QColor intensified(const QColor& colour, float intensity);

    // Member tools of the database group and the preview.
    void setupSampleTable();
    void refreshSampleTable();

public slots:
    void default_settings() override;
    void ImportDatabase();
    void ExportDatabase();
    void CheckDatabase();
    void CleanDatabase();
    void RemoveGenreColor();
    void AddGenreColor();
    void ColorPickButtonClicked();
    void ColorIntensityChanged(int value);

private:
    struct ShowRow {
        const char* key;
        bool cfg_browser::*field;
        QRadioButton* yes;
        QRadioButton* no;
    };

    void buildForm();
    QList<ShowRow> showRows() const;
    void applyRowHeights();
    void showMessage(const QString& text, bool warning);
    QColor highlight() const;

    cfg_browser m_values;
    cfg_browser m_defaults;
    bool m_notify = false;
    bool m_applyPending = false;
    // Default chose fresh genre colours: the library's are recoloured by the storing close.
    sampleTableViewItemDelegate* m_previewDelegate = nullptr;
    QStandardItemModel* m_sampleModel = nullptr;

    QRadioButton* m_showSoundYes = nullptr;
    QRadioButton* m_showSoundNo = nullptr;
    QRadioButton* m_showPlaylistYes = nullptr;
    QRadioButton* m_showPlaylistNo = nullptr;
    QRadioButton* m_showHistoryYes = nullptr;
    QRadioButton* m_showHistoryNo = nullptr;
    QRadioButton* m_showExplorerYes = nullptr;
    QRadioButton* m_showExplorerNo = nullptr;
    QRadioButton* m_showRecordYes = nullptr;
    QRadioButton* m_showRecordNo = nullptr;
    QRadioButton* m_showItunesYes = nullptr;
    QRadioButton* m_showItunesNo = nullptr;
    QRadioButton* m_writeTagsYes = nullptr;
    QRadioButton* m_writeTagsNo = nullptr;
    QRadioButton* m_coverLocal = nullptr;
    QRadioButton* m_coverDownload = nullptr;
    QRadioButton* m_coverNothing = nullptr;
    GenreWidget* m_genres = nullptr;
    QPushButton* m_btnAddGenre = nullptr;
    QPushButton* m_btnRemoveGenre = nullptr;
    QPushButton* m_btnReset = nullptr;
    QPushButton* m_btnColorPick = nullptr;
    QSlider* m_intensity = nullptr;
    QTableView* m_sampleTable = nullptr;
    QComboBox* m_prelisten = nullptr;
    QPushButton* m_btnClean = nullptr;
    QPushButton* m_btnCheck = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnImport = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QFrame* m_fileInfo = nullptr;
};

} // namespace dj
