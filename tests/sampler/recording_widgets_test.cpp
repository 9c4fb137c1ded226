// The after-recording dialog and the record settings page, offscreen: the dialog answers
// on a button's press and keeps the recording when closed otherwise; the page repairs what it loads,
// checks the recording file, stores on Ok and forgets on Cancel.

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/ui/recording/Encoding_options.h"
#include "settings/settings_record_ui.h"
#include "testkit/testkit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using dj::audio::Encoding_options;
using dj::audio::settings_record_ui;

// Each button answers as soon as it goes down, Return the focused one ("Save" at first);
// Escape and closing the window keep the files (1).
TEST(AfterRecordingDialog, ButtonsAnswerOnPressEscapeAndCloseKeep)
{
    struct Row { const char* what; std::function<void(Encoding_options&)> act; int answer; };
    const Row rows[] = {
        {"save", [](Encoding_options& d) { QTest::mousePress(d.saveButton(), Qt::LeftButton); }, 1},
        {"compressed", [](Encoding_options& d) { QTest::mousePress(d.saveCompressedButton(), Qt::LeftButton); }, 2},
        {"share", [](Encoding_options& d) { QTest::mousePress(d.saveShareButton(), Qt::LeftButton); }, 3},
        {"cancel", [](Encoding_options& d) { QTest::mousePress(d.cancelButton(), Qt::LeftButton); }, 0},
        {"cancel clicked", [](Encoding_options& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); }, 0},
        {"return on the first button", [](Encoding_options& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
        {"escape", [](Encoding_options& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 1},
        {"title bar", [](Encoding_options& d) { d.close(); }, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Encoding_options d;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        r.act(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.ended());
        EXPECT_EQ(d.getResponse(), r.answer);
    }
}

namespace {

// A fresh store over a temporary home, released again at the end.
class RecordPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<kt::TempHome>();
        if (dj::settings_manager::exists())
            dj::settings_manager::instance()->release();
        dj::global_settings.resetToDefaults();
        settings_record_ui::setWarner([this](QWidget*, const QString& text) { warnings << text; });
    }
    void TearDown() override
    {
        settings_record_ui::setWarner(nullptr);
        if (dj::settings_manager::exists())
            dj::settings_manager::instance()->release();
        dj::global_settings.resetToDefaults();
    }
    static QString stored(const char* key)
    {
        return dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO, key);
    }
    static void store(const char* key, const QString& value)
    {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, key, value);
    }
    QString tool(const QString& name)
    {
        const QString path = home->path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    std::unique_ptr<kt::TempHome> home;
    QStringList warnings;
};

} // namespace

// The dialog is 280 x 230 when the language suffix is "el" in any case, 220 x 230 otherwise.
using AfterRecordingDialogSize = RecordPage;
TEST_F(AfterRecordingDialogSize, FollowsTheLanguageSuffix)
{
    for (auto [suffix, width] : {std::pair{"EL", 280}, {"el", 280}, {"", 220}, {"de", 220}}) {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_GENERAL, "lang-file-sufix", suffix);
        Encoding_options d;
        EXPECT_EQ(d.minimumSize(), QSize(width, 230)) << suffix;
        EXPECT_EQ(d.maximumSize(), QSize(width, 230)) << suffix;
    }
}

// What the page loads: a key that does not parse or is missing takes the factory value,
// which is written back; a value that parses is taken as it stands, and the start's save
// stores what the lists show of it (a list that offers no such item keeps its item, a
// quality outside 1 to 10 selects none and stores 0, a format other than 0 or 1 stores 1).
TEST_F(RecordPage, LoadTakesWhatParsesAndRepairsTheRest)
{
    struct Row { const char* key; QString stored; QString after; };
    const Row rows[] = {
        {"record-format", "7", "1"},
        {"record-format", "x", "0"},
        {"record-format", "1", "1"},
        {"record-bitrate", "129", "24"},
        {"record-bitrate", "192", "192"},
        {"record-file-size", "lots", "4194303"},
        {"record-file-size", "1048576.5", "4194303"},
        {"record-file-size", "1e300", "4194303"},
        {"record-filename", "/etc/x", "rec"},
        {"record-filename", "", "rec"},
        {"record-filename", "live", "live"},
        {"record-direct-mode", "yes", "0"},
        {"record-direct-mode", "2", "1"},
        {"record-buffer-size", "7", "200"},
        {"record-buffer-size", "50", "50"},
        {"encoding-quality", "42", "0"},
        {"encoding-quality", "-2147483648", "0"},
        {"encoding-quality", "x", "5"},
        {"encoding-quality", "9", "9"},
        {"record-encoder", "", "/usr/bin/lame"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.stored.toStdString());
        store(r.key, r.stored);
        settings_record_ui page;
        EXPECT_EQ(stored(r.key), r.after);
    }
    store("record-bitrate", "320");
    store("encoding-quality", "3");
    store("record-file-size", "2097152");
    settings_record_ui page;
    const dj::cfg_record published = dj::global_settings.recordSettings();
    EXPECT_EQ(published.bitrate, 320);
    EXPECT_EQ(published.quality, 3);
    EXPECT_DOUBLE_EQ(published.file_size, 2097152);
    EXPECT_EQ(page.bitrateList()->currentText(), QString("320 Kbs"));
    EXPECT_EQ(page.qualityList()->currentText(), QString("3"));
    EXPECT_EQ(page.splitList()->currentText(), QString("2 GB"));
}

