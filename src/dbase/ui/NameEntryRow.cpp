#include "dbase/ui/NameEntryRow.h"

#include "app/dialog_styles.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace dj {
namespace view {

NameEntryRow addNameEntryRow(QDialog* dialog, QValidator* validator, int width, const QString& okText,
                             const QString& cancelText)
{
    NameEntryRow r;
    r.edit = new QLineEdit(dialog);
    r.ok = new QPushButton(okText, dialog);
    r.cancel = new QPushButton(cancelText, dialog);
    r.ok->setStyleSheet(dialogButtonStyle());
    r.cancel->setStyleSheet(dialogButtonStyle());
    r.edit->setStyleSheet(dialogLineEditStyle());
    r.edit->setValidator(validator);
    r.edit->setFixedWidth(width);

    auto* row = new QHBoxLayout(dialog);
    row->addWidget(r.edit);
    row->addWidget(r.cancel);
    row->addWidget(r.ok);
    r.ok->setDefault(true);

    QObject::connect(r.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(r.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return r;
}

} // namespace view
} // namespace dj
