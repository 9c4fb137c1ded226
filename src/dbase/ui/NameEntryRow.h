#pragma once
// The one row of the library's small name dialogs: the entry (taking only what its
// validator lets through), then Cancel and Ok, in the dialogs' own style. Ok is the
// default button and accepts the dialog, Cancel rejects it. GUI thread.

#include <QString>

class QDialog;
class QLineEdit;
class QPushButton;
class QValidator;

namespace dj {
namespace view {

struct NameEntryRow {
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// Lays the row out as the dialog's layout, the entry `width` pixels wide. The texts of the
// buttons come translated from the dialog.
NameEntryRow addNameEntryRow(QDialog* dialog, QValidator* validator, int width, const QString& okText,
                             const QString& cancelText);

} // namespace view
} // namespace dj
