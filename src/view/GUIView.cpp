/*
 * Runs the frameless main window as a relay between the interface and the engine. Actions arrive
 * in receive_action, key presses in the shortcut slots, and both leave as send_ui_action unless
 * the window deals with them itself. Engine reports arrive in received_audio_property_changed,
 * update the window's own state and are then passed on. That state includes the visible panels,
 * saved between runs, and a playing flag per deck, which closeEvent uses to word its question.
 * Held shortcuts are tracked so that their temporary values are undone on release, on loss of
 * focus or before a rebuild.
 */
#include "view/GUIView.h"

#include "audio/ui/recording/Encoding_options.h"

#include "online/UploadDialog.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "app/bus/engine_reports.h"
#include "view/SkinShortcut.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>

namespace dj::view {

namespace {

// A function-local static is built on first use, so an answerer can be installed before any window
// exists. While it is empty, closeEvent shows the real box.
GUIView::QuitAnswerer& quitAnswerer()
{
    static GUIView::QuitAnswerer a;
    return a;
}

GUIView::RecordingAnswerer& recordingAnswerer()
{
    static GUIView::RecordingAnswerer a;
    return a;
}

GUIView::ShareDialogFactory& shareFactory()
{
    static GUIView::ShareDialogFactory f;
    return f;
}

const char* kButtonStyle =
    "QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
    "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
    "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}";

const char* kBoxStyle =
    "QMessageBox{ font-weight=bold;border-width: 4px;background:#1F1F1D;}"
    "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}";

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

// AltGr counts as Alt, so letting go of either ends a shortcut that holds Alt. Keys that are no
// modifier give NoModifier, which callers must not pass to testFlag unchecked (see
// release_shortcuts).
Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return Qt::AltModifier;
    case Qt::Key_Meta: return Qt::MetaModifier;
    default: return Qt::NoModifier;
    }
}

