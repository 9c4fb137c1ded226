// Automix started from the library browser on a playlist none of whose tracks plays (a
// file of noise named like an MP3, a WAV whose header is broken, an Ogg stream cut after
// its first page header, an Ogg stream of three channels): the decks stay empty, automix switches off, and the default
// skin's status line says why, also when the library's analyses of those files end in
// error notices of their own.

#include "program_rig.h"

#include "app/bus/AudioAnalyzeData.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "dbase/BrowserModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "midi/MidiController.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"
#include "view/browser_view.h"
#include "view/skin_view.h"
#include "view/textzone_view.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;

namespace {

const QString kGaveUp = QStringLiteral("None of the playlist's tracks can be played.");

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// A RIFF/WAVE file whose format chunk says no channels at 0 Hz in 0 bits, followed by a
// data chunk of music-like noise.
QByteArray brokenWav()
{
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(1, fmt.data()); // PCM, but nothing else
    const QByteArray data = noise(48000, 7);
    QByteArray out("RIFF");
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(4 + 8 + fmt.size() + 8 + data.size()), size.data());
    out += size + "WAVEfmt ";
    qToLittleEndian<quint32>(quint32(fmt.size()), size.data());
    out += size + fmt + "data";
    qToLittleEndian<quint32>(quint32(data.size()), size.data());
    return out + size + data;
}

// The capture pattern and header of one Ogg page, then garbage where its packets would be.
QByteArray cutOgg()
{
    QByteArray page("OggS");
    page += QByteArray(1, '\0') + QByteArray(1, '\x02') + QByteArray(8, '\0') + QByteArray(4, '\x11')
            + QByteArray(4, '\0') + QByteArray(4, '\0') + QByteArray(1, '\x01') + QByteArray(1, '\x1e');
    return page + noise(30, 11);
}

// Three channels of music in Ogg Vorbis: a file that decodes, but no deck plays more than
// two channels.
bool surroundOgg(const QString& path)
{
    kt::AudioFixtureShape shape;
    shape.seconds = 6;
    shape.channels = 3;
    shape.signal = kt::AudioSignal::Music;
    return kt::makeAudioFixture(kt::AudioFormat::OggEnc, path, shape);
}

} // namespace

