#pragma once
// Fixtures of the browser panel tests: a temporary library, track files of varied sizes in
// its music folder, a panel of either kind on it, and a record of what the panel sends.

#include "library_support.h"

#include "app/Track.h"
#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"
#include "dbase/ui/LibraryBrowser.h"
#include "testkit/modal_dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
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

// Answers the program's own modal dialogs as a user would: each dialog that opens is handed
// to the next step, in order, from the dialog's own event loop (so that a box it opens in
// turn is answered too); a dialog still open after its step takes the next step as well.
// A dialog opening with no step left is cancelled (and counted).
class ModalAnswers {
public:
    using Step = std::function<void(QWidget* dialog)>;
    explicit ModalAnswers(QList<Step> steps = {});
    ~ModalAnswers();
    void add(Step step);
    // The dialogs answered, in order: window title and, for message boxes, the text.
    QStringList titles() const;
    QStringList texts() const;
    int unexpected() const;
    int pending() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Clicks the button of a dialog whose text is `text` (exact); false when there is none.
bool clickButton(QWidget* dialog, const QString& text);
// Types the text into a dialog's line edit as a user would (replacing what it held) and
// clicks the button `button`.
void typeAndClick(QWidget* dialog, const QString& text, const QString& button);
// Chooses a file in a file dialog by typing its path into the name field, and accepts.
using kt::chooseFile;

dj::view::BrowserLook fullLook();
dj::view::BrowserLook deckLook(int deck);

} // namespace bt
