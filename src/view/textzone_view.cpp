/*
 * Turns a zone's format text into a picture and keeps it current. Both constructors end in build,
 * which copies the segments, fits the font, sets up the timers and creates an editor where one is
 * needed. A refresh parses the current segment and marks the zone only if the text differs; the
 * rendering itself waits for paintEvent, so several refreshes before a paint cost one render.
 * drawText decides whether the zone takes part in the shared scroll clock, and from then on a tick
 * only moves line pictures already drawn. A click changes the segment, and resetBools must then
 * run before the next render, because the placeholder flags steer alignment, feeds and scrolling.
 */
#include "view/textzone_view.h"

#include "app/app_settings.h"
#include "app/helpers.h"
#include "model/textzone.h"
#include "model/tables.h"
#include "view/GUIView.h"
#include "view/engine_feed.h"
#include "view/skin_geometry.h"

#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <utility>

namespace dj::view {

namespace {

// One timer moves the long lines of every zone, in steps of 132 ms counted from when the
// first of them started. It runs while a zone has such a line, and wakes only for a step
// at which a line moves (or a zone shows a running time): the steps where the lines wait
// at their ends pass without a wake.
constexpr int kScrollStepMs = 132;

// State shared by the zones that scroll. The step number is the elapsed time divided by 132 ms, so
// 600 ms is step 4, and it reads 0 while no zone is joined.
struct ScrollClock {
    QTimer timer;
    QElapsedTimer since;
    qint64 planned = 0;  // the step the timer is set for
    QList<textzone_view*> zones;
    ScrollClock()
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
    }
    qint64 now() const { return since.isValid() ? since.elapsed() / kScrollStepMs : 0; }
};

// The clock is created at first use and never deleted, so a zone destroyed late in the program's
// exit can still leave it.
ScrollClock& scrollClock()
{
    static ScrollClock* clock = [] {
        auto* c = new ScrollClock;
        QObject::connect(&c->timer, &QTimer::timeout, [] { textzone_view::scrollClockTick(); });
        return c;
    }();
    return *clock;
}

// How far a line `overflow` pixels too wide is moved at scroll step `offset`: it waits
// at either end, then moves two pixels a step.
int scrollShift(int overflow, int offset)
{
    if (overflow <= 0)
        return 0;  // a line that fits stands
    // The offset grows by 2 a step. With overflow 10 the period is 34: offsets 0 and 2 give 0,
    // offset 4 gives 1, offsets 14 to 20 hold at 10, offset 22 gives 9, and offset 32 is back at
    // 0. A full cycle is therefore overflow + 7 steps.
    const int period = 2 * overflow + 14;
    const int r = offset % period;
    const int t = r <= overflow + 7 ? r : period - r;
    return std::clamp(t - 3, 0, overflow);
}

// Applied once to each segment as build stores it, so the line breaks drawText splits at are real
// characters by then.
QString decodeEscapes(QString text)
{
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    text.replace(QLatin1String("%%"), QLatin1String("%"));
    return text;
}

// No vertical flag is given, so text sits at the top of its box; drawText relies on this when it
// places line i at i times the line height. An unknown value gives no flags, which Qt draws from
// the left.
Qt::Alignment alignmentOf(int align)
{
    switch (align) {
    case 0: return Qt::AlignLeft;
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::Alignment();
    }
}

} // namespace

textzone_view::textzone_view(QWidget* parent, const dj::model::textzone* model, QImage*)
    : QWidget(parent)
{
    build(parent, model);
}

