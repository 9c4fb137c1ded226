#include "browser_support.h"

#include "app/app_settings.h"
#include "dbase/VPlaylistDatabase.h"
#include "dbase/ui/TrackListView.h"
#include "resources/resources.h"

#include <QDir>
#include <QFileInfo>

namespace bt {

using namespace dj;
using namespace dj::dbase;

Recorder::Recorder(view::LibraryBrowser* panel)
{
    QObject::connect(panel, &view::LibraryBrowser::do_action, this,
                     [this](UIActionEnum a, int c, control_value v) { sent << Sent{a, c, v}; });
    QObject::connect(panel, &view::LibraryBrowser::send_error, this,
                     [this](DJErrorEnum, int, QVariant v) { errors << v; });
    QObject::connect(&global_settings, &app_settings::control_learned, this,
                     [this](UIActionEnum a, int c, control_value v) { learned << Sent{a, c, v}; });
}

QList<Sent> Recorder::of(UIActionEnum action) const
{
    QList<Sent> out;
    for (const Sent& s : sent)
        if (s.action == action)
            out << s;
    return out;
}

void Recorder::clear()
{
    sent.clear();
    learned.clear();
    errors.clear();
}

Fixture::Fixture()
{
    kelvra::initResources();
    registerTrackTypes();
    m_lib = std::make_unique<lt::Library>();
    m_lib->start();
    global_settings.setLearnMode(false);
}

Fixture::~Fixture()
{
    global_settings.setLearnMode(false);
    m_lib.reset();
}

TrackPtr Fixture::addTrack(const QString& relativePath, int size)
{
    const QString path = QDir(m_lib->music()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    lt::makeFile(path, size);
    TrackPtr t(new Track(QFileInfo(path), false, false));
    t->columns[Title] = QFileInfo(path).completeBaseName();
    m_lib->db()->m_allTracksInsert(t->columns[AbsolutePath], t);
    return t;
}

void Fixture::show(view::LibraryBrowser* panel, const TrackList& tracks)
{
    m_lib->db()->m_playlistTracks.insert(0, tracks);
    panel->trackTable()->UpdateData();
}

view::BrowserLook fullLook()
{
    view::BrowserLook look;
    look.channel = 0;
    return look;
}

view::BrowserLook deckLook(int deck)
{
    view::BrowserLook look;
    look.channel = deck;
    look.deckBrowser = true;
    return look;
}

} // namespace bt
