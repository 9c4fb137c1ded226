// A mix recording kept from the after-recording dialog shows under Recordings -> Mix,
// through the whole program, once Mix is chosen again: "Save" keeps the WAV file as
// recorded, "Save Compressed" its Ogg file in place of its WAV file.

#include "program_rig.h"

#include "app/bus/engine_reports.h"
#include "audio/ui/recording/Encoding_options.h"
#include "dbase/BrowserModel.h"
#include "dbase/SearchTableModel.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/ExplorerTreeView.h"
#include "dbase/ui/TrackListView.h"
#include "view/browser_view.h"
#include "view/skin_view.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using dj::audio::Encoding_options;
using namespace dj::dbase;

// Looks only at the direct children of parent, column 0, and returns the first whose category role
// matches. An invalid parent means the top level. With no match the result is an invalid index, so
// callers check isValid() before using it.
QModelIndex childOf(QAbstractItemModel* m, const QModelIndex& parent, int category)
{
    for (int r = 0; r < m->rowCount(parent); ++r)
        if (m->index(r, 0, parent).data(BrowserModel::BrowserCategoryRole).toInt() == category)
            return m->index(r, 0, parent);
    return {};
}

// Drives the running program by mouse clicks and reads results from the browser widgets and the
// notices the rig collected. The ASSERT lines in its helpers leave only the helper, not the test
// that called it.
class RecordingRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program->started());
        browser = program->window()->findChild<dj::view::browser_view*>();
        ASSERT_NE(browser, nullptr);
        // Answers the after-recording dialog with the button the test chose.
        watch.setInterval(10);
        // Polling lets the dialog be answered even while the click that raised it has not yet
        // returned. With no button chosen, the dialog is left alone.
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<Encoding_options*>(QApplication::activeModalWidget());
            if (!dialog || !button)
                return;
            // Cleared before the click, so a tick that fires while the click is still being
            // handled cannot press a second time. A null button also tells record() that the press
            // was made.
            QPushButton* (Encoding_options::*chosen)() const = std::exchange(button, nullptr);
            QTest::mouseClick((dialog->*chosen)(), Qt::LeftButton);
        });
        watch.start();
    }
    dj::view::ExplorerTreeView* tree() { return browser->treeView(); }
    // Recordings -> Mix, chosen by the mouse: "Recordings" opened by its arrow, "Mix"
    // clicked.
    void chooseMix()
    {
        QAbstractItemModel* m = tree()->model();
        const QModelIndex recordings = childOf(m, QModelIndex(), CATEGORY_RECORDINGS);
        ASSERT_TRUE(recordings.isValid());
        // The arrow toggles, so clicking it on an open node would close it and hide Mix.
        if (!tree()->isExpanded(recordings)) {
            const QRect r = tree()->visualRect(recordings);
            // The item's rectangle starts to the right of its arrow, so half an indentation back
            // lands on it: with left 20 and indentation 20, x is 10.
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(r.left() - tree()->indentation() / 2, r.center().y()));
            ASSERT_TRUE(rig::waitFor([&] { return tree()->isExpanded(recordings); }, 5000));
        }
        const QModelIndex mix = childOf(m, recordings, CATEGORY_MIX);
        ASSERT_TRUE(mix.isValid());
        QSignalSpy asked(tree(), &dj::view::ExplorerTreeView::updateTracksTable);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, tree()->visualRect(mix).center());
        // wait() counts only signals that arrive after it starts, so this relies on the tree
        // emitting from the event loop, not within the click.
        ASSERT_TRUE(asked.wait(5000));
    }
    QStringList shown()
    {
        QStringList out;
        for (const TrackPtr& t : browser->trackTable()->searchModel()->shownTracks())
            out << QFileInfo(t->columns[AbsolutePath]).fileName();
        // Sorted so that comparisons do not depend on the table's row order.
        out.sort();
        return out;
    }
    // The window's notices of that property so far, with their payloads.
    QList<QVariant> notices(dj::AUDIOEnum property) const
    {
        // reports and payloads run in parallel: entry r of one belongs to entry r of the other.
        QList<QVariant> out;
        for (int r = 0; r < program->reports.size(); ++r)
            if (program->reports[r].first == property)
                out << program->payloads[r];
        return out;
    }
    int recordingStarts() const
    {
        int n = 0;
        // The same property also carries notices with other recording values; only a value of 1
        // counts as a start.
        for (const QVariant& v : notices(dj::AUDIO_recording_file))
            n += v.value<dj::AudioRecord>().recording == 1 ? 1 : 0;
        return n;
    }
    // One recording from the skin's REC button, ended by it again and answered with the
    // dialog's button; its file.
    QString record(QPushButton* (Encoding_options::*answer)() const)
    {
        const auto rec = program->buttons(dj::UI_record, 0);
        EXPECT_FALSE(rec.isEmpty());
        if (rec.isEmpty())
            return {};
        // Counted before the click, so notices of an earlier recording cannot satisfy the checks:
        // for the second recording starts is 1, and the wait needs 2.
        const int starts = recordingStarts();
        const qsizetype ends = notices(dj::AUDIO_recording_finished).size();
        program->click(rec.first());
        EXPECT_TRUE(rig::waitFor([&] { return recordingStarts() > starts; }, 10000));
        program->renderMaster(44100);
        // Set before the click that ends the recording, since the timer may meet the dialog before
        // that click returns.
        button = answer;
        program->click(rec.first());
        // Both conditions are needed: the dialog is also absent before it opens, and button is
        // already null while the press is still being handled.
        EXPECT_TRUE(rig::waitFor(
            [&] { return !button && !qobject_cast<Encoding_options*>(QApplication::activeModalWidget()); }, 20000));
        const QList<QVariant> finished = notices(dj::AUDIO_recording_finished);
        EXPECT_EQ(finished.size(), ends + 1);
        // The path is the first string of the newest notice. It is empty when there is no notice
        // or its list is empty, which the test asserts against.
        const QString file = finished.isEmpty() ? QString() : finished.last().toStringList().value(0);
        return file;
    }

    // Declared before program, so it is in place when the program is built and is destroyed after
    // it.
    kt::TempHome home;
    std::unique_ptr<rig::Program> program = std::make_unique<rig::Program>();
    dj::view::browser_view* browser = nullptr;
    // Declared after program, so it is destroyed first and no tick can reach a program that is
    // gone.
    QTimer watch;
    QPushButton* (Encoding_options::*button)() const = nullptr;
};

