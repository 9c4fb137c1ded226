#include "view/textzone_view.h"

#include "app/app_settings.h"
#include "app/helpers.h"
#include "model/textzone.h"
#include "model/tables.h"
#include "view/GUIView.h"
#include "view/engine_feed.h"
#include "view/skin_geometry.h"

#include <QDoubleValidator>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace dj::view {

namespace {

// One timer moves the long lines of every zone; it runs while a zone has one.
struct ScrollClock {
    QTimer timer;
    int zones = 0;
    ScrollClock()
    {
        timer.setSingleShot(false);
        timer.setInterval(132);
    }
};

ScrollClock& scrollClock()
{
    static ScrollClock* clock = new ScrollClock;
    return *clock;
}

// How far a line `overflow` pixels too wide is moved at scroll step `offset`: it waits
// at either end, then moves two pixels a step.
int scrollShift(int overflow, int offset)
{
    const int period = 2 * overflow + 14;
    const int r = offset % period;
    const int t = r <= overflow + 7 ? r : period - r;
    return std::clamp(t - 3, 0, overflow);
}

QString decodeEscapes(QString text)
{
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    text.replace(QLatin1String("%%"), QLatin1String("%"));
    return text;
}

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
    build(parent, &zone);
    if (QObject* hub = findAncestor(this, QStringLiteral("resizable_skin"))) {
        connect(this, SIGNAL(do_action(UIActionEnum,int,control_value)), hub,
                SLOT(receive_action(UIActionEnum,int,control_value)));
        connect(hub, SIGNAL(send_audio_property_changed(AUDIOEnum,int,QVariant)), this,
                SLOT(received_audio_property_changed(AUDIOEnum,int,QVariant)));
    }
}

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
    connect(&clock.timer, &QTimer::timeout, this, &textzone_view::scroll_timer_timedout);
    _scroll_connected = true;
    if (++clock.zones == 1)
        clock.timer.start();
}

void textzone_view::leaveScroll()
{
    if (!_scroll_connected)
        return;
    ScrollClock& clock = scrollClock();
    disconnect(&clock.timer, &QTimer::timeout, this, &textzone_view::scroll_timer_timedout);
    _scroll_connected = false;
    if (--clock.zones == 0)
        clock.timer.stop();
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
    setGeometry(QRect(_base_pos, _base_size));
    if (model)
        for (dj::text_info segment : model->texts) {
            segment.text = decodeEscapes(segment.text);
            _texts.append(segment);
        }
    _channel = model && model->chan > 0 ? model->chan : 1;
    _texts.erase(std::remove_if(_texts.begin(), _texts.end(), [](const dj::text_info& s) { return s.text.isEmpty(); }),
                 _texts.end());
    _current_text = _texts.isEmpty() ? -1 : 0;

    _clock_timer.setSingleShot(true);
    _clock_timer.setTimerType(Qt::PreciseTimer);  // a clock turns on its second, not before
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
        QFont font = _texts[0].font;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * getDpiYRatio());
        // The first segment's font fitted to the zone's height.
        while (QFontMetrics(font).height() > height() && font.pointSize() > 0)
            font.setPointSize(font.pointSize() - 1);
        _texts[0].font = font;
    }
    bool anyAlert = false;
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
    _text_image = QImage(_base_size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    _text_image.fill(Qt::transparent);
    markDirty();

    _recording_timer.setSingleShot(false);
    _recording_timer.setInterval(1000);
    connect(&_recording_timer, &QTimer::timeout, this, &textzone_view::repaintAndIncrementRecordingTimer);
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
    if (_visual_source == 6) {
        connect(engine_feed::instance(), &engine_feed::send_audio_visuals_changed, this,
                &textzone_view::received_audio_visual_changed);
        _visual_connected = true;
    }
}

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

void textzone_view::resetBools()
{
    const QString format = currentFormat();
    for (const TFStringId& row : TFStringIds)
        _has_placeholder[size_t(row.id)] = format.contains(QLatin1String(row.text), Qt::CaseInsensitive);
    _uses_samples = has(TF_sample) || has(TF_mainsample);
    _uses_effect_name = has(TF_currenteffect) || has(TF_maineffect);
    _uses_position = has(TF_spent) || has(TF_Pspent) || has(TF_Bspent) || has(TF_left) || has(TF_Pleft) || has(TF_Bleft);
    _uses_stretch = has(TF_Pbpm) || has(TF_Ptime) || has(TF_Pleft) || has(TF_Pcue) || has(TF_Ptocue) || has(TF_Pfromcue);
    _uses_bpm = has(TF_bpm) || has(TF_Pbpm);
    _uses_pitch = has(TF_pitch) || has(TF_pitchrange);
    _uses_key = has(TF_key) || has(TF_pkey);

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
    _text_image.fill(Qt::transparent);
    _needs_render = false;
    const dj::text_info* segment = current();
    const std::optional<QString> pending = std::exchange(_pending_text, std::nullopt);
    _scroll_overflows.clear();
    if (!segment) {
        _shown_text.clear();
        return;
    }
    ++_renders;
    _shown_text = pending ? *pending : parse_text(segment->text);
    QPainter p(&_text_image);
    p.setPen(segment->color.isValid() ? segment->color : QColor(Qt::white));
    p.setFont(segment->font);
    const Qt::Alignment align = alignmentOf(segment->align);
    const QStringList lines = _shown_text.split(QLatin1Char('\n'));
    const QFontMetrics metrics(segment->font);
    const int lh = metrics.height();
    const int W = _base_size.width(), H = _base_size.height();
    bool scrolled = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int lineWidth = metrics.horizontalAdvance(line);
        QRect box(0, lh * i, W, H);
        if (segment->scroll && lineWidth > W) {
            joinScroll();
            scrolled = true;
            const int overflow = lineWidth - W;
            _scroll_overflows.append(overflow);
            box = QRect(-scrollShift(overflow, _scroll_offset), lh * i, lineWidth, H);
        }
        if (_uses_bpm) {
            if (lines.size() > 1 && i == lines.size() - 1) {
                QFont small(QStringLiteral("Arial"));
                small.setPointSizeF(11 * getDpiYRatio());
                small.setWeight(QFont::Normal);
                p.setFont(small);
                p.drawText(box.translated(0, -7), int(Qt::AlignRight | Qt::TextExpandTabs), line);
                p.setFont(segment->font);
            } else {
                p.drawText(box, int(Qt::AlignRight | Qt::TextExpandTabs), line);
            }
        } else {
            p.drawText(box, int(align | Qt::TextExpandTabs), line);
        }
    }
    if (!scrolled) {
        leaveScroll();
        _scroll_offset = 0;
    }
}

void textzone_view::paintEvent(QPaintEvent*)
{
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

void textzone_view::resizeEvent(QResizeEvent*) {}

void textzone_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(_base_pos, _base_size, x_scale, y_scale));
}

void textzone_view::scroll_timer_timedout()
{
    const int before = _scroll_offset;
    _scroll_offset += 2;
    // A step at either end, where the line waits, shows nothing new.
    bool moved = _needs_render || _scroll_overflows.isEmpty();
    for (int overflow : std::as_const(_scroll_overflows))
        moved = moved || scrollShift(overflow, before) != scrollShift(overflow, _scroll_offset);
    if (moved)
        forceRender(true);
}

void textzone_view::update_time_timedout()
{
    renderAndRepaint();
}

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
    if (segment && segment->resetcounter && _counter_running && nowMs() - _counter_time >= 1000) {
        _counter_time = nowMs();
    } else if (!_texts.isEmpty()) {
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