textzone_view::textzone_view(QWidget* parent, QString descriptor)
    : QWidget(parent)
{
    // flag;channel;flag;format;colour;font;scroll;resetcounter;align;width;height;flag;flag
    const QStringList f = descriptor.split(QLatin1Char(';'));
    // A descriptor with too few fields reads as empty strings: numbers become 0 and the font stays
    // the default. The scroll and reset flags are off only for an exact "0", so a missing field
    // turns them on.
    auto field = [&](int i) { return i < f.size() ? f.at(i) : QString(); };
    dj::model::textzone zone;
    zone.pos = QPoint(0, 0);
    zone.size = QSize(field(9).toInt(), field(10).toInt());
    zone.chan = int(get_channel_id_by_name(field(1)));
    dj::text_info segment;
    segment.text = field(3);
    segment.color = QColor(field(4));
    if (!field(5).isEmpty())
        segment.font.fromString(field(5));
    segment.scroll = field(6) != QLatin1String("0");
    segment.resetcounter = field(7) != QLatin1String("0");
    segment.align = dj::table_value(dj::UITextAligns, field(8), 2);
    zone.texts = {segment};
    // The local zone may be passed by address because build copies what it needs and keeps no
    // pointer to it.
    build(parent, &zone);
    // The hub is known only as a QObject, so the connections go by signature text and are checked
    // at run time, not by the compiler. Without such an ancestor the caption still draws but gets
    // no reports.
    if (QObject* hub = findAncestor(this, QStringLiteral("resizable_skin"))) {
        connect(this, SIGNAL(do_action(UIActionEnum,int,control_value)), hub,
                SLOT(receive_action(UIActionEnum,int,control_value)));
        connect(hub, SIGNAL(send_audio_property_changed(AUDIOEnum,int,QVariant)), this,
                SLOT(received_audio_property_changed(AUDIOEnum,int,QVariant)));
    }
}

// The shared clock holds plain pointers to its zones, so a zone has to take itself off the list
// before it goes.
textzone_view::~textzone_view()
{
    leaveScroll();
}

bool textzone_view::scrollTimerRunning()
{
    return scrollClock().timer.isActive();
}

void textzone_view::joinScroll()
{
    if (_scroll_connected)
        return;
    ScrollClock& clock = scrollClock();
    if (clock.zones.isEmpty())
        clock.since.start();
    _scroll_connected = true;
    // Chosen so that the offset shown carries on without a jump: joining at step 100 with offset
    // 10 sets the start to 95, and step 101 then gives offset 12.
    _scroll_start = clock.now() - _scroll_offset / 2;
    clock.zones.append(this);
}

void textzone_view::leaveScroll()
{
    if (!_scroll_connected)
        return;
    ScrollClock& clock = scrollClock();
    _scroll_connected = false;
    clock.zones.removeOne(this);
    // The last zone out stops the timer and the time count, so the next zone to join starts again
    // at step 0.
    if (clock.zones.isEmpty()) {
        clock.timer.stop();
        clock.since.invalidate();
    }
}

void textzone_view::scrollClockTick()
{
    ScrollClock& clock = scrollClock();
    const qint64 step = clock.planned;
    // The loop runs over a copy, so a zone that joins or leaves meanwhile cannot upset it. Every
    // zone gets the same planned step, even when the timer fires late, which keeps them moving
    // together.
    for (textzone_view* zone : QList<textzone_view*>(clock.zones))
        zone->scrollTo(step);
    planScroll(step);
}

void textzone_view::planScroll(qint64 shown)
{
    ScrollClock& clock = scrollClock();
    if (clock.zones.isEmpty())
        return;
    // Steps missed by a late wake are skipped. Taking the larger value also keeps a slightly early
    // wake from planning the step just shown a second time.
    const qint64 from = std::max(clock.now(), shown);
    qint64 next = std::numeric_limits<qint64>::max();
    for (const textzone_view* zone : std::as_const(clock.zones))
        next = std::min(next, zone->nextScrollStep(from));
    clock.planned = next;
    // The delay is measured from the common start, so lateness does not add up: for step 5 at 600
    // ms elapsed it is 660 - 600 = 60 ms.
    clock.timer.start(int(std::max<qint64>(0, next * kScrollStepMs - clock.since.elapsed())));
}

