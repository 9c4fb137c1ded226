#pragma once
// The settings page of the category "record": where and how the mix recorder writes
// (folder and name, split size, format, MP3 encoder and bit rate), the Ogg Vorbis quality,
// and the record mode and size of the decks' rolling record buffers. It loads its nine
// keys (category "audio") with the factory value for any key that is missing or does not
// parse, writing that value back; a value that parses is taken as it stands and the lists
// show what they offer of it. It publishes the value whole in the runtime settings and
// announces each later save with settings_changed("record"). The encoder field stores
// "record-encoder" at once on every change of its text, outside Ok and Cancel.

#include "app/bus/settings_records.h"
#include "app/settings_panel.h"

#include <QString>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dj::audio {

class settings_record_ui : public settings_panel {
    Q_OBJECT
public:
    explicit settings_record_ui(QWidget* parent = nullptr);

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    void default_settings() override;

    // Checks the recording-file field; true sets the applied flag. A refused field shows
    // "Not a valid path or file." and is reset.
    bool apply();
    // Whether a recording-file text (folder and name) passes the check.
    static bool isValidRecordPath(const QString& text);

    void SetDefaultSettings();
    void GetSettings();
    void updateExtension(int format);
    const cfg_record& current() const { return m_current; }
    const cfg_record& factory() const { return m_factory; }

    // Shows the warning of a refused field (tests set their own; null restores the box).
    using Warner = std::function<void(QWidget*, const QString&)>;
    static void setWarner(Warner warner);

    QLineEdit* fileField() const { return m_file; }
    QLineEdit* encoderField() const { return m_encoder; }
    QComboBox* qualityList() const { return m_quality; }
    QComboBox* splitList() const { return m_split; }
    QComboBox* bitrateList() const { return m_bitrate; }
    QComboBox* sizeList() const { return m_size; }
    QRadioButton* waveButton() const { return m_wave; }
    QRadioButton* mp3Button() const { return m_mp3; }
    QRadioButton* directButton() const { return m_direct; }

private:
    void fill();
    void save();
    void encoderTextChanged(const QString& text);
    void browseFolder();
    void browseEncoder();

    cfg_record m_current;
    cfg_record m_factory;
    bool m_notify = false;
    bool m_applied = false;
    QString m_encoderFolder;

    QLineEdit* m_file = nullptr;
    QComboBox* m_quality = nullptr;
    QComboBox* m_split = nullptr;
    QRadioButton* m_wave = nullptr;
    QRadioButton* m_mp3 = nullptr;
    QLineEdit* m_encoder = nullptr;
    QPushButton* m_encoderBrowse = nullptr;
    QComboBox* m_bitrate = nullptr;
    QRadioButton* m_full = nullptr;
    QRadioButton* m_direct = nullptr;
    QComboBox* m_size = nullptr;
};

} // namespace dj::audio
