// The after-recording answer in the whole program: a recording ends, its dialog opens, and
// while it is open the DJ starts the next recording from a controller. The dialog's answer
// (Cancel, "Save Compressed") acts on the recording it was asked about, never on the one
// made since; an answer for a recording that is gone does nothing. "Save" and Escape leave
// the recording as recorded. The Ogg file of a conversion is announced once, with the
// recorder's recording flag, so that the REC state notices keep telling what it does.

#include "program_rig.h"

#include "app/bus/AudioProperty.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "audio/BassControl.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/ui/recording/Encoding_options.h"
#include "dbase/VPlaylistDatabase.h"
#include "midi/MidiController.h"
#include "view/button_view.h"
#include "view/skin_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using dj::audio::Encoding_options;

struct Road {
    kt::TempHome home;
    std::unique_ptr<rig::Program> program = std::make_unique<rig::Program>();
    QTimer watch;
    std::function<void(Encoding_options*)> nextAnswer;
    bool answering = false;

    Road()
    {
        // Answers the open dialog with the step given.
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Encoding_options*>(QApplication::activeModalWidget());
            if (!dialog || answering || !nextAnswer)
                return;
            answering = true;
            const auto answer = std::move(nextAnswer);
            nextAnswer = nullptr;
            answer(dialog);
            answering = false;
        });
        watch.start();
    }

    // The first file of every recording started, in order.
    QStringList started() const { return m_started; }
    int finished() const
    {
        int n = 0;
        for (const auto& r : program->reports)
            n += r.first == dj::AUDIO_recording_finished ? 1 : 0;
        return n;
    }
    bool recording() const
    {
        bool on = false;
        rig::onEngine([&] { on = dj::audio::BassControl::recorder()->isRecording(); });
        return on;
    }
    // REC on the skin.
    void rec()
    {
        const auto buttons = program->buttons(dj::UI_record, 0);
        ASSERT_FALSE(buttons.isEmpty());
        program->click(buttons.first());
    }
    // REC on a controller.
    void controllerRec()
    {
        dj::control_value v;
        v.pressed = true;
        emit dj::midi::MidiController::getInstance()->send_midi_action(dj::UI_record, 0, v);
    }
    // Records while the Master plays a second of music.
    void play() { program->renderMaster(44100); }
    // The file the recorder writes now; empty while it does not record.
    QString writing() const
    {
        QString file;
        rig::onEngine([&] {
            auto* r = dj::audio::BassControl::recorder();
            file = r->isRecording() ? r->currentFile() : QString();
        });
        return file;
    }
    // Waits for a recording to have started and keeps its first file.
    bool newRecording()
    {
        const bool ok = rig::waitFor([&] {
            const QString now = writing();
            return !now.isEmpty() && !m_started.contains(now);
        }, 10000);
        if (ok)
            m_started << writing();
        return ok;
    }
    // Starts a recording from the controller and waits for its start.
    bool startFromController()
    {
        controllerRec();
        return newRecording();
    }
    // The recorder's state as the latest REC state notice told the window (-1: none yet).
    int recordState() const
    {
        for (qsizetype r = program->reports.size() - 1; r >= 0; --r)
            if (program->reports[r].first == dj::AUDIO_recording_file)
                return program->payloads[r].value<dj::AudioRecord>().recording;
        return -1;
    }
    QStringList m_started;
};

// Whether the library holds a record of the file.
bool held(const QString& path)
{
    auto* db = dj::dbase::VPlaylistDatabase::getInstance();
    return db->m_allTracksContains(path) && db->m_allTracksValue(path);
}

// The after-recording dialog is open.
bool dialogOpen()
{
    return qobject_cast<Encoding_options*>(QApplication::activeModalWidget()) != nullptr;
}

QStringList oggFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ogg")}, QDir::Files);
}