// Finds the first later step at which a line would stand elsewhere than it does now. With overflow
// 10, start 0 and offset 0, step 1 still gives shift 0 and step 2 gives 1, so the result is 2 and
// one wake is saved.
qint64 textzone_view::nextScrollStep(qint64 from) const
{
    // A running time shows at every step, as does a text not drawn yet.
    if (showsTime() || _needs_render || _scroll_overflows.isEmpty())
        return from + 1;
    int longest = 0;
    for (int overflow : _scroll_overflows)
        longest = std::max(longest, overflow);
    // The longest line repeats after longest + 7 steps, so this range covers its whole cycle, both
    // waits included.
    for (qint64 step = from + 1; step <= from + longest + 8; ++step) {
        const int offset = int(2 * (step - _scroll_start));
        for (int overflow : _scroll_overflows)
            if (scrollShift(overflow, offset) != scrollShift(overflow, _scroll_offset))
                return step;
    }
    return from + 1;
}

// Brings the zone to a shared step. The offset is stored even when nothing moves, so the zone
// stays in time with the clock while its lines wait at an end.
void textzone_view::scrollTo(qint64 step)
{
    const int before = _scroll_offset;
    _scroll_offset = int(2 * (step - _scroll_start));
    // A step at either end, where the line waits, shows nothing new.
    bool moved = _needs_render || _scroll_overflows.isEmpty() || showsTime();
    for (int overflow : std::as_const(_scroll_overflows))
        moved = moved || scrollShift(overflow, before) != scrollShift(overflow, _scroll_offset);
    if (!moved)
        return;
    // Handing the shown text over as pending spares a parse and lets the paint take the branch
    // that only shifts pictures. If a render is already due or a time is shown, the text must be
    // built afresh instead.
    if (!_needs_render && !showsTime()) {
        // The text stands; only its place changes. The zones that move at this step
        // paint together.
        _pending_text = _shown_text;
        _needs_render = true;
        update();
    } else {
        forceRender(false);
    }
}

