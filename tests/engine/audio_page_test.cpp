// The audio settings page: the device list, applying a choice (with the device's rate
// report), Cancel, and a start without the chosen card.

#include "engine_support.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/device/ConsoleDetect.h"
#include "audio/AudioOutputs.h"
#include "online/googleAnalytics.h"
#include "settings/settings_audio.h"
#include "settings/settings_audio_form.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::AudioOutputs;
using dj::audio::settings_audio;

namespace {

kt::TempHome g_home; // the settings document of these tests

dj::settings_manager* store() { return dj::settings_manager::instance(); }

// Runs this thread's event loop for at least the given time, in slices of up to 5 ms. It doesn't
// return early when something arrives, so a test can also use it to show that nothing came.
void pumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
// Reads the settings store and not the page, so a test sees what was really written; SetUp leaves
// the keys it clears as empty strings.
QString stored(const QString& key) { return store()->get_property(dj::SETTINGS_AUDIO, key); }

// The store, the configured outputs, the global settings and the null device's rate are shared by
// the whole process, so each test starts from blank keys and puts the shared state back.
class AudioPage : public ::testing::Test {
protected:
    // The flag "default-output_set" is not among these keys; the one test that writes it empties
    // it itself.
    void SetUp() override
    {
        for (const char* key : {"default-output", "audio-elements-num", "outputs-samplerate"})
            store()->set_property(dj::SETTINGS_AUDIO, QString::fromLatin1(key), QString());
    }
    void TearDown() override
    {
        AudioOutputs::setConfigured({});
        AudioOutputs::setPreferredDevice(QString());
        // Two tests end at 48000. Both the program's rate and the device's go back to 44100, or a
        // later test that takes 44100 as the running rate would start from the wrong one.
        dj::global_settings.update([](dj::app_settings_values& v) { v.sound_params.sample_rate = 44100; });
        const int null = snd::nullOutputIndex();
        snd::setDeviceRate(null, 44100);
    }
};

TEST_F(AudioPage, WithoutASoundCardListsTheNullDeviceAndSaysSo)
{
    // Before the devices are read there is no current output device.
    AudioOutputs::clearDevices();
    EXPECT_FALSE(settings_audio::getCurrentOutputDevice());
    settings_audio page;
    page.open_settings();
    ASSERT_EQ(page.deviceList()->count(), 1);
    // Each list item carries the device object as its data, so the check goes by the device's id
    // and not by the text shown.
    const auto device = page.deviceList()->currentData().value<QSharedPointer<dj::audio::AudioDevice>>();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->id, QStringLiteral("null"));
    EXPECT_FALSE(page.deviceNote()->text().isEmpty());
    // Its default outputs: Master on the first pair, Headphones on the second.
    ASSERT_EQ(page.rows().size(), 2);
    EXPECT_EQ(page.elements()[1].type, dj::audio::Headphones);
    // Channels count from 0 and a pair takes two, so the second pair starts at 2.
    EXPECT_EQ(page.elements()[1].channel, 2);
}

TEST_F(AudioPage, OpeningAndApplyingWithoutChangeStoresNothing)
{
    settings_audio page;
    page.open_settings();
    int changed = 0;
    QObject::connect(&page, &settings_audio::settings_audio_changed, [&] { ++changed; });
    // A marker that is no number, set after the page was opened: if applying wrote the outputs at
    // all, a count would replace it.
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("audio-elements-num"), QStringLiteral("untouched"));
    page.apply_settings();
    // A rate change is stored only when a later event reports it, so the test waits before it
    // concludes that nothing happened.
    pumpEvents(100);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(stored(QStringLiteral("audio-elements-num")), QStringLiteral("untouched"));
}

