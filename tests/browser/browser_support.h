#pragma once
// Fixtures of the browser panel tests: a temporary library, track files of varied sizes in
// its music folder, a panel of either kind on it, and a record of what the panel sends.

#include "library_support.h"

#include "app/Track.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "dbase/ui/LibraryBrowser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace bt {

struct Sent {
    dj::UIActionEnum action;
    int channel;
    dj::control_value value;
};

// Collects the UI actions a panel emits and those it hands to the learning editors.
class Recorder : public QObject {
public:
    explicit Recorder(dj::view::LibraryBrowser* panel);
    QList<Sent> sent;
    QList<Sent> learned;
    QList<QVariant> errors;
    QList<Sent> of(dj::UIActionEnum action) const;
    void clear();
};

class Fixture {
public:
    Fixture();
    ~Fixture();
    lt::Library& lib() { return *m_lib; }
    // Writes a file of a few kilobytes under the music folder and returns its record
    // (stored in the library's map).
    dj::dbase::TrackPtr addTrack(const QString& relativePath, int size = 4096);
    // Makes the list the current table list and has the panel's table show it.
    void show(dj::view::LibraryBrowser* panel, const dj::dbase::TrackList& tracks);

private:
    std::unique_ptr<lt::Library> m_lib;
};

dj::view::BrowserLook fullLook();
dj::view::BrowserLook deckLook(int deck);

} // namespace bt
