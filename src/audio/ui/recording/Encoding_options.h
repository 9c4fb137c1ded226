#pragma once
// The after-recording dialog: what to do with a finished recording. Save (1) keeps the
// files as recorded, Save Compressed (2) and Save And Share (3) convert them into one Ogg
// Vorbis file, Cancel (0) deletes them. A button answers as soon as it goes down.
// Closing the dialog by Escape or its title bar keeps the recording (1), as Save does.
// The window sends the answers 0, 2 and 3 to the engine with the recording's files; Save
// sends nothing. A dialog that the end of the program closes gives no answer
// (kUnanswered): the recording stays as recorded.

#include "app/bus/control_value.h"

#include <QDialog>
#include <QVariant>


class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dj::audio {

class Encoding_options : public QDialog {
    Q_OBJECT
public:
    Encoding_options();

    // What showDialog returns when the dialog ended without being answered or closed (the
    // program's end ended its loop).
    static constexpr int kUnanswered = -1;
    // Builds the dialog (without a parent), runs it modally and returns the answer.
    static int showDialog();
    // The value of the "encode_start" action that carries `answer` for the recording whose end
    // was announced with `finished` (AUDIO_record_finished's payload, its files): the answer
    // in the variant, the recording in the text.
    static control_value answerValue(int answer, const QVariant& finished);
    int getResponse() const { return m_answer; }

    QPushButton* saveButton() const { return m_save; }
    QPushButton* saveCompressedButton() const { return m_saveCompressed; }
    QPushButton* saveShareButton() const { return m_saveShare; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Whether the dialog was answered or closed (a button, Escape, the title bar).
    bool ended() const { return m_ended; }
    void done(int result) override;

public slots:
    void saveBTn_pressed();
    void saveCompBtn_pressed();
    void saveShareBtn_pressed();
    void cancelBtn_pressed();

private:
    int m_answer = 1;
    bool m_ended = false;
    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveCompressed = nullptr;
    QPushButton* m_saveShare = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_icon = nullptr;
};

} // namespace dj::audio