TEST_F(AudioPage, ARateChangeIsStoredWhenTheDeviceReportsIt)
{
    // Declared before the page, so the page and its connection to the engine are destroyed first.
    EngineRig rig;
    settings_audio page;
    QObject::connect(&page, &settings_audio::settings_audio_changed, rig.engine,
                     &dj::audio::BassControl::applyOutputsSettings);
    int changed = 0;
    QObject::connect(&page, &settings_audio::settings_audio_changed, [&] { ++changed; });
    page.open_settings();
    // findData gives -1 for a rate that is not in the list; selecting that would clear the choice
    // instead of changing it.
    const int row = page.rateList()->findData(48000);
    ASSERT_GE(row, 0);
    page.rateList()->setCurrentIndex(row);
    page.apply_settings();
    // Only the device's rate was set so far.
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(stored(QStringLiteral("outputs-samplerate")).isEmpty());
    // Lets the device's report reach the page, which then stores the settings and emits the
    // signal.
    rig.pump(300);
    // One signal in all: the report of a rate the page itself asked for does not start a second
    // round.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(stored(QStringLiteral("outputs-samplerate")), QStringLiteral("48000"));
    // Name, id and a number, parted by semicolons; an id may hold colons, as "alsa:USBCARD:0" does
    // in a later test.
    EXPECT_EQ(stored(QStringLiteral("default-output")), QStringLiteral("Null output;null;0"));
    EXPECT_EQ(stored(QStringLiteral("audio-elements-num")), QStringLiteral("2"));
    EXPECT_EQ(dj::global_settings.snapshot().sound_params.sample_rate, 48000);
    // An empty call that puts a round trip to the engine between the signal and the reads below,
    // so that they see the new outputs.
    onEngine([] {});
    EXPECT_EQ(rig.engine->outputSampleRate(), 48000);
    EXPECT_EQ(rig.engine->outputMixers().size(), 2);
}

TEST_F(AudioPage, ARateChangedOutsideTheProgramIsTakenOver)
{
    settings_audio page;
    page.open_settings();
    int changed = 0;
    QObject::connect(&page, &settings_audio::settings_audio_changed, [&] { ++changed; });
    // The rate the program already runs at: selected, nothing applied.
    emit dj::audio::sample_changer().samplerateChanged(44100);
    pumpEvents(100);
    EXPECT_EQ(changed, 0);
    // Another rate set on the device itself: stored and applied once.
    ASSERT_TRUE(snd::setDeviceRate(snd::nullOutputIndex(), 48000));
    pumpEvents(300);
    // No engine is connected in this test, so the new rate in the store and in the global settings
    // does not depend on one.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(page.rateList()->currentData().toInt(), 48000);
    EXPECT_EQ(stored(QStringLiteral("outputs-samplerate")), QStringLiteral("48000"));
    EXPECT_EQ(dj::global_settings.snapshot().sound_params.sample_rate, 48000);
    // A rate the list does not offer changes nothing the page edits: nothing to apply.
    ASSERT_LT(page.rateList()->findData(12345), 0);
    emit dj::audio::sample_changer().samplerateChanged(12345);
    pumpEvents(100);
    EXPECT_EQ(changed, 1);
    // The page keeps the last rate it could select, 48000, and not the 12345 just reported.
    EXPECT_EQ(page.params().sample_rate, 48000);
    EXPECT_EQ(stored(QStringLiteral("outputs-samplerate")), QStringLiteral("48000"));
}

TEST_F(AudioPage, AStartWithoutTheStoredCardKeepsTheChoice)
{
    const QString choice = QStringLiteral("USB card;alsa:USBCARD:0;0");
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"), choice);
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("audio-elements-num"), QStringLiteral("1"));
    // One output on channel 4, while the null device's defaults are two outputs starting at
    // channel 0, so the result shows which set was read.
    store()->set_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("audioelement1"),
                                   {{QStringLiteral("type"), QStringLiteral("0")},
                                    {QStringLiteral("device-name"), QStringLiteral("USB card")},
                                    {QStringLiteral("device-id"), QStringLiteral("alsa:USBCARD:0")},
                                    {QStringLiteral("channel"), QStringLiteral("4")}},
                                   false, QString(), QString());
    std::vector<dj::audio::AudioElement> elements;
    AudioOutputs::readAudioElements(elements, false);
    // Plays on what is there, with that device's defaults...
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].device->id, QStringLiteral("null"));
    EXPECT_EQ(elements[0].channel, 0);
    // ...without forgetting the user's card or its outputs.
    EXPECT_EQ(stored(QStringLiteral("default-output")), choice);
    EXPECT_EQ(stored(QStringLiteral("audio-elements-num")), QStringLiteral("1"));
}