// A plain-text box of the program's dark style.
void setUpPlainBox(QMessageBox& box, const QString& text)
{
    box.setWindowTitle(GUIView::tr("KELVRA"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStyleSheet(QString::fromLatin1(kBoxStyle));
}

} // namespace

void GUIView::setQuitAnswerer(QuitAnswerer answerer) { quitAnswerer() = std::move(answerer); }
void GUIView::setRecordingAnswerer(RecordingAnswerer answerer) { recordingAnswerer() = std::move(answerer); }
void GUIView::setShareDialogFactory(ShareDialogFactory factory) { shareFactory() = std::move(factory); }

GUIView::GUIView(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
{
    // Queued connections look argument types up by the name spelled in the signal, so these are
    // registered without their namespace.
    qRegisterMetaType<dj::control_value>("control_value");
    qRegisterMetaType<dj::UIActionEnum>("UIActionEnum");
    qRegisterMetaType<dj::AUDIOEnum>("AUDIOEnum");
    qRegisterMetaType<dj::DJErrorEnum>("DJErrorEnum");
    qRegisterMetaType<dj::SettingsCategory_enum>("SettingsCategory_enum");

    setObjectName(QStringLiteral("GUIView"));
    setWindowTitle(QStringLiteral("KELVRA 18"));
    QSize maxSize(2560, 1440);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        // The limit grows only when the screen reaches it in both directions: 3840x2160 becomes
        // the new maximum, while a 1920x1080 screen leaves it at 2560x1440. The full-screen resize
        // is held to this maximum.
        if (s.width() >= 2560 && s.height() >= 1440)
            maxSize = s;
    }
    setMaximumSize(maxSize);
    // The size that toggleFullscreenMac goes back to when it leaves full screen.
    skin_size = size();
    setStatusBar(new QStatusBar(this));

    if (settings_manager::exists()) {
        const QString stored =
            settings_manager::instance()->get_property(SETTINGS_SKIN, QStringLiteral("visible-panels"));
        // An empty stored text still splits into one empty part, hence the second test: without it
        // the preset panel list would be replaced by a single nameless entry.
        const QStringList parts = stored.split(QLatin1Char(';'));
        if (!parts.isEmpty() && !parts.first().isEmpty())
            visible_panels = parts;
    }
    updatePanels();
    // Iterates over a copy, because each call below assigns visible_panels anew. Going through the
    // report handler applies each name with operate_panels, just as a later engine report would,
    // and tells the listeners too.
    const QStringList restored = visible_panels;
    for (const QString& name : restored) {
        if (name.isEmpty())
            continue;
        Panel_info info;
        info.operation = name;
        received_audio_property_changed(AUDIO_show_panel, 0, QVariant::fromValue(info));
    }

    setMouseTracking(true);
    connect(&global_settings, &app_settings::settings_changed, this, &GUIView::app_settings_changed);
    app_settings_changed(SETTINGS_MIDI);
    // The connection covers later changes only; this call builds the first set of shortcuts from
    // the mappings global_settings holds now.
    app_settings_changed(SETTINGS_KEYBOARD);

    about_splash = new QSplashScreen(QPixmap(QStringLiteral(":/main/res/splashscreen.png")));
    // The flags are passed again because setParent without them would turn the splash from a
    // window of its own into a child drawn inside this one.
    about_splash->setParent(this, about_splash->windowFlags());
    if (settings_manager::exists())
        settings_manager::instance()->set_main_window(this, this);
    setFocusPolicy(Qt::ClickFocus);
}

GUIView::~GUIView()
{
    if (settings_manager::exists()) {
        settings_manager* store = settings_manager::instance();
        // Withdraws the pointer given in the constructor before this window is gone.
        store->set_main_window(this, nullptr);
        QString text;
        // Each name is followed by a separator, so two panels a and b are stored as "a;b;".
        // Reading that back gives a third, empty part, which the constructor's loop skips.
        for (const QString& name : visible_panels)
            if (!name.isEmpty())
                text += name + QLatin1Char(';');
        store->set_property(SETTINGS_SKIN, QStringLiteral("visible-panels"), text);
    }
    delete upload_dialog.data();
}

// Sends a snapshot of the panel state: the visible names with the widget and group tables. No
// operation is filled in, unlike the request made for UI_show_panel in receive_action.
void GUIView::updatePanels()
{
    Panel_info info;
    info.visible = visible_panels;
    info.widgets = panel_widgets;
    info.groups = group_panels;
    control_value v;
    v.extra = QVariant::fromValue(info);
    emit send_ui_action(UI_show_panel, 0, v);
}

// Updates the window's own state first and emits the report last, so listeners that ask the window
// see it already up to date. Reports for channels outside 0 to 2 are only passed on, except
// AUDIO_show_panel, which is handled whatever its channel.
void GUIView::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    ++m_properties;
    const bool deckChannel = channel >= 0 && channel <= 2;
    bool recordingFinished = false;
    if (property == AUDIO_show_panel) {
        const Panel_info info = value.value<Panel_info>();
        visible_panels = operate_panels(visible_panels, info.operation, panel_widgets, group_panels, true);
    } else if (deckChannel) {
        switch (property) {
        case AUDIO_play:
            // Channels 1 and 2 use slots 0 and 1. Channel 0 is let into this switch for the
            // recording and zoom reports but has no slot: it would index -1.
            if (channel >= 1)
                deck_playing[channel - 1] = true;
            break;
        case AUDIO_loaded_file:
        case AUDIO_pause:
        case AUDIO_stop:
        case AUDIO_track_unloaded:
            if (channel >= 1)
                deck_playing[channel - 1] = false;
            break;
        case AUDIO_zoom:
            emit send_private_ui_action(UI_zoom, channel, value.value<control_value>());
            break;
        case AUDIO_recording_finished:
            recordingFinished = true;
            break;
        case AUDIO_recording_share: {
            // At most one share dialog is kept: the previous one goes before the next is made, and
            // deleting a null pointer does nothing.
            delete upload_dialog.data();
            upload_dialog = nullptr;
            upload_dialog = shareFactory() ? shareFactory()(value.toString(), this)
                                           : new UploadDialog(value.toString(), this);
            break;
        }
        default:
            break;
        }
    }
    if (recordingFinished) {
        // The answer is awaited here, so the finished report reaches the listeners below only
        // after the user has chosen and any encode request has been sent.
        const int answer = recordingAnswerer() ? recordingAnswerer()() : dj::audio::Encoding_options::showDialog();
        // Delete, convert, convert and share go to the engine naming the recording they
        // answer. Save (and a dialog closed without a button) sends nothing: the recording
        // stays as recorded; so does a dialog the program's end closed.
        if (answer == 0 || answer == 2 || answer == 3)
            emit send_ui_action(UI_encode_start, channel, dj::audio::Encoding_options::answerValue(answer, value));
    }
    emit send_audio_property_changed(property, channel, value);
}

void GUIView::received_error(DJErrorEnum error, int channel, QVariant value)
{
    ++m_errors;
    emit send_error(error, channel, value);
}

