/*
 * Collects a genre name and a colour in one row of controls and leaves them in the public `name`
 * and `colour` members. The colour is stored as soon as the picker is confirmed, whereas the name
 * is read from the field only when Ok runs accept(), which keeps the dialog open if refusedName()
 * turns it down.
 */
#include "settings/AddGenreDialog.h"

#include "settings/settings_styles.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPixmap>

namespace dj {

AddGenreDialog::AddGenreDialog(QWidget* parent) : QDialog(parent)
{
    nameField.setObjectName(QStringLiteral("genreName"));
    nameField.setFixedWidth(100);
    nameField.setAttribute(Qt::WA_MacShowFocusRect, false);
    colourButton.setObjectName(QStringLiteral("genreColour"));
    colourButton.setStyleSheet(QStringLiteral("QPushButton { background-color: red;}"));
    okButton.setObjectName(QStringLiteral("genreOk"));
    okButton.setText(tr("Ok"));
    okButton.setStyleSheet(settings_styles::dialogButton());
    // The controls are value members that setLayout() also makes children of the dialog. Members
    // are destroyed before the QDialog base deletes its children, and each leaves its parent as it
    // goes, so none is deleted twice.
    auto* row = new QHBoxLayout();
    row->addWidget(&nameField);
    row->addWidget(&colourButton);
    row->addWidget(&okButton);
    setLayout(row);
    connect(&colourButton, &QPushButton::clicked, this, &AddGenreDialog::SelectColor);
    connect(&okButton, &QPushButton::clicked, this, &AddGenreDialog::accept);
}

bool AddGenreDialog::refusedName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("0"))
        return true;
    // "128" is refused; "00" passes because its value is 0, and "2step" passes because toInt()
    // fails on it.
    bool isNumber = false;
    const int n = name.toInt(&isNumber, 10);
    return isNumber && n != 0;
}

void AddGenreDialog::SelectColor()
{
    QColorDialog dialog(Qt::red, nullptr);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return; // the colour shown stays the colour taken
    QPixmap picture(colourButton.width(), colourButton.height());
    picture.fill(dialog.selectedColor());
    colourButton.setIcon(picture);
    colour = dialog.selectedColor();
}

void AddGenreDialog::accept()
{
    // Trimmed first, so a name of nothing but spaces counts as empty.
    name = nameField.text().trimmed();
    if (refusedName(name)) {
        QMessageBox box(QMessageBox::NoIcon, tr("Add Genre"), tr("Enter a valid genre name first!"), QMessageBox::Ok,
                        this);
        box.setStyleSheet(QStringLiteral("QDialog {background:#1F1F1D;}"));
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->setStyleSheet(settings_styles::dialogButton());
        box.exec();
        return;
    }
    QDialog::accept();
}

} // namespace dj