// The encoder field stores "record-encoder" at every change of its text: an existing file
// by its path, anything else as the factory encoder; the field keeps what was typed.
TEST_F(RecordPage, EncoderFieldStoresAtOnce)
{
    settings_record_ui page;
    const QString encoder = tool("myencoder");
    page.encoderField()->setText(encoder);
    EXPECT_EQ(stored("record-encoder"), encoder);
    page.encoderField()->setText(home->path() + "/missing");
    EXPECT_EQ(stored("record-encoder"), QString("/usr/bin/lame"));
    EXPECT_EQ(page.encoderField()->text(), home->path() + "/missing");
    // A stored encoder that is not there is the factory one once the page is filled.
    store("record-encoder", home->path() + "/gone");
    page.open_settings();
    EXPECT_EQ(page.current().encoder, QString("/usr/bin/lame"));
}

// The recording-file check: a path from an existing root, no reserved characters in its
// folders, a plain name (".wav" allowed); a folder that is missing passes (the recorder
// reports it when it starts a file).
TEST_F(RecordPage, RecordPathCheck)
{
    const QString d = home->path();
    QDir(d).mkpath("with space");
    struct Row { QString text; bool ok; };
    const Row rows[] = {
        {"", true},
        {d + "/rec", true},
        {d + "/with space/rec.wav", true},
        {d + "/rec.mp3", false},
        {d + "/", true},
        {d + "/missing/rec", true},
        {d + "/a?b/rec", false},
        {d + "/rec.WAV", false},
        {d + "/a.b.wav", true},
        {d + "/a*b", false},
        {d + "/r:ec", false},
        {d + "/re..c", false},
        {d + "/a|b", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(settings_record_ui::isValidRecordPath(r.text), r.ok) << r.text.toStdString();
}

// Ok stores every value together and announces "record" once; a refused field warns, is
// reset and stores nothing; Cancel forgets the edits but for what the encoder field stored
// at once.
TEST_F(RecordPage, OkStoresAndCancelForgets)
{
    settings_record_ui page;
    page.open_settings();
    std::vector<dj::SettingsCategory_enum> changed;
    QObject::connect(&dj::global_settings, &dj::app_settings::settings_changed,
                     [&](dj::SettingsCategory_enum c) { changed.push_back(c); });
    const QString before = page.fileField()->text();

    // Refused: warned, reset, nothing stored.
    page.fileField()->setText(home->path() + "/rec.mp3");
    EXPECT_FALSE(page.apply_settings());
    EXPECT_EQ(warnings, QStringList{"Not a valid path or file."});
    EXPECT_EQ(page.fileField()->text(), before);

    // Cancel: the edits are gone; the encoder its field stored stays stored.
    const QString encoder = tool("myencoder");
    page.fileField()->setText(home->path() + "/take");
    page.encoderField()->setText(encoder);
    page.mp3Button()->setChecked(true);
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(page.fileField()->text(), before);
    EXPECT_EQ(stored("record-format"), QString("0"));
    EXPECT_EQ(stored("record-encoder"), encoder);
    EXPECT_EQ(dj::global_settings.recordSettings().encoder, QString("/usr/bin/lame"));
    EXPECT_TRUE(changed.empty());

    // Ok: every value at once.
    page.open_settings();
    page.fileField()->setText(home->path() + "/take");
    page.mp3Button()->setChecked(true);
    page.encoderField()->setText(encoder);
    page.bitrateList()->setCurrentIndex(page.bitrateList()->findText("256 Kbs"));
    page.qualityList()->setCurrentIndex(7);
    page.directButton()->setChecked(true);
    page.sizeList()->setCurrentIndex(page.sizeList()->findData(500));
    ASSERT_TRUE(page.apply_settings());
    page.close_settings();
    EXPECT_EQ(changed, std::vector<dj::SettingsCategory_enum>{dj::SETTINGS_RECORD});
    EXPECT_EQ(stored("record-directory"), home->path());
    EXPECT_EQ(stored("record-filename"), QString("take"));
    EXPECT_EQ(stored("record-format"), QString("1"));
    EXPECT_EQ(stored("record-encoder"), encoder);
    EXPECT_EQ(stored("record-bitrate"), QString("256"));
    EXPECT_EQ(stored("encoding-quality"), QString("8"));
    EXPECT_EQ(stored("record-direct-mode"), QString("1"));
    EXPECT_EQ(stored("record-buffer-size"), QString("500"));
    const dj::cfg_record r = dj::global_settings.recordSettings();
    EXPECT_EQ(r.directory, home->path());
    EXPECT_EQ(r.encoder, encoder);
    EXPECT_EQ(r.bitrate, 256);
    EXPECT_TRUE(r.direct_mode);
    EXPECT_EQ(r.buffer_size, 500);
}
