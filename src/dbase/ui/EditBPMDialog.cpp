/*
 * Builds the tempo dialog's widgets in code and turns button presses into arithmetic on the text
 * of one field. The field's text is the only state: each press reads it as a number, changes it
 * and writes it back rounded. Closing with OK hands that text, not a number, to the track and
 * tells the database when the column was set.
 */
#include "dbase/ui/EditBPMDialog.h"

#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/ui/bpm_text.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

void Ui_EditBPMDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("EditBPMDialog"));
    dialog->resize(320, 94);
    auto button = [dialog](const char* name, int x) {
        auto* b = new QPushButton(dialog);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 10, 30, 30);
        return b;
    };
    decresebpm = button("decresebpm", 30);
    m_bpm = new QLineEdit(dialog);
    m_bpm->setObjectName(QStringLiteral("m_bpm"));
    m_bpm->setGeometry(60, 10, 111, 30);
    incresebpm = button("incresebpm", 172);
    halfbpm = button("halfbpm", 220);
    doublebpm = button("doublebpm", 260);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(70, 50, 181, 32);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    retranslateUi(dialog);
    // These connections are looked up by name at run time against the dialog's own slots, so a
    // renamed slot still compiles but leaves its button dead.
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));
    QObject::connect(decresebpm, SIGNAL(clicked()), dialog, SLOT(DecreaseBPM()));
    QObject::connect(incresebpm, SIGNAL(clicked()), dialog, SLOT(IncreaseBPM()));
    QObject::connect(doublebpm, SIGNAL(clicked()), dialog, SLOT(DoubleBPM()));
    QObject::connect(halfbpm, SIGNAL(clicked()), dialog, SLOT(HalfBPM()));
}

void Ui_EditBPMDialog::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("EditBPMDialog", text); };
    dialog->setWindowTitle(tr("Edit BPM"));
    decresebpm->setText(tr("<"));
    decresebpm->setToolTip(tr("Decrease"));
    incresebpm->setText(tr(">"));
    incresebpm->setToolTip(tr("Increase"));
    halfbpm->setText(tr("/ 2"));
    doublebpm->setText(tr("x 2"));
}

namespace dj {
namespace dbase {

EditBPMDialog::EditBPMDialog(TrackPtr track, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_EditBPMDialog)
    , m_track(std::move(track))
{
    ui->setupUi(this);
    ui->m_bpm->setText(columnOf(m_track, Bpm));
    setWindowModality(Qt::WindowModal);
}

EditBPMDialog::~EditBPMDialog()
{
    delete ui;
}

float EditBPMDialog::value() const
{
    bool ok = false;
    const float v = ui->m_bpm->text().toFloat(&ok);
    // Text that is no number counts as 0, so "abc" becomes 0.04 after Increase.
    return ok ? v : 0.0f;
}

void EditBPMDialog::setValue(float value)
{
    QString text;
    // Two decimals are kept, so halving an odd number of hundredths and doubling it again does not
    // give the first value back.
    text.setNum(value, 'f', 2);
    ui->m_bpm->setText(text);
}

void EditBPMDialog::DecreaseBPM()
{
    // The tempo stops at zero: 0.02 less 0.04 is shown as 0.00.
    const float v = value() - 0.04f;
    setValue(v < 0.0f ? 0.0f : v);
}

void EditBPMDialog::IncreaseBPM()
{
    setValue(value() + 0.04f);
}

void EditBPMDialog::HalfBPM()
{
    setValue(value() * 0.5f);
}

void EditBPMDialog::DoubleBPM()
{
    const float v = value();
    setValue(v + v);
}

void EditBPMDialog::accept()
{
    // The text is stored as it stands, unless it reads as a number that is not finite.
    if (m_track && isStorableBpm(ui->m_bpm->text())) {
        if (setColumnOf(m_track, Bpm, ui->m_bpm->text()))
            VPlaylistDatabase::getInstance()->trackTextChanged(m_track);
    }
    // The dialog closes as accepted also when the text was not stored.
    QDialog::accept();
}

} // namespace dbase
} // namespace dj