TEST(RecordingAnswers, EachAnswerActsOnTheRecordingItsDialogAskedAbout)
{
    Road road;
    ASSERT_TRUE(road.program->started());

    // Recording A from the skin. Its dialog opens when it ends; meanwhile B starts from the
    // controller, and A is cancelled: A goes, B goes on.
    road.rec();
    ASSERT_TRUE(road.newRecording());
    road.play();
    const QString a = road.started().at(0);
    bool answeredA = false;
    road.nextAnswer = [&](Encoding_options* dialog) {
        EXPECT_TRUE(road.startFromController());
        road.play();
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        answeredA = true;
    };
    road.rec();
    ASSERT_TRUE(rig::waitFor([&] { return answeredA && !dialogOpen(); }, 20000));
    ASSERT_EQ(road.started().size(), 2);
    const QString b = road.started().at(1);
    EXPECT_TRUE(rig::waitFor([&] { return !QFile::exists(a); }, 5000)) << "A, the recording asked about, is deleted";
    EXPECT_TRUE(QFile::exists(b)) << "B is kept";
    EXPECT_TRUE(road.recording()) << "and goes on";
    const QString folder = QFileInfo(b).absolutePath();

    // B ends; while its dialog is open C starts; "Save Compressed" converts B, not C.
    road.play();
    bool answeredB = false;
    road.nextAnswer = [&](Encoding_options* dialog) {
        EXPECT_TRUE(road.startFromController());
        road.play();
        QTest::mouseClick(dialog->saveCompressedButton(), Qt::LeftButton);
        answeredB = true;
    };
    road.controllerRec();
    ASSERT_TRUE(rig::waitFor([&] { return answeredB && !dialogOpen(); }, 20000));
    ASSERT_EQ(road.started().size(), 3);
    const QString c = road.started().at(2);
    const QString bOgg = QFileInfo(b).path() + QLatin1Char('/') + QFileInfo(b).completeBaseName() + QStringLiteral(".ogg");
    ASSERT_TRUE(rig::waitFor([&] { return QFile::exists(bOgg) && !QFile::exists(b); }, 30000))
        << "B became one Ogg file; " << oggFiles(folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(oggFiles(folder), QStringList{QFileInfo(bOgg).fileName()}) << "C was not converted";
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_TRUE(road.recording());
    rig::onEngine([] {});
    EXPECT_FALSE(held(bOgg)) << "B's Ogg file is announced as done while C records";

    // C ends; while its dialog is open D starts; "Save" keeps C as recorded and sends
    // nothing. B's Ogg file, announced once while C recorded, is not announced again at
    // C's end (it is listed at the next look at its folder).
    road.play();
    bool answeredC = false;
    road.nextAnswer = [&](Encoding_options* dialog) {
        EXPECT_TRUE(road.startFromController());
        road.play();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        answeredC = true;
    };
    road.controllerRec();
    ASSERT_TRUE(rig::waitFor([&] { return answeredC && !dialogOpen(); }, 20000));
    ASSERT_EQ(road.started().size(), 4);
    const QString d = road.started().at(3);
    rig::onEngine([] {});
    rig::waitFor([] { return false; }, 200);
    EXPECT_FALSE(held(bOgg));
    EXPECT_TRUE(road.recording());
    EXPECT_FALSE(held(c)) << "Save announces nothing";
    EXPECT_EQ(road.recordState(), 1) << "the REC state says that D records";

    // D ends and its dialog is closed by Escape, which keeps it as Save does.
    road.play();
    bool answeredD = false;
    road.nextAnswer = [&](Encoding_options* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        answeredD = true;
    };
    road.controllerRec();
    ASSERT_TRUE(rig::waitFor([&] { return answeredD && !dialogOpen(); }, 20000));
    EXPECT_FALSE(road.recording());
    rig::onEngine([] {});
    rig::waitFor([] { return false; }, 200);
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_TRUE(QFile::exists(d));
    for (const QString& gone : {a, b, c, d})
        EXPECT_FALSE(held(gone)) << gone.toStdString();
    EXPECT_EQ(road.recordState(), 0);
    // Every REC state notice told the recorder's state: none said "not recording", with a
    // file done, while a recording ran.
    bool on = false;
    for (int r = 0; r < road.program->reports.size(); ++r) {
        if (road.program->reports[r].first != dj::AUDIO_recording_file)
            continue;
        const auto notice = road.program->payloads[r].value<dj::AudioRecord>();
        if (notice.recording == 1)
            on = true;
        else if (notice.path.isEmpty())
            on = false;
        else
            EXPECT_FALSE(on) << notice.path.toStdString() << " announced while a recording ran";
    }

    // A late answer for A, which is gone, and one for B, already converted: nothing happens.
    for (const QString& gone : {a, b}) {
        dj::control_value answer;
        answer.extra = 0;
        answer.text = dj::audio::BassRecordStream::answerText({gone});
        emit road.program->window()->send_ui_action(dj::UI_encode_start, 0, answer);
    }
    rig::onEngine([] {});
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_TRUE(QFile::exists(bOgg));
    EXPECT_EQ(road.finished(), 4);
}

// A recording started in the same second as one deleted before it would be named like it;
// it gets a name of its own, so that a late answer for the deleted one leaves it alone.
TEST(RecordingAnswers, ARecordingNeverTakesTheNameOfOneDeletedBefore)
{
    Road road;
    ASSERT_TRUE(road.program->started());
    // The file names carry the second of their start: the case needs both starts in one
    // second, which a round begun early in a second gives on any machine but the slowest;
    // a round that straddles a second is made again.
    const auto second = [](const QString& file) { return QFileInfo(file).fileName().section(QLatin1Char('_'), 0, 1); };
    bool sameSecond = false;
    for (int round = 0; round < 10 && !sameSecond; ++round) {
        ASSERT_FALSE(road.recording());
        ASSERT_TRUE(rig::waitFor([] { return QTime::currentTime().msec() < 150; }, 2000));
        road.rec();
        ASSERT_TRUE(rig::waitFor([&] { return !road.writing().isEmpty(); }, 10000));
        const QString first = road.writing();
        road.program->renderMaster(8192);
        // Ended from the skin and cancelled: the first recording is deleted.
        bool cancelled = false;
        road.nextAnswer = [&](Encoding_options* dialog) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            cancelled = true;
        };
        road.rec();
        ASSERT_TRUE(rig::waitFor([&] { return cancelled && !dialogOpen() && !QFile::exists(first); }, 20000));
        road.rec();
        ASSERT_TRUE(rig::waitFor([&] { return !road.writing().isEmpty(); }, 10000));
        const QString next = road.writing();
        sameSecond = second(next) == second(first);
        EXPECT_NE(next.toStdString(), first.toStdString()) << "a new recording takes no name of an earlier one";
        road.program->renderMaster(8192);
        // Saved as recorded; then a late answer for the deleted one comes.
        bool saved = false;
        road.nextAnswer = [&](Encoding_options* dialog) {
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            saved = true;
        };
        road.rec();
        ASSERT_TRUE(rig::waitFor([&] { return saved && !dialogOpen(); }, 20000));
        dj::control_value answer;
        answer.extra = 0;
        answer.text = dj::audio::BassRecordStream::answerText({first});
        emit road.program->window()->send_ui_action(dj::UI_encode_start, 0, answer);
        rig::onEngine([] {});
        EXPECT_TRUE(QFile::exists(next)) << "the answer for the deleted recording leaves the saved one";
    }
    EXPECT_TRUE(sameSecond) << "no two recordings started within one second in ten rounds";
}

} // namespace
