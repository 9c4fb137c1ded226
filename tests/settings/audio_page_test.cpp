// The audio page in the settings window, offscreen, on a JACK server with its dummy
// driver: its device label and note are readable on the page, the server's device chosen
// and Ok pressed reaches config.xml and comes back after a restart, and with
// KELVRA_AUDIO_DEVICE=null the page says that the variable overrides the choice (and Ok
// keeps the stored choice).

#include "settings_support.h"

#include "testkit/jack_device.h"
#include "testkit/jack_server.h"

#include "audio/AudioOutputs.h"
#include "settings/settings_audio.h"
#include "settings/settings_audio_form.h"
#include "settings/settings_window.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace dj;
using dj::audio::AudioDevice;
using dj::audio::AudioOutputs;
using dj::audio::settings_audio;

namespace {

kt::JackServer* g_jack = nullptr;
const bool g_jackStarted = [] {
    g_jack = new kt::JackServer();
    return g_jack->up();
}();

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast of a label's text on what is behind it, as the window draws them: the most
// common colour is the background, the colour farthest from it the text.
double textContrast(QWidget* window, QLabel* label)
{
    const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
    const QImage image = window->grab(area).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [c, n] : counts)
        if (n > most) {
            most = n;
            background = c;
        }
    double best = 1.0;
    const double lb = luminance(background);
    for (const auto& [c, n] : counts) {
        const double l = luminance(c);
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

int rowOf(settings_audio* page, const QString& id)
{
    for (int i = 0; i < page->deviceList()->count(); ++i) {
        const auto d = page->deviceList()->itemData(i).value<QSharedPointer<AudioDevice>>();
        if (d && d->id == id)
            return i;
    }
    return -1;
}

QString chosenId(settings_audio* page)
{
    const auto d = page->deviceList()->currentData().value<QSharedPointer<AudioDevice>>();
    return d ? d->id : QString();
}

QByteArray documentOnDisk()
{
    QFile f(settings_manager::documentPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The settings window over the store, as the program builds it, with the audio page (the
// store owns it).
struct Window {
    settings_audio* page = new settings_audio(nullptr);
    Window()
    {
        settings_manager::instance()->register_settings_panel(SETTINGS_AUDIO, page);
        settings_manager::instance()->show_settings_window(true);
    }
    ~Window()
    {
        settings_manager::instance()->hide_settings_window(false);
        settings_manager::instance()->unregister_settings_panel(SETTINGS_AUDIO); // deletes the page
    }
    QWidget* window() const { return page->window(); }
    void ok() const
    {
        auto* button = window()->findChild<QPushButton*>(QStringLiteral("settings_ok"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// The layer started again as the program starts it (the variable is read then).
void restartSoundLayer(bool forcedNull)
{
    snd::shutdown();
    if (forcedNull)
        qputenv("KELVRA_AUDIO_DEVICE", "null");
    else
        qunsetenv("KELVRA_AUDIO_DEVICE");
    AudioOutputs::clearDevices();
    AudioOutputs::setConfigured({});
    ASSERT_TRUE(snd::init());
}

TEST(AudioPage, TheChosenServerDeviceIsStoredKeptAfterARestartAndTheOverrideIsShown)
{
    if (!g_jackStarted)
        GTEST_SKIP() << "jackd is not available";
    st::Store fixture;
    restartSoundLayer(false);
    QString id;
    {
        Window w;
        snd::DeviceInfo info;
        const int index = kt::jackOutputDevice();
        const int row = index > 0 && snd::outputDeviceInfo(index, info)
                            ? rowOf(w.page, QString::fromStdString(info.id))
                            : -1;
        if (row < 0) {
            snd::shutdown();
            GTEST_SKIP() << "the page lists no JACK device";
        }
        w.window()->resize(1280, 800);
        w.window()->show();
        // The label and the note under it read well on the page.
        QLabel* label = w.page->form()->audioDeviceLabel;
        EXPECT_GE(textContrast(w.window(), label), 4.5);
        EXPECT_TRUE(w.page->deviceNote()->text().isEmpty()); // a real device is listed

        w.page->deviceList()->setCurrentIndex(row);
        id = chosenId(w.page);
        ASSERT_FALSE(id.isEmpty());
        w.ok();
        EXPECT_FALSE(w.window()->isVisible());
    }
    EXPECT_TRUE(documentOnDisk().contains(id.toUtf8())) << documentOnDisk().toStdString();
    EXPECT_EQ(fixture.get(SETTINGS_AUDIO, "default-output").section(';', 1, 1), id);

    // A restart: the store read from disk, the layer started again.
    settings_manager::instance()->release();
    restartSoundLayer(false);
    {
        Window w;
        EXPECT_EQ(chosenId(w.page), id);
    }

    // Forced to the null device: the page says so, and Ok keeps the stored choice.
    restartSoundLayer(true);
    {
        Window w;
        w.window()->resize(1280, 800);
        w.window()->show();
        QLabel* note = w.page->deviceNote();
        EXPECT_TRUE(note->text().contains(QStringLiteral("KELVRA_AUDIO_DEVICE"))) << note->text().toStdString();
        EXPECT_GE(textContrast(w.window(), note), 4.5);
        w.ok();
    }
    EXPECT_EQ(fixture.get(SETTINGS_AUDIO, "default-output").section(';', 1, 1), id);
    EXPECT_TRUE(documentOnDisk().contains(id.toUtf8()));

    restartSoundLayer(false);
    {
        Window w;
        EXPECT_EQ(chosenId(w.page), id);
    }
    // The page on its own, outside the window's styles, reads as well.
    {
        settings_audio alone;
        alone.resize(900, 600);
        alone.show();
        EXPECT_GE(textContrast(&alone, alone.form()->audioDeviceLabel), 4.5);
    }
    snd::shutdown();
}

} // namespace