void textzone_view::build(QWidget* parent, const dj::model::textzone* model)
{
    _song_pos.fill(-1.0);
    _song_pos[0] = _song_pos[1] = 0.0;
    _alert.code = DJERROR_clear;
    _alert.priority = 4096;
    _alert.channel = 0;
    _parse_time = nowMs();
    _counter_time = nowMs();

    if (model) {
        _base_pos = skin_relative_pos(parent, model->pos);
        _base_size = model->size;
    }
    // The geometry has to be set before the font is fitted below, since that loop measures against
    // height().
    setGeometry(QRect(_base_pos, _base_size));
    if (model)
        for (dj::text_info segment : model->texts) {
            segment.text = decodeEscapes(segment.text);
            _texts.append(segment);
        }
    _channel = model && model->chan > 0 ? model->chan : 1;
    // Empty segments are dropped before the current index is set, so a click cannot step to a
    // blank one. With none left the index is -1 and current() returns null.
    _texts.erase(std::remove_if(_texts.begin(), _texts.end(), [](const dj::text_info& s) { return s.text.isEmpty(); }),
                 _texts.end());
    _current_text = _texts.isEmpty() ? -1 : 0;

    _clock_timer.setSingleShot(true);
    _clock_timer.setTimerType(Qt::PreciseTimer);  // a clock's second is a second
    _clock_timer.setInterval(1000);
    connect(&_clock_timer, &QTimer::timeout, this, &textzone_view::update_time_timedout);
    setObjectName(QStringLiteral("textzone_view"));

    resetBools();

    _alert_timer.setSingleShot(true);
    _alert_timer.setInterval(10000);
    connect(&_alert_timer, &QTimer::timeout, this, &textzone_view::alert_time_timedout);
    _blink_timer.setSingleShot(false);
    _blink_timer.setInterval(700);
    connect(&_blink_timer, &QTimer::timeout, this, &textzone_view::blink_alert_time_timedout);

    if (!_texts.isEmpty()) {
        // Only the first segment's font is scaled and fitted; the others are used as the skin
        // gives them. A font sized in pixels reports a point size of -1, so it is neither scaled
        // nor shrunk.
        QFont font = _texts[0].font;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * getDpiYRatio());
        // The first segment's font fitted to the zone's height.
        while (QFontMetrics(font).height() > height() && font.pointSize() > 0)
            font.setPointSize(font.pointSize() - 1);
        _texts[0].font = font;
    }
    bool anyAlert = false;
    // All segments are searched, not just the one showing, so the status text is ready when a
    // click brings up the alert segment.
    for (const dj::text_info& s : _texts)
        anyAlert = anyAlert || s.text.contains(QLatin1String("%alert"), Qt::CaseInsensitive);
    if (anyAlert)
        _status_text = tr("Ready...");

    _editable = model && model->editable;
    _caps_lock = (model && model->capslock) || (!_texts.isEmpty() && _texts[0].capslock);
    if (_editable) {
        _editor = new QLineEdit(this);
        _editor->setMinimumSize(_base_size);
        _editor->setGeometry(QRect(QPoint(0, 0), _base_size));
        _editor->setMaxLength(6);
        if (!_texts.isEmpty())
            _editor->setFont(_texts[0].font);
        _editor->setFrame(false);
        _editor->setValidator(new QDoubleValidator(_editor));
        QPalette palette = _editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::white);
        _editor->setPalette(palette);
        const int align = _texts.isEmpty() ? 2 : _texts[0].align;
        _editor->setAlignment(align == 0   ? Qt::AlignLeft | Qt::AlignVCenter
                              : align == 1 ? Qt::AlignRight | Qt::AlignVCenter
                                           : Qt::AlignCenter);
        connect(_editor, &QLineEdit::returnPressed, this, &textzone_view::bpmEdited);
    }
    init_tooltip(currentFormat());
    // The picture keeps the unscaled skin size. It is at least one pixel each way because an empty
    // QImage is null and cannot be painted on.
    _text_image = QImage(_base_size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    _text_image.fill(Qt::transparent);
    markDirty();

    _recording_timer.setSingleShot(false);
    _recording_timer.setInterval(1000);
    connect(&_recording_timer, &QTimer::timeout, this, &textzone_view::repaintAndIncrementRecordingTimer);
    // Errors are forwarded only if the top-level window is a GUIView at this moment; the link is
    // not made later if the zone moves to another window.
    if (auto* hub = qobject_cast<GUIView*>(window()); hub)
        connect(this, &textzone_view::send_error, hub, &GUIView::received_error);

    if (!_texts.isEmpty() && _texts[0].text.contains(QLatin1String("%sample"), Qt::CaseInsensitive)) {
        // A sample-name editor takes the editor slot of a zone that is also editable.
        delete _editor;
        _editor = new QLineEdit(this);
        _sample_editor = true;
        _editor->setFixedSize(_base_size.expandedTo(QSize(1, 1)));
        _editor->setFont(_texts[0].font);
        _editor->setFrame(false);
        _editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        _editor->setStyleSheet(QStringLiteral("QLineEdit{background:black;color:white;}"));
        _editor->hide();
        connect(_editor, &QLineEdit::editingFinished, this, &textzone_view::editFinished);
    }

    // A zone that shows the processor load follows the engine's meter report.
    for (const dj::text_info& s : _texts)
        if (s.text.contains(QLatin1String("%cpu")))
            _visual_source = 6;
    // Unlike the position feed, which resetBools sets per segment, this one is chosen from all
    // segments and stays connected when a click changes the segment.
    if (_visual_source == 6) {
        _visual_connected = true;
        engine_feed::instance()->followMeters(this, &textzone_view::received_audio_visual_changed);
    }
}

// The pointer refers into _texts, so it must not be kept across a change to that list. Callers
// have to allow for null, which means the zone has no segments.
const dj::text_info* textzone_view::current() const
{
    return _current_text >= 0 && _current_text < _texts.size() ? &_texts[_current_text] : nullptr;
}

QString textzone_view::currentFormat() const
{
    const dj::text_info* s = current();
    return s ? s->text : QString();
}