TEST(AutomixRoad, WhenNoTrackOfThePlaylistPlaysTheStatusLineSaysWhyAutomixStopped)
{
    kt::TempHome home;
    const QString music = QDir(home.path()).filePath(QStringLiteral("Music/broken set"));
    ASSERT_TRUE(QDir().mkpath(music));
    QStringList tracks = {music + QStringLiteral("/01 warm up.mp3"), music + QStringLiteral("/02 break.wav"),
                                music + QStringLiteral("/03 outro.ogg")};
    ASSERT_TRUE(writeBytes(tracks[0], noise(64 * 1024, 3)));
    ASSERT_TRUE(writeBytes(tracks[1], brokenWav()));
    ASSERT_TRUE(writeBytes(tracks[2], cutOgg()));
    if (kt::haveAudioFixtureTools()) {
        tracks << music + QStringLiteral("/04 surround.ogg");
        ASSERT_TRUE(surroundOgg(tracks.last()));
    }
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Documents/KELVRA 18/Playlist"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString playlist = folder + QStringLiteral("/Broken set.m3u");
    ASSERT_TRUE(writeBytes(playlist, ("#EXTM3U\n" + tracks.join(QLatin1Char('\n')) + "\n").toUtf8()));

    auto program = std::make_unique<rig::Program>();
    ASSERT_TRUE(program->started());
    view::skin_view* window = program->window();
    auto* browser = window->findChild<view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    view::textzone_view* status = nullptr;
    for (auto* zone : window->findChildren<view::textzone_view*>())
        if (zone->currentFormat() == QLatin1String("%alert"))
            status = zone;
    ASSERT_NE(status, nullptr) << "the default skin's status line";
    // The controller engine tells the status line what it found a while after the start.
    bool controllersChecked = false;
    QObject::connect(midi::MidiController::getInstance(), &midi::MidiController::send_midi_action, window,
                     [&](UIActionEnum action, int, control_value) { controllersChecked |= action == UI_midi_status; });
    rig::waitFor([&] { return controllersChecked; }, 20000);

    // What the status line shows each time an analysis of the playlist's files ends in its
    // error, once automix has given up.
    QStringList shownAtAnalysisErrors;
    int analysisErrors = 0;
    bool gaveUp = false;
    QObject::connect(window, &view::GUIView::send_audio_property_changed, window,
                     [&](AUDIOEnum property, int, QVariant value) {
                         if (property != AUDIO_analysis_data || !value.canConvert<AudioAnalyzeData>())
                             return;
                         const AudioAnalyzeData data = value.value<AudioAnalyzeData>();
                         if (data.kind != 3 || !tracks.contains(data.path))
                             return;
                         ++analysisErrors;
                         if (gaveUp)
                             shownAtAnalysisErrors << status->statusText();
                     });

    // The playlist chosen in the tree, then "Start Automix" from the playlist menu.
    view::ExplorerTreeView* tree = browser->treeView();
    auto playlistNode = [&] {
        const QModelIndex playlists = tree->playlistsIndex();
        for (int r = 0; playlists.isValid() && r < tree->model()->rowCount(playlists); ++r) {
            const QModelIndex child = tree->model()->index(r, 0, playlists);
            if (child.data(dbase::BrowserModel::BrowserFilePathRole).toString().endsWith(QStringLiteral("Broken set.m3u")))
                return child;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(rig::waitFor([&] { return playlistNode().isValid(); }, 5000));
    tree->expand(tree->playlistsIndex());
    ASSERT_TRUE(rig::waitFor([&] { return tree->isExpanded(tree->playlistsIndex()) && playlistNode().isValid(); }, 5000));
    const QPersistentModelIndex node = playlistNode();
    tree->scrollTo(node);
    bool asked = false, listed = false;
    QObject::connect(tree, &view::ExplorerTreeView::updateTracksTable, window, [&] { asked = true; });
    QObject::connect(browser, &view::LibraryBrowser::do_action, window,
                     [&](UIActionEnum action, int, control_value value) {
                         listed |= asked && action == UI_loading_files && value.text.isEmpty();
                     });
    const QRect row = tree->visualRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 20, row.center().y()));
    ASSERT_TRUE(rig::waitFor([&] { return tree->currentIndex() == QModelIndex(node) && listed; }, 10000));

    QMenu* menu = browser->favPlaylistMenu();
    ASSERT_NE(menu, nullptr);
    QAction* start = nullptr;
    for (QAction* a : menu->actions())
        if (QString(a->text()).remove(QLatin1Char('&')) == QLatin1String("Start Automix"))
            start = a;
    ASSERT_NE(start, nullptr);
    start->trigger();

    ASSERT_TRUE(rig::waitFor([&] { return status->statusText() == kGaveUp; }, 20000))
        << "the status line shows: " << status->statusText().toStdString();
    gaveUp = true;
    bool automix = true, loaded = true;
    rig::onEngine([&] {
        automix = program->engine()->isAutomix() != 0;
        loaded = program->deck(1)->isTrackLoaded() || program->deck(2)->isTrackLoaded();
    });
    EXPECT_FALSE(automix);
    EXPECT_FALSE(loaded) << "a deck holds a track that did not play";

    // The library's analyses of the files automix tried end (an analysis that fails sends
    // its error notice, before or after the one above): the status line keeps telling why
    // automix stopped.
    auto* library = dbase::VPlaylistDatabase::getInstance();
    ASSERT_TRUE(rig::waitFor([&] { return library->analyzeQueue().isEmpty(); }, 30000))
        << library->analyzeQueue().size() << " analyses outstanding";
    rig::waitFor([] { return false; }, 300); // their last notices have arrived
    for (const QString& shown : std::as_const(shownAtAnalysisErrors))
        EXPECT_EQ(shown, kGaveUp);
    EXPECT_EQ(status->statusText(), kGaveUp) << analysisErrors << " analysis errors";
}
