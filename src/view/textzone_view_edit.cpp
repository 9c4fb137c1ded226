// The text zone's one-line editors: the BPM entry field of an editable zone, and the
// sample-name editor of a zone showing "%sample", which renames the sample's file through
// the track library.

#include "view/textzone_view.h"

#include "app/helpers.h"
#include "view/library_access.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>

namespace dj::view {

void textzone_view::bpmEdited()
{
    if (!_editor || _sample_editor)
        return;
    control_value v;
    v.kind = VALUE_auto;
    v.text = _media_info.path;
    v.extra = _editor->text().toDouble();
    emit do_action(UI_edit_bpm, _channel, v);
}

void textzone_view::editTimerTimeout()
{
    if (_editor && !_sample_editor)
        _editor->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:grey;}"));
}

const AUDIOSample* textzone_view::slotSample() const
{
    // Only a slot the deck reported names a sample.
    const int slot = _channel % 1000;
    return _channel >= 1000 && slot >= 1 && slot <= _samples.size() ? &_samples[slot - 1] : nullptr;
}

void textzone_view::reportRenameFailure()
{
    UIDJError error;
    error.code = DJERROR_deck_playing;
    error.text = tr("The file cannot be renamed");
    error.priority = 95;
    error.channel = _channel;
    emit send_error(DJERROR_deck_playing, _channel, QVariant::fromValue(error));
}

void textzone_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (_sample_editor && _editor) {
        const AUDIOSample* sample = slotSample();
        if (sample && QFileInfo::exists(sample->file)) {
            // The editor starts with the sample's own name, not the zone's whole text.
            _editor_start_text = sample->name;
            _editor->setText(_editor_start_text);
            _editor->show();
            _editor->setCursorPosition(int(_editor_start_text.size()));
            _editor->selectAll();
            _editor->setFocus();
        } else if (sample) {
            reportRenameFailure();
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

void textzone_view::editFinished()
{
    if (!_sample_editor || !_editor || !_editor->isVisible())
        return;
    _editor->hide();
    const AUDIOSample* sample = slotSample();
    if (!sample)
        return;
    const QString newName = _editor->text();
    // Leaving the editor without a change renames nothing.
    if (newName == _editor_start_text)
        return;
    const QString oldPath = toUniversalSeparators(sample->file);
    library_access* library = library_access::instance();
    const dj::dbase::TrackPtr track = library->track(oldPath);
    if (!track)
        return;
    if (!library->renameTrack(track, newName)) {
        reportRenameFailure();
        return;
    }
    const QString absolute = track->columns[dj::dbase::AbsolutePath];
    const QString newPath = toUniversalSeparators(track->columns[dj::dbase::FilePath] + QLatin1Char('/') + newName
                                                  + QLatin1Char('.') + QFileInfo(absolute).suffix());
    control_value v;
    v.kind = VALUE_string;
    v.text = toUniversalSeparators(absolute);
    v.extra = QStringList{oldPath, newPath};
    emit do_action(UI_sample_renamed, _channel, v);
}

} // namespace dj::view