bool textzone_view::segmentHolds(const char* text) const
{
    return currentFormat().contains(QLatin1String(text), Qt::CaseInsensitive);
}

// Recomputes what depends on the current segment's format, so it has to follow each change of
// _current_text. The test is a plain substring search: a placeholder whose text begins a longer
// one is flagged along with it.
void textzone_view::resetBools()
{
    const QString format = currentFormat();
    for (const TFStringId& row : TFStringIds)
        _has_placeholder[size_t(row.id)] = format.contains(QLatin1String(row.text), Qt::CaseInsensitive);
    _uses_samples = has(TF_sample) || has(TF_mainsample);
    _uses_effect_name = has(TF_currenteffect) || has(TF_maineffect);
    _uses_position = has(TF_spent) || has(TF_Pspent) || has(TF_Bspent) || has(TF_left) || has(TF_Pleft) || has(TF_Bleft);
    // The pitch in percent is the stretch ratio's: a deck reports its pitch before its new
    // ratio, so a zone that showed it only at the pitch report would show the ratio before.
    _uses_stretch = has(TF_Pbpm) || has(TF_Ptime) || has(TF_Pleft) || has(TF_Pcue) || has(TF_Ptocue) || has(TF_Pfromcue)
                    || has(TF_pitch_percent);
    _uses_bpm = has(TF_bpm) || has(TF_Pbpm);
    _uses_pitch = has(TF_pitch) || has(TF_pitchrange);
    _uses_key = has(TF_key) || has(TF_pkey);

    // The old connection is dropped first; otherwise a second segment with a position would have
    // the slot called twice for each report.
    if (_position_connected)
        disconnect(engine_feed::instance(), &engine_feed::send_audio_position_changed, this,
                   &textzone_view::received_audio_position_changed);
    _position_connected = false;
    if (_uses_position) {
        _position_connected = true;
        engine_feed::instance()->followPositions(this, &textzone_view::received_audio_position_changed);
    }
}

void textzone_view::init_tooltip(const QString& format)
{
    QString tip;
    auto holds = [&](const char* t) { return format.contains(QLatin1String(t), Qt::CaseInsensitive); };
    if (holds("%title"))
        tip += tr("Song Title\n");
    if (holds("%author"))
        tip += tr("Artist Name\n");
    if (holds("%album"))
        tip += tr("Album Name\n");
    if (holds("%left") || holds("%Pleft"))
        tip += tr("Remaining Time\n");
    if (holds("%spent") || holds("%Pspent"))
        tip += tr("Current Time\n");
    if (holds("%bpm") || holds("%Pbpm"))
        tip += tr("BPM for song\n");
    if (tip.endsWith(QLatin1Char('\n')))
        tip.chop(1);
    _tooltip_text = tip;
    setToolTip(tip);
}

// Parses the current segment and tells whether a paint is needed. The parsed text is kept for that
// paint so it is not built twice. When a render is already due the answer is true even for equal
// text, and the newer text replaces the pending one.
bool textzone_view::textChanged()
{
    const dj::text_info* segment = current();
    const QString text = segment ? parse_text(segment->text) : QString();
    if (!_needs_render && text == _shown_text)
        return false;
    _pending_text = text;
    _needs_render = true;
    return true;
}

void textzone_view::renderAndUpdate()
{
    if (textChanged())
        update();
}

void textzone_view::renderAndRepaint()
{
    if (textChanged())
        repaint();
}

// Dropping the pending text makes the coming paint parse the format again, so it cannot show a
// text built before the change.
void textzone_view::forceRender(bool now)
{
    _pending_text.reset();
    _needs_render = true;
    if (now)
        repaint();
    else
        update();
}

void textzone_view::markDirty()
{
    _pending_text.reset();
    _needs_render = true;
}

// ---- rendering -------------------------------------------------------------------------