TEST_F(RecordingRoad, AKeptRecordingShowsUnderMixWhenMixIsChosenAgain)
{
    chooseMix();
    ASSERT_TRUE(rig::waitFor([&] { return shown().isEmpty(); }, 5000)) << shown().join(' ').toStdString();
    // Looks Recordings up afresh on each call. The node is still open from the first chooseMix(),
    // so the second part goes straight to Mix.
    auto chooseMixAgain = [&] {
        // Another node first, then Mix again.
        const QModelIndex recordings = childOf(tree()->model(), QModelIndex(), CATEGORY_RECORDINGS);
        QSignalSpy asked(tree(), &dj::view::ExplorerTreeView::updateTracksTable);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, tree()->visualRect(recordings).center());
        ASSERT_TRUE(asked.wait(5000));
        chooseMix();
    };

    // "Save": the WAV file as recorded.
    const QString wav = record(&Encoding_options::saveButton);
    ASSERT_FALSE(wav.isEmpty());
    const QString wavName = QFileInfo(wav).fileName();
    EXPECT_TRUE(QFileInfo::exists(wav));
    // The plain WAV is listed under Mix without being in the database's track list, unlike the Ogg
    // file below.
    EXPECT_FALSE(VPlaylistDatabase::getInstance()->m_allTracksContains(wav));
    chooseMixAgain();
    EXPECT_TRUE(rig::waitFor([&] { return shown() == QStringList{wavName}; }, 10000)) << shown().join(' ').toStdString();

    // "Save Compressed": its Ogg file in place of its WAV file, beside the first.
    const QString second = record(&Encoding_options::saveCompressedButton);
    ASSERT_FALSE(second.isEmpty());
    // completeBaseName() drops only the last suffix: "a.b.wav" gives "a.b.ogg", where baseName()
    // would give "a.ogg".
    const QString ogg = QFileInfo(second).completeBaseName() + QStringLiteral(".ogg");
    const QString oggPath = QFileInfo(second).absolutePath() + QLatin1Char('/') + ogg;
    // record() returns once the dialog has closed, which does not show that the Ogg file is ready,
    // so both the new file and the removal of the WAV are waited for.
    ASSERT_TRUE(rig::waitFor([&] { return QFileInfo::exists(oggPath) && !QFileInfo::exists(second); }, 30000));
    EXPECT_TRUE(rig::waitFor([&] { return VPlaylistDatabase::getInstance()->m_allTracksContains(oggPath); }, 10000));
    chooseMixAgain();
    QStringList want = {wavName, ogg};
    // shown() returns sorted names, so the expected list needs the same order.
    want.sort();
    EXPECT_TRUE(rig::waitFor([&] { return shown() == want; }, 10000)) << shown().join(' ').toStdString();
}

} // namespace
