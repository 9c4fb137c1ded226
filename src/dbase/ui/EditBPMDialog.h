#pragma once
// A small dialog in which the user sets a track's tempo by hand: the BPM field, buttons
// that nudge it down and up by 0.04, halve and double it, and "OK" and "Cancel". "OK"
// stores the field in the track record's Bpm column; the caller saves the record.

#include "app/Track.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

class Ui_EditBPMDialog {
public:
    QPushButton* decresebpm = nullptr;
    QLineEdit* m_bpm = nullptr;
    QPushButton* incresebpm = nullptr;
    QPushButton* halfbpm = nullptr;
    QPushButton* doublebpm = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* EditBPMDialog);
    void retranslateUi(QDialog* EditBPMDialog);
};

namespace dj {
namespace dbase {

class EditBPMDialog : public QDialog {
    Q_OBJECT
public:
    EditBPMDialog(TrackPtr track, QWidget* parent = nullptr);
    ~EditBPMDialog() override;
    Ui_EditBPMDialog* form() const { return ui; }

public slots:
    void accept() override;
    void DecreaseBPM();
    void IncreaseBPM();
    void HalfBPM();
    void DoubleBPM();

private:
    void setValue(float value);
    float value() const;

    Ui_EditBPMDialog* ui = nullptr;
    TrackPtr m_track;
};

} // namespace dbase
} // namespace dj