void textzone_view::update_transparent_text()
{
    // Three outcomes follow: no segment clears everything, a new text or segment is drawn in full,
    // and an unchanged text has only its line pictures placed again.
    _needs_render = false;
    const dj::text_info* segment = current();
    const std::optional<QString> pending = std::exchange(_pending_text, std::nullopt);
    if (!segment) {
        _shown_text.clear();
        _lines.clear();
        _lines_segment = -1;
        _scroll_overflows.clear();
        _text_image.fill(Qt::transparent);
        return;
    }
    const QString text = pending ? *pending : parse_text(segment->text);
    // The segment is compared as well as the text, since two segments may yield the same words in
    // another font, colour or alignment.
    if (text != _shown_text || _current_text != _lines_segment) {
        drawText(*segment, text);
        return;
    }
    // A scroll step shows the lines drawn before at another place.
    if (_lines.isEmpty())
        return;
    _text_image.fill(Qt::transparent);
    QPainter p(&_text_image);
    for (const TextLine& line : std::as_const(_lines))
        p.drawImage(line.at - QPoint(scrollShift(line.overflow, _scroll_offset), 0), line.image);
}

void textzone_view::drawText(const dj::text_info& segment, const QString& text)
{
    ++_renders;
    _shown_text = text;
    _lines_segment = _current_text;
    _lines.clear();
    const QVector<int> overflowsBefore = std::exchange(_scroll_overflows, {});
    QStringList lines = text.split(QLatin1Char('\n'));
    const QFontMetrics metrics(segment.font);
    const int lh = metrics.height();
    const int W = _base_size.width(), H = std::max(1, _base_size.height());
    // Texts come from tags and other outside input: a line is cut to what a zone can show
    // of it, keeping the end its alignment shows, before it is measured or drawn.
    constexpr int kMaxLineChars = 2048;
    for (QString& line : lines) {
        if (line.size() <= kMaxLineChars)
            continue;
        // A tempo zone is drawn right-aligned whatever its segment says, so the cut follows that
        // too. Of 5000 characters, right alignment keeps those from 2952 on, and centring those
        // from 1476 on.
        const int align = _uses_bpm ? 1 : segment.align;
        const qsizetype from = align == 0 ? 0 : align == 1 ? line.size() - kMaxLineChars
                                                            : (line.size() - kMaxLineChars) / 2;
        line = line.mid(from, kMaxLineChars);
    }
    // The picture of a scrolling line is at most this wide (and a few megapixels in all):
    // the scroll shows that much of the line.
    const int maxLineWidth = std::max(W, std::min(16384, (4 << 20) / H));
    QVector<int> widths;
    widths.reserve(lines.size());
    bool scrolled = false;
    for (const QString& line : lines) {
        widths.append(metrics.horizontalAdvance(line));
        scrolled = scrolled || (segment.scroll && widths.last() > W);
    }
    // Without a line that scrolls the text is drawn on the zone's picture. With one, each
    // line is drawn once into a picture of its box (which clips it as the zone's box
    // would) and the scroll steps place the pictures.
    _text_image.fill(Qt::transparent);
    QPainter zone(&_text_image);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        TextLine built;
        built.at = QPoint(0, lh * i);
        int boxWidth = W;
        if (segment.scroll && widths[i] > W) {
            boxWidth = std::min(widths[i], maxLineWidth);
            built.overflow = boxWidth - W;
            _scroll_overflows.append(built.overflow);
        }
        QPainter own;
        QPainter* p = &zone;
        // As soon as one line scrolls, every line gets its own picture. Those that fit keep
        // overflow -1, for which scrollShift returns 0, so they stand still beside the moving
        // ones.
        if (scrolled) {
            built.image = QImage(QSize(std::max(1, boxWidth), H), QImage::Format_ARGB32_Premultiplied);
            built.image.fill(Qt::transparent);
            own.begin(&built.image);
            p = &own;
        }
        p->setPen(segment.color);
        p->setFont(segment.font);
        QRect box(0, 0, boxWidth, H);
        int flags = int(alignmentOf(segment.align) | Qt::TextExpandTabs);
        if (_uses_bpm) {
            flags = int(Qt::AlignRight | Qt::TextExpandTabs);
            // In a tempo zone of several lines the last is a small caption, raised 7 pixels
            // towards the line above.
            if (lines.size() > 1 && i == lines.size() - 1) {
                QFont small(QStringLiteral("Arial"));
                small.setPointSizeF(11 * getDpiYRatio());
                small.setWeight(QFont::Normal);
                p->setFont(small);
                built.at.ry() -= 7;
            }
        }
        if (!scrolled) {
            p->drawText(box.translated(built.at), flags, line);
            continue;
        }
        p->drawText(box, flags, line);
        // The painter has to release the picture before it is drawn onto the zone and moved into
        // _lines.
        own.end();
        zone.drawImage(built.at - QPoint(scrollShift(built.overflow, _scroll_offset), 0), built.image);
        _lines.append(std::move(built));
    }
    // _lines is empty here, so a later paint with the same text keeps the picture as it is.
    if (!scrolled) {
        leaveScroll();
        _scroll_offset = 0;
        return;
    }
    // This does nothing for a zone already joined, so a changed text goes on from the current
    // offset.
    joinScroll();
    if (_scroll_overflows != overflowsBefore || !scrollTimerRunning())
        planScroll();  // another line: its first move may come sooner
}