TEST_F(AudioPage, CancelAfterChoosingAnotherCardKeepsTheStoredOutputs)
{
    settings_audio page;
    page.open_settings();
    page.apply_settings();
    const std::vector<dj::audio::AudioElement> before = page.elements();
    // SetUp emptied this key and applying without a change stores nothing, so the count that must
    // survive is written by hand.
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("audio-elements-num"), QStringLiteral("2"));
    const QString card = stored(QStringLiteral("default-output"));

    // A second card with eight channels.
    auto other = QSharedPointer<dj::audio::AudioDevice>::create();
    other->name = other->displayName = QStringLiteral("Other card");
    other->id = QStringLiteral("alsa:OTHER:0");
    other->outputChannels = 8;
    page.deviceList()->addItem(other->name, QVariant::fromValue(other));
    // Adding the item does not select it; this selection stands for the user's choice and makes
    // the page load the new card's outputs.
    page.deviceList()->setCurrentIndex(page.deviceList()->count() - 1);
    ASSERT_EQ(page.elements().size(), 2u); // the new card's Master and Headphones
    // Nothing is written before Apply.
    EXPECT_EQ(stored(QStringLiteral("default-output")), card);
    EXPECT_EQ(stored(QStringLiteral("audio-elements-num")), QStringLiteral("2"));

    page.cancel_settings();
    EXPECT_EQ(page.elements(), before);
    EXPECT_EQ(stored(QStringLiteral("default-output")), card);
    EXPECT_EQ(stored(QStringLiteral("audio-elements-num")), QStringLiteral("2"));
    // Cancel must also move the list back to the first device, not only restore the outputs.
    const auto current = page.deviceList()->currentData().value<QSharedPointer<dj::audio::AudioDevice>>();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, QStringLiteral("null"));
}

TEST_F(AudioPage, AConnectedControllersCardBecomesTheDefaultOnce)
{
    // A controller whose card (USB 1a2b:00c1, card 1) is attached while a MIDI device answers
    // as one of the maker's controllers, and whose card name contains "Null".
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/proc/asound/card1")));
    QFile usbid(root.path() + QStringLiteral("/proc/asound/card1/usbid"));
    ASSERT_TRUE(usbid.open(QIODevice::WriteOnly));
    // The card's USB id as text, the same one that setConsoleCards is given below.
    usbid.write("1a2b:00c1\n");
    usbid.close();
    const QString reply = QStringLiteral("F07E7F06020020300201040300000000F7");
    dj::audio::ConsoleDetect::setSystemRoot(root.path());
    dj::audio::ConsoleDetect::setIdentityPatterns({QStringLiteral("F07E??06020020300201040300000000F7")});
    dj::audio::ConsoleDetect::setMidiSource([reply] { return QVector<dj::audio::MidiIdentity>{{QStringLiteral("Ctl"), reply}}; });
    // The name parts are separated by a semicolon: "Null" occurs in "Null output", while "Other"
    // fits no listed device.
    settings_audio::setConsoleCards(QStringLiteral("1a2b:00c1"), QStringLiteral("Other;Null"));

    // The first pass has the flag set and must keep the choice "x"; the second has it empty and
    // must replace "x" with the matching card. Building the page is enough, it is never opened.
    for (const QString& done : {QStringLiteral("YES"), QString()}) {
        store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output_set"), done);
        store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output"), QStringLiteral("x"));
        { settings_audio page; }
        // Already done once: left alone (apart from the reader, which keeps an unknown choice).
        EXPECT_EQ(stored(QStringLiteral("default-output")),
                  done.isEmpty() ? QStringLiteral("Null output;null;0") : QStringLiteral("x"))
            << done.toStdString();
        // Compared in lower case because the first pass stores the flag as "YES".
        EXPECT_EQ(stored(QStringLiteral("default-output_set")).toLower(), QStringLiteral("yes"));
    }
    // These overrides outlive the page and TearDown does not touch them, so they are taken back
    // here.
    settings_audio::setConsoleCards(QString(), QString());
    dj::audio::ConsoleDetect::setSystemRoot(QString());
    dj::audio::ConsoleDetect::setIdentityPatterns({});
    dj::audio::ConsoleDetect::setMidiSource(nullptr);
    store()->set_property(dj::SETTINGS_AUDIO, QStringLiteral("default-output_set"), QString());
}

TEST_F(AudioPage, DeviceNamesGoToTheAnalytics)
{
    const QString hit = QStringLiteral("notification:audio_device:Null output");
    QStringList hits;
    // The observer holds a reference to the local list, so it is removed before the test returns.
    dj::googleAnalytics::setHitObserver([&](const QString& h) { hits << h; });
    {
        settings_audio page; // one report per listed device while it is built
        EXPECT_EQ(hits, QStringList{hit});
        page.readAudioDevices();
        // Reading the devices again reports them again: one hit from building the page and one
        // from this call.
        EXPECT_EQ(hits.count(hit), 2);
    }
    dj::googleAnalytics::setHitObserver({});
    dj::googleAnalytics::release();
}

} // namespace
