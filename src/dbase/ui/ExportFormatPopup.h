#pragma once
// The small name dialog shown before a playlist is created or saved, or before the
// play history is exported: checks the entry and, for playlists, asks before an
// existing playlist file is replaced. It writes no file: the caller reads the name
// and the format after exec() returned 1.

#include "app/helpers.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QMessageBox;
class QPushButton;

namespace dj {
namespace view {

class ExportFormatPopup : public QDialog {
    Q_OBJECT
public:
    ExportFormatPopup(QWidget* parent, QString kind);

    QString GetFileName() const { return m_fileName; }
    int GetFormat() const { return m_format; }
    QLineEdit* lineEdit() const { return m_lineEdit; }

    // Runs each message box the dialog shows and returns its button; exec() when unset.
    using BoxRunner = std::function<int(QMessageBox&)>;
    void setBoxRunner(BoxRunner runner) { m_runBox = std::move(runner); }

public slots:
    void currentIndexChanged(int) {}
    void accept() override;
    void reject() override;

private:
    int runBox(QMessageBox& box);

    int m_format = 0;
    QString m_fileName;
    QLineEdit* m_lineEdit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_kind;
    QFNameValidator m_validator;
    BoxRunner m_runBox;
};

} // namespace view
} // namespace dj