void textzone_view::paintEvent(QPaintEvent*)
{
    // An editable zone draws no text of its own; its child line edit shows the value.
    if (!_editable) {
        if (_needs_render)
            update_transparent_text();
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), _text_image);
    }
    // While a timed alert is up the status line stays red between blinks.
    if (_alert_timer.isActive() && has(TF_alert) && !_blink_on)
        setRedBackground(true);
}

// Nothing to rebuild: the text picture stays at skin size and paintEvent stretches it to the
// widget.
void textzone_view::resizeEvent(QResizeEvent*) {}

// Scales from the skin geometry, so repeated resizes do not build up rounding errors.
void textzone_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(_base_pos, _base_size, x_scale, y_scale));
}

// Moves this zone alone, without the shared timer: start 95 and offset 10 lead to step 101 and
// offset 12.
void textzone_view::scroll_timer_timedout()
{
    // One step on from the step shown.
    scrollTo(_scroll_start + _scroll_offset / 2 + 1);
}

void textzone_view::update_time_timedout()
{
    renderAndRepaint();
}

// The time shown counts timer ticks instead of reading a clock. _recording_time must hold a valid
// time before the timer starts, because adding to an invalid QTime leaves it invalid; after 24
// hours it wraps to zero.
void textzone_view::repaintAndIncrementRecordingTimer()
{
    _recording_time = _recording_time.addMSecs(1000);
    _status_text = QStringLiteral("Recording... ") + _recording_time.toString(QStringLiteral("HH:mm:ss"));
    renderAndRepaint();
}

// ---- mouse -----------------------------------------------------------------------------

void textzone_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    renderAndUpdate();
    QWidget::enterEvent(event);
}

void textzone_view::mousePressEvent(QMouseEvent* event)
{
    if (_editable && _editor && !_sample_editor && event->button() == Qt::LeftButton)
        _editor->selectAll();
    const dj::text_info* segment = current();
    // On a segment with a resettable counter the first click restarts the stopwatch. A second
    // click within a second finds less than 1000 ms elapsed and moves on to the next segment, so
    // the others stay reachable.
    if (segment && segment->resetcounter && _counter_running && nowMs() - _counter_time >= 1000) {
        _counter_time = nowMs();
    } else if (!_texts.isEmpty()) {
        // The index wraps round: with three segments, 2 is followed by 0. With one it stays at 0,
        // but the zone is still drawn again.
        _current_text = (_current_text + 1) % int(_texts.size());
        resetBools();
        markDirty();  // another segment: its font, colour and alignment
    }
    renderAndUpdate();
    if (_texts.size() <= 1)
        QWidget::mousePressEvent(event); // ignored: the press goes on to the parent
    else
        event->accept();
}

} // namespace dj::view
