// The browser page's database tools (Clean, Check, Export, Import) and its preview of the
// highlight colour.

#include "settings/settings_browser.h"

#include "app/FileUtils.h"
#include "app/library_tools.h"
#include "app/sampleTableViewItemDelegate.h"
#include "settings/settings_styles.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>

namespace dj {

namespace {
// Shared by the Import and Export dialogs; each passes it through tr() when it opens.
const char* const kDatabaseFilter = "KELVRA databases (*.db)";
} // namespace

// Scales each component by 1 + intensity and drops the fraction. #222221 at 0.15 gives 34 + 5.1,
// so 39, for red and green, and 33 + 4.95, so 37, for blue. At intensity 1 a component of 200
// would be 400 and is held at 255. Black stays black at any finite intensity, and a value between
// -1 and 0 darkens.
QColor settings_browser::intensified(const QColor& colour, float intensity)
{
    // Limited to 255 only: an intensity below -1 gives no colour (a component below 0),
    // and the alternate rows then keep the table's own colour.
    auto up = [intensity](int c) { return std::min(int(float(c) + float(c) * intensity), 255); };
    return QColor(up(colour.red()), up(colour.green()), up(colour.blue()));
}

// Shows a modal box and returns only when the user has closed it.
void settings_browser::showMessage(const QString& text, bool warning)
{
    QMessageBox box(this);
    box.setWindowTitle(tr("KELVRA"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    if (warning)
        box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box.setStyleSheet(settings_styles::messageBox());
    box.exec();
}

// Only notes the chosen path in m_values; no database is opened or copied here. The next
// open_settings starts from the stored path again, so a choice that was never applied is
// forgotten.
void settings_browser::ImportDatabase()
{
    QFileDialog dialog(nullptr, QString());
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setNameFilter(tr(kDatabaseFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(get_user_directory());
    // The second test guards first(), which must not be called on an empty list. When several
    // files are chosen, the first one counts.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Taken into use when the settings are applied.
    m_values.database_path = dialog.selectedFiles().first();
}

// Copies the library's current database to a file the user picks. Without a known source file it
// ends before a dialog is shown.
void settings_browser::ExportDatabase()
{
    const library_tools& library = libraryTools();
    const QString source = library.database_path ? library.database_path() : QString();
    if (source.isEmpty())
        return;
    const QString target = QFileDialog::getSaveFileName(this, tr("KELVRA"), get_user_directory(), tr(kDatabaseFilter));
    // Covers a cancelled dialog as well: it returns an empty string, which has no such ending.
    if (!target.endsWith(QLatin1String(".db")))
        return;
    if (FileUtils::sameFile(target, source))
        return; // the library's own file, under this name or another: nothing to copy
    // A consistent copy of the database; the dialog asked before an existing file was
    // chosen, and the copy replaces it. A copy that fails is told.
    QString message;
    // Without an export function the failure message is shown too, so the user isn't left thinking
    // that a copy was made.
    if (library.export_database && library.export_database(target, &message))
        return;
    // The reason given by the library, if there is one, follows on a line of its own.
    showMessage(tr("The library database could not be exported to %1.").arg(target)
                    + (message.isEmpty() ? QString() : QStringLiteral("\n") + message),
                true);
}

// Success is silent. A failed check, or a library without a check function, shows the library's
// own message, or the general one when it gave none.
void settings_browser::CheckDatabase()
{
    const library_tools& library = libraryTools();
    QString message;
    if (library.check_database && library.check_database(&message))
        return;
    showMessage(message.isEmpty() ? tr("The library database could not be checked.") : message, true);
}

// Asks first, and calls the library only after a clear Yes. As with the check, success shows
// nothing.
void settings_browser::CleanDatabase()
{
    QMessageBox box(this);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Makes the Escape key, and closing the box, count as No.
    box.setEscapeButton(QMessageBox::No);
    box.setStyleSheet(QStringLiteral("QDialog {background:#1F1F1D;color:white;}")
                      + settings_styles::dialogButton());
    box.setText(tr("This action will clean all tracks and their settings."));
    box.setInformativeText(tr("Do you want to continue?"));
    if (box.exec() != QMessageBox::Yes)
        return;
    const library_tools& library = libraryTools();
    QString message;
    if (library.clean_database && library.clean_database(&message))
        return;
    showMessage(message.isEmpty() ? tr("The library could not be cleaned.") : message, true);
}

// Must run just once, as the constructor does it: a second call would connect the button and the
// slider twice and create another model. It uses the highlight colour and intensity, so the values
// have to be loaded before.
void settings_browser::setupSampleTable()
{
    connect(m_btnColorPick, &QPushButton::clicked, this, &settings_browser::ColorPickButtonClicked);
    connect(m_intensity, &QSlider::valueChanged, this, &settings_browser::ColorIntensityChanged);
    // The cells stay empty: the three rows are there to show the row colours, and only the header
    // has text. The page owns the model.
    m_sampleModel = new QStandardItemModel(3, 3, this);
    m_sampleModel->setHorizontalHeaderLabels({tr("Title"), tr("Album"), tr("BPM")});
    m_sampleTable->setModel(m_sampleModel);
    m_sampleTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sampleTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_sampleTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sampleTable->setShowGrid(false);
    m_sampleTable->setSortingEnabled(false);
    m_sampleTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sampleTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sampleTable->verticalHeader()->hide();
    // The row height follows the font: a font 16 pixels high gives rows of 20.
    m_sampleTable->verticalHeader()->setDefaultSectionSize(m_sampleTable->verticalHeader()->fontMetrics().height() + 4);
    // Without this the AlternateBase colour set below, which carries the intensity, would not be
    // drawn.
    m_sampleTable->setAlternatingRowColors(true);
    const QColor colour = highlight();
    QPalette pal = m_sampleTable->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        pal.setBrush(QPalette::All, role, colour);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::BrightText, QPalette::HighlightedText})
        pal.setBrush(QPalette::All, role, Qt::white);
    for (QPalette::ColorRole role : {QPalette::Midlight, QPalette::Dark, QPalette::Mid})
        pal.setBrush(QPalette::All, role, Qt::transparent);
    pal.setBrush(QPalette::All, QPalette::AlternateBase, intensified(colour, m_values.color_intensity));
    m_sampleTable->setPalette(pal);
    // The header is a widget of its own and gets the same palette explicitly.
    m_sampleTable->horizontalHeader()->setPalette(pal);
}

// Puts the highlight colour into the style sheets of the table and its header. Needed after each
// change of m_values.highlight_color, since the sheets hold the colour as plain text.
void settings_browser::refreshSampleTable()
{
    // The highlight colour as stored (the page reads only a valid colour name).
    const QString& colour = m_values.highlight_color;
    m_sampleTable->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView{background: ") + colour + QStringLiteral(";}QHeaderView::section {background-color:")
        + colour
        + QStringLiteral(";background-image:url(:/ChangebleSkin/header_bgnd.png);padding-right:4px;padding-left:4px;"
                         "border-bottom:0px solid transparent;border-top:0px solid transparent;border-left:0px solid "
                         "transparent;border-right: 0px solid #515E67;  margin-top:5px;margin-left:5px;"
                         "margin-right:5px;margin-bottom:0px;color:white;}"));
    m_sampleTable->setStyleSheet(QStringLiteral("QTableView {background:") + colour + QStringLiteral(";}"));
    // Comes last to work out the alternate row colour again, as it depends on the highlight colour
    // as well as on the intensity.
    ColorIntensityChanged(int(m_values.color_intensity * 100.0f));
}

void settings_browser::ColorPickButtonClicked()
{
    QColorDialog dialog(highlight(), nullptr);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // name() gives the "#rrggbb" form, which open_settings accepts when it reads the entry back.
    // Until a storing close the choice lives only in m_values, the delegate and the preview.
    m_values.highlight_color = dialog.selectedColor().name();
    m_previewDelegate->setColor(m_values.highlight_color);
    QPixmap icon(128, 128);
    icon.fill(dialog.selectedColor());
    m_btnColorPick->setIcon(icon);
    refreshSampleTable();
}

// Takes the intensity in hundredths, so 15 becomes 0.15. It serves as the slider's slot and is
// also called directly by the loading, reset and refresh code, which may pass numbers outside the
// slider's 0 to 100.
void settings_browser::ColorIntensityChanged(int value)
{
    m_values.color_intensity = float(value) / 100.0f;
    QPalette pal = m_sampleTable->palette();
    pal.setBrush(QPalette::All, QPalette::AlternateBase, intensified(highlight(), m_values.color_intensity));
    m_sampleTable->setPalette(pal);
    // Draws at once instead of waiting for the event loop, so the preview keeps up while the
    // slider is dragged.
    m_sampleTable->repaint();
}

} // namespace dj
