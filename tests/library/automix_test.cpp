// The automix cursor: advancing through a playlist, repeat, resume, a moved current
// track, refreshes while automix runs, and a path that stands twice in the list.

#include "library_support.h"

#include "dbase/workers/AutoMixManager.h"

#include <QDir>

#include <cstring>
#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// One step of a script: an operation on the cursor and the current path after it
// (the letter of the file, "" for none).
struct Step {
    char op; // 'n' advance, 'c' continue, 'u' refresh from the list, 's' set current
    const char* arg;
    const char* current;
    int position;
};

struct Script {
    const char* name;
    const char* list;    // letters of the playlist, in order
    const char* missing; // letters whose files do not exist when the cursor is made
    bool repeat;
    QList<Step> steps;
    const char* refreshed = nullptr; // the list 'u' refreshes to
};

} // namespace

TEST(LibraryAutomix, CursorScripts)
{
    kt::TempHome home;
    const QString folder = home.path() + "/mix";
    auto pathOf = [&](char c) { return c ? folder + "/" + QChar(c) + ".mp3" : QString(); };
    auto tracksOf = [&](const char* letters) {
        TrackList list;
        for (const char* p = letters; *p; ++p)
            list << TrackPtr(new Track(QFileInfo(pathOf(*p)), false, false));
        return list;
    };
    const Script scripts[] = {
        {"plays in order, then nothing", "ABC", "", false,
         {{'n', "", "B", 1}, {'n', "", "C", 2}, {'n', "", "", -1}, {'n', "", "A", 0}}},
        {"repeat wraps to the first", "ABC", "", true, {{'n', "", "B", 1}, {'n', "", "C", 2}, {'n', "", "A", 0}}},
        {"one entry with repeat", "A", "", true, {{'n', "", "A", 0}, {'n', "", "A", 0}}},
        {"a path listed twice is played at each place", "ABAC", "", false,
         {{'n', "", "B", 1}, {'n', "", "A", 2}, {'n', "", "C", 3}, {'n', "", "", -1}}},
        {"resume goes back one step", "ABC", "", false,
         {{'c', "", "A", 0}, {'c', "", "A", 0}, {'n', "", "B", 1}, {'c', "", "A", 0}, {'n', "", "B", 1}}},
        {"resume inside a doubled path keeps its place", "ABAC", "", false,
         {{'n', "", "B", 1}, {'n', "", "A", 2}, {'n', "", "C", 3}, {'c', "", "A", 2}, {'n', "", "C", 3}}},
        {"a picked track moves the cursor", "ABC", "", false,
         {{'s', "C", "C", 2}, {'n', "", "", -1}, {'s', "X", "X", -1}, {'n', "", "A", 0}}},
        {"missing files are left out of a new run", "ABC", "B", false, {{'n', "", "C", 1}, {'n', "", "", -1}}},
        {"a refresh keeps missing files and finds the place again", "ABC", "B", false,
         {{'u', "", "A", 0}, {'n', "", "B", 1}, {'n', "", "C", 2}}, "ABC"},
        {"the current track removed from the playlist: the next is the first", "ABC", "", false,
         {{'n', "", "B", 1}, {'u', "", "B", -1}, {'n', "", "A", 0}}, "ACD"},
        {"every file missing: nothing to play", "AB", "AB", true, {{'n', "", "", -1}, {'n', "", "", -1}}},
    };
    for (const Script& s : scripts) {
        QDir(folder).removeRecursively();
        for (const char* p = s.list; *p; ++p)
            if (!strchr(s.missing, *p))
                lt::makeFile(pathOf(*p));
        AutoMixManager cursor(7, tracksOf(s.list));
        cursor.m_repeat = s.repeat;
        SCOPED_TRACE(s.name);
        char first = 0; // the first letter whose file exists
        for (const char* p = s.list; *p && !first; ++p)
            if (!strchr(s.missing, *p))
                first = *p;
        EXPECT_EQ(cursor.m_currentTrack, pathOf(first));
        for (const Step& step : s.steps) {
            switch (step.op) {
            case 'n': cursor.SetNextTrack(); break;
            case 'c': cursor.ContinueAutoMix(); break;
            case 'u': cursor.UpdateTracks(tracksOf(s.refreshed)); break;
            case 's': cursor.setCurrentTrack(pathOf(step.arg[0])); break;
            }
            EXPECT_EQ(cursor.m_currentTrack, pathOf(step.current[0])) << step.op << " " << step.arg;
            EXPECT_EQ(cursor.currentPosition(), step.position) << step.op << " " << step.arg;
            if (step.op == 'n')
                EXPECT_EQ(cursor.m_nextTrack, cursor.m_currentTrack);
        }
    }
}

TEST(LibraryAutomix, TheLibraryFollowsAPlaylistThatListsATrackTwice)
{
    lt::Library lib;
    lib.start();
    VPlaylistDatabase* db = lib.db();
    TrackList list;
    for (const char* name : {"1.mp3", "2.mp3", "1.mp3", "3.mp3"})
        list << TrackPtr(new Track(QFileInfo(lt::makeFile(lib.music() + "/" + name)), false, false));
    db->m_playlistTracks.insert(0, list);
    db->SetPlaylist(lib.music() + "/list.m3u", true);
    QStringList played{db->StartAutomix(0, false).path};
    for (int i = 0; i < 4; ++i)
        played << db->SetNextTrack().path;
    const auto p = [&](int i) { return list[i]->columns[AbsolutePath]; };
    EXPECT_EQ(played, QStringList({p(0), p(1), p(2), p(3), QString()}));
}