// Handles the actions that concern the window itself and returns; whatever has no case of its own
// falls to the default and goes out unchanged.
void GUIView::receive_action(UIActionEnum action, int channel, control_value value)
{
    switch (action) {
    case UI_nothing:
        return;
    case UI_close: {
        // Must be set before closeEvent runs, since that reads it to mark the quit as asked by an
        // action.
        close_by_action = true;
        QCloseEvent event;
        // Called directly with a local event, so Qt does not close the window afterwards; an
        // accepted quit shows only in the UI_close action that closeEvent emits.
        closeEvent(&event);
        return;
    }
    case UI_minimize:
        minimizeMac();
        return;
    case UI_maximize:
        toggleFullscreenMac();
        return;
    case UI_about:
        about_splash->showMessage(QStringLiteral("Version: %1 \n").arg(QStringLiteral("1.0.104 build 4739")),
                                  Qt::AlignLeft | Qt::AlignBottom, Qt::white);
        about_splash->setWindowModality(Qt::ApplicationModal);
        about_splash->show();
        // Lets the splash paint at once instead of waiting for control to return to the event
        // loop.
        QCoreApplication::processEvents();
        return;
    case UI_settings:
        if (settings_manager::exists())
            settings_manager::instance()->show_settings_window(true);
        return;
    case UI_zoom:
        emit send_private_ui_action(UI_zoom, channel, value);
        return;
    case UI_show_panel: {
        Panel_info info;
        // Only the request is sent, with the panel name as its operation. visible_panels stays as
        // it is until an AUDIO_show_panel report arrives.
        info.operation = value.text;
        value.extra = QVariant::fromValue(info);
        emit send_ui_action(UI_show_panel, channel, value);
        return;
    }
    case UI_hide_panel: {
        // A name without widgets gives an empty list, so nothing is hidden, removed or emitted.
        const QList<QWidget*> widgets = panel_widgets.value(value.text);
        for (QWidget* w : widgets) {
            w->hide();
            visible_panels.removeOne(value.text);
            emit send_private_ui_action(UI_hide_panel, 0, value);
        }
        return;
    }
    default:
        emit send_ui_action(action, channel, value);
    }
}

void GUIView::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_KEYBOARD)
        rebuild_shortcuts();
}

void GUIView::minimizeMac()
{
    if (!full_screen)
        showMinimized();
    if (statusBar())
        statusBar()->setSizeGripEnabled(true);
}

void GUIView::toggleFullscreenMac()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (!full_screen) {
        hide();
        // Resized while hidden, then shown and moved to the corner. skin_size is left alone, so
        // the way back still knows the windowed size.
        resize(screen->size());
        show();
        move(0, 0);
        full_screen = true;
        if (statusBar())
            statusBar()->setSizeGripEnabled(false);
    } else {
        hide();
        resize(skin_size);
        show();
        // The frame is measured after the resize, then centred and pushed down by the top edge of
        // the usable area. On a 1920x1080 screen at the origin with a 25 pixel menu bar, a
        // 1200x800 frame lands at 360, 165: the centred top of 140 plus 25.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.left(), frame.top() + screen->availableGeometry().top());
        full_screen = false;
        if (statusBar())
            statusBar()->setSizeGripEnabled(true);
    }
}

// Asks before quitting, for a close from the window system as well as for UI_close. On a refusal
// the event is ignored and nothing is emitted; on consent the UI_close action carries the quit
// onwards.
void GUIView::closeEvent(QCloseEvent* event)
{
    if (!event)
        return;
    const bool playing = deck_playing[0] || deck_playing[1];
    QMessageBox box(this);
    box.setWindowTitle(tr("KELVRA"));
    const QString question =
        tr("<center style =\"font-weight: bold;color : #E6E6E6 \">Do you want to quit KELVRA?</center>");
    if (playing) {
        box.setText(tr("<center style =\"font-weight: bold;color : #E6E6E6 \">Decks are playing</center>"));
        box.setInformativeText(question);
    } else {
        box.setText(question);
    }
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    const QSize buttonSize = QPixmap(QStringLiteral(":/closeDialog/res/btn_normal.png")).size();
    for (QPushButton* b : {ok, cancel}) {
        b->setStyleSheet(QString::fromLatin1(kButtonStyle));
        b->setMinimumSize(buttonSize.isValid() ? buttonSize : QSize(82, 26));
    }
    box.setDefaultButton(ok);
    // Makes the Escape key count as Cancel.
    box.setEscapeButton(cancel);
    box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box.setStyleSheet(QString::fromLatin1(kBoxStyle));

    bool accepted;
    // An installed answerer gets the finished box and decides in place of the user; the box is
    // then not run here.
    if (quitAnswerer()) {
        accepted = quitAnswerer()(box);
    } else {
        box.exec();
        // Compared with Ok rather than with Cancel, so a box that ends without a click on Ok keeps
        // the program running.
        accepted = box.clickedButton() == ok;
    }
    if (!accepted) {
        event->ignore();
        return;
    }
    event->accept();
    // Once a "close" action asked, every later close counts as asked by the action.
    control_value v;
    v.number = close_by_action ? 1.0 : -1.0;
    emit send_ui_action(UI_close, 0, v);
}

// Builds one shortcut object per distinct key and hangs every mapping of that key on it. Two
// mappings on F1 give one object with two entries, and a press sends both actions in the order of
// the settings. Separate objects would not do: Qt treats equal keys in one window as ambiguous and
// activates neither.
void GUIView::rebuild_shortcuts()
{
    // A key held across the rebuild would never see its release: undo its temporary values
    // before its shortcut goes.
    release_shortcuts(nullptr);
    qDeleteAll(shortcuts);
    shortcuts.clear();
    for (const KeyboardShorcut& mapping : global_settings.keyboard_shortcuts) {
        if (dj::is_internal_only_action(mapping.action))
            continue;
        SkinShortcut* target = nullptr;
        for (SkinShortcut* s : shortcuts) {
            if (s->key() == mapping.key) {
                target = s;
                break;
            }
        }
        if (!target) {
            // Owned by the window, but the list above is what the next rebuild deletes from.
            target = new SkinShortcut(mapping.key, this);
            shortcuts.append(target);
            connect(target, &QShortcut::activated, this, &GUIView::receive_keyboard_shortcut_press);
        }
        target->mappings.append(mapping);
    }
}

// Serves all the shortcuts through one slot, so sender() tells which one fired; a direct call has
// no sender and does nothing.
void GUIView::receive_keyboard_shortcut_press()
{
    auto* shortcut = dynamic_cast<SkinShortcut*>(sender());
    if (!shortcut)
        return;
    // Remembered because QShortcut reports only the press: release_shortcuts uses this flag to
    // find what still has to be undone.
    shortcut->pressed = true;
    for (const KeyboardShorcut& mapping : shortcut->mappings) {
        control_value v = mapping.value;
        v.pressed = true;
        emit send_ui_action(mapping.action, mapping.channel, v);
    }
}

// Ends held shortcuts: those the released key concerns, or all of them when the pointer is null.
// Only mappings marked temporary send a second action, with pressed false; the others keep their
// effect.
void GUIView::release_shortcuts(const QKeySequence* released)
{
    for (SkinShortcut* s : shortcuts) {
        if (!s->pressed)
            continue;
        if (released) {
            const QKeySequence own = s->key();
            if (own.isEmpty())
                continue;
            // Only the first chord of a shortcut is compared.
            const QKeyCombination combo = own[0];
            const int key = (*released)[0].key();
            // Either part of a chord may be let go first. For Shift+F1, releasing Shift matches
            // through the modifier test, and releasing F1 matches by key even if Shift is already
            // up. The isModifierKey check must stay in front: testFlag(NoModifier) is true for a
            // shortcut without modifiers, so any released key would end it.
            const bool concerns = combo.key() == key
                || (isModifierKey(key) && combo.keyboardModifiers().testFlag(modifierOfKey(key)))
                || released->matches(own) != QKeySequence::NoMatch;
            if (!concerns)
                continue;
        }
        // Cleared before anything is emitted, so the chord's second key going up, or a nested call
        // from a listener, does not send the release twice.
        s->pressed = false;
        for (const KeyboardShorcut& mapping : s->mappings) {
            if (!mapping.value.temporary)
                continue;
            control_value v = mapping.value;
            v.pressed = false;
            emit send_ui_action(mapping.action, mapping.channel, v);
        }
    }
}

void GUIView::keyReleaseEvent(QKeyEvent* event)
{
    // A key held down produces repeated release events as well; taking those for real would end a
    // temporary value while the key is still down.
    if (event->isAutoRepeat()) {
        QMainWindow::keyReleaseEvent(event);
        return;
    }
    const QKeySequence released(QKeyCombination(event->modifiers(), Qt::Key(event->key())));
    release_shortcuts(&released);
    QMainWindow::keyReleaseEvent(event);
}

// Covers the releases that keyReleaseEvent cannot see, since they go to whichever window has
// become active.
void GUIView::changeEvent(QEvent* event)
{
    // A key held while the window loses the keyboard never reports its release here:
    // undo its temporary values now so they do not stay in force.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        release_shortcuts(nullptr);
    QMainWindow::changeEvent(event);
}

} // namespace dj::view
