/*
 * Turns engine reports into one number, m_level, that a skin indicator shows as a meter, disc,
 * progress display or on/off light. The constructor cuts the pictures from the skin texture and
 * subscribes to the feed that its source needs; resize_received then derives scaled copies from
 * those originals. Position and property reports set the level and ask for a repaint, while meter
 * reports just store it until the event loop is about to wait. Album art views keep the track's
 * cover as an extra frame behind the skin's own, and ring-shaped length views let the loop graphic
 * be dragged. Both rely on the load, unload and loop reports to discard the images of the previous
 * track or loop.
 */
#include "view/visual_view.h"

#include "app/app_settings.h"
#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/effect_reports.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "model/tables.h"
#include "model/visual.h"
#include "view/engine_feed.h"
#include "view/library_access.h"
#include "view/skin_geometry.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace dj::view {

namespace {

QImage stretched(const QImage& source, QSize size)
{
    // The size is raised to at least 1 by 1, because a painter cannot draw on an empty image. The
    // fill is needed as a new QImage holds undefined pixels.
    QImage out(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(out.rect(), source);
    return out;
}

// count pieces of size from the grid at origin, perRow to a row (all in one row when
// perRow is not above 0), row by row.
QList<QImage> cutGrid(const QImage* texture, QPoint origin, QSize size, int count, int perRow)
{
    QList<QImage> pieces;
    // An absent texture or grid gives an empty list, which callers later test to see whether the
    // skin supplies these graphics.
    if (!texture || texture->isNull() || !picture_present(origin) || size.isEmpty())
        return pieces;
    // With five pieces and three to a row, piece 4 comes from column 1 (4 % 3) of row 1 (4 / 3).
    const int row = perRow > 0 ? perRow : std::max(1, count);
    for (int k = 0; k < count; ++k)
        pieces.append(texture->copy(QRect(origin + QPoint((k % row) * size.width(), (k / row) * size.height()), size)));
    return pieces;
}

// The range covers EqualizerOnoff (14) to FxOnoff (20) in the Source list below, so the two must
// be changed together.
bool onOffSource(int source)
{
    return source >= 14 && source <= 20;
}

// The order is fixed: the skin element's source number is compared with these values and also
// indexes dj::UIVisualSources for the tooltip. A new entry in the middle would shift the ones
// after it.
enum Source {
    Beat = 0, RotationSource, Arm, Level, LevelLeft, LevelRight, Cpu, Position, SamplePosition, Progress,
    ArrangerPosition, AlbumArt, Battery, ArrangerSelected, EqualizerOnoff, ArrangerOnoff, LoopOnoff, CueOnoff,
    SamplerOnoff, SequencerOnoff, FxOnoff, RecordingBuffer
};

// One turn of a disc at 33 turns a minute, in seconds.
constexpr double kTurn = 60.0 / 33.0;

} // namespace

// Without an element the members keep their defaults and no pictures are cut. The steps depend on
// order: the geometry comes before the deck tint, which is made in the widget's current size, and
// the masks come before app_settings_changed, which needs the deck mask.
visual_view::visual_view(QWidget* parent, const dj::model::visual* element, QImage* texture)
    : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    if (element) {
        m_skinPos = skin_relative_pos(parent, element->pos);
        m_skinSize = element->size;
        m_channel = element->chan;
        m_source = element->source;
        m_factor = element->factor;
        m_type = element->type;
        m_orientation = element->orientation;
        m_direction = element->direction;
    }
    setGeometry(QRect(m_skinPos, m_skinSize));
    if (element) {
        const QImage background = premultiplied(cut_picture(texture, element->pos, element->size));
        if (!background.isNull())
            m_background = QPixmap::fromImage(background);
    }
    // An opaque widget promises Qt to paint every one of its pixels, and Qt then leaves out what
    // lies behind it. The types and on/off sources listed here do not make that promise.
    const bool drawsOwnBackground = !(m_type == Rotation || m_type == Custom || m_type == LengthInCircles
                                      || m_type == LengthInSegments || onOffSource(m_source));
    if (drawsOwnBackground)
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    if (element && m_type == Custom) {
        if (m_source == AlbumArt)
            connect(library_access::instance(), &library_access::updateCoverForTrack, this,
                    &visual_view::updateCoverForTrack);
        if (element->nb > 0 && element->nbx > 0)
            m_frames = cutGrid(texture, element->custom_graph_pos, element->size, element->nb, element->nbx);
    }
    if (m_type == LengthInSegments)
        setMouseTracking(true);
    if (element && m_type == LengthInCircles) {
        // Without tracking, move events arrive only while a button is held, and the hand cursor
        // could not appear on hovering over the loop.
        setMouseTracking(true);
        // A count of 0 still cuts one ring, because the number is raised to at least 1.
        m_lengthRings = cutGrid(texture, element->length_graph_pos, element->length_size,
                                std::max(1, element->nb_length), element->nbx_length);
        for (const QImage& ring : cutGrid(texture, element->loop_graph_pos, element->length_size,
                                          std::max(1, element->nb_loop), element->nbx_loop))
            m_loopRings.append(premultiplied(ring));
    } else if (element) {
        // Apart from the ring type, indicators let mouse events through to the widget beneath
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_up = cut_picture(texture, element->up_graph_pos, element->size);
        m_down = cut_picture(texture, element->down_graph_pos, element->size);
    }
    if (element) {
        const QImage clip = cut_picture(texture, element->clipmask, element->size);
        if (!clip.isNull())
            m_clipMask = QBitmap::fromImage(clip.convertToFormat(QImage::Format_Mono));
        const QImage deck = cut_picture(texture, element->deck_mask, element->size);
        if (!deck.isNull())
            m_deckMask = QBitmap::fromImage(deck.convertToFormat(QImage::Format_Mono));
    }
    m_up = premultiplied(m_up);
    m_down = premultiplied(m_down);
    // Until the first resize_received the scaled pictures are the skin-size ones.
    m_scaledUp = m_up;
    m_scaledDown = m_down;
    m_scaledBackground = m_background;

    setObjectName(QStringLiteral("visual_view"));
    if (m_source >= 0 && m_source < int(dj::UIVisualSources.size()))
        setToolTip(QCoreApplication::translate("VisualString", dj::UIVisualSources[size_t(m_source)].help));
    connect(&global_settings, &app_settings::settings_changed, this, &visual_view::app_settings_changed);
    // The signal announces changes only, so the first deck tint has to be asked for here.
    app_settings_changed(SETTINGS_SKIN);

    // Only sources driven by the meters or by the playing position subscribe. The others get their
    // level through received_audio_property_changed.
    switch (m_source) {
    case Beat:
    case Level:
    case LevelLeft:
    case LevelRight:
    case Cpu:
    case Battery:
        engine_feed::instance()->followMeters(this, &visual_view::received_audio_visual_changed);
        // The meter reports only store their level; the picture follows it each time the
        // event loop is about to wait.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &visual_view::repaint_if_new_level);
        break;
    case RotationSource:
    case Position:
    case SamplePosition:
        engine_feed::instance()->followPositions(this, &visual_view::received_audio_position_changed);
        break;
    default:
        break;
    }
    setCursor(Qt::ArrowCursor);
}

visual_view::~visual_view() = default;

// Left empty because the scaled pictures are made in resize_received, which knows the skin's scale
// factors.
void visual_view::resizeEvent(QResizeEvent*) {}

bool visual_view::event(QEvent* event)
{
    return QWidget::event(event);
}

// update() merges several requests into one paint event, so the counter can run ahead of the
// number of paints.
void visual_view::request()
{
    ++m_requests;
    update();
}

// ---- scaling and tint ----------------------------------------------------------------

void visual_view::resize_received(float sx, float sy)
{
    // The factors are kept because a later change of step has to place the widget again without a
    // new resize.
    if (m_source == ArrangerSelected) {
        m_xScale = sx;
        m_yScale = sy;
        moveToStep();
    } else {
        setGeometry(skin_scaled_rect(m_skinPos, m_skinSize, sx, sy));
    }
    const QSize s = size().expandedTo(QSize(1, 1));
    // Each scaled picture is made from the unscaled original, so repeated resizing does not add up
    // blur.
    if (!(m_type == Custom || m_type == LengthInCircles || m_type == LengthInSegments) && !m_background.isNull())
        m_scaledBackground = m_background.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!m_up.isNull())
        m_scaledUp = stretched(m_up, s);
    if (!m_down.isNull())
        m_scaledDown = stretched(m_down, s);
    if (!m_clipMask.isNull()) {
        m_scaledClipMask = scaled_mask(m_clipMask, s, true);
        // The mask also cuts the widget's shape, so clicks outside it reach whatever lies behind.
        setMask(m_scaledClipMask);
    }
    // A composite that has not been built yet, or was cleared by a new track, is skipped here.
    if (!m_lengthRings.isEmpty() && !m_lengthComposite.isNull())
        m_scaledLengthComposite = stretched(m_lengthComposite, s);
    if (!m_loopRings.isEmpty() && !m_loopComposite.isNull())
        m_scaledLoopComposite = stretched(m_loopComposite, s);
    if (!m_frames.isEmpty() && !m_cover.isNull())
        m_scaledCover = stretched(m_cover, s);
}

// The offset is worked out in skin pixels and scaled afterwards. Neighbouring steps overlap by
// m_factor: with a width of 20 and a factor of 2, step 3 lies 54 pixels to the right. An
// orientation of 0 moves along x, others along y.
void visual_view::moveToStep()
{
    QPoint at = m_skinPos;
    if (m_orientation == 0)
        at.rx() += (m_skinSize.width() - m_factor) * m_selectedStep;
    else
        at.ry() += (m_skinSize.height() - m_factor) * m_selectedStep;
    setGeometry(skin_scaled_rect(at, m_skinSize, float(m_xScale), float(m_yScale)));
}

// Reacts to skin settings only, and only if the skin gave a deck mask. The tint is built from the
// mask in the widget's present size and the colour of its channel.
void visual_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category != SETTINGS_SKIN || m_deckMask.isNull())
        return;
    m_deckTint = deck_colour_layer(m_deckMask, size().expandedTo(QSize(1, 1)), m_channel);
    update();
}

// ---- sources -------------------------------------------------------------------------

void visual_view::received_audio_visual_changed(AUDIOEnum, int, QVariant value)
{
    const VisualsSource meters = value.canConvert<VisualsSource>() ? value.value<VisualsSource>() : VisualsSource();
    // Deck 1 or 2 by the channel; an indicator of no deck in particular (the master's)
    // shows the louder deck.
    auto perDeck = [&](size_t first) {
        if (m_channel == 1 || m_channel == 2)
            return double(meters.v[first + size_t(m_channel - 1)]);
        return double(std::max(meters.v[first], meters.v[first + 1]));
    };
    // The meters come in pairs, deck 1 first. For Beat, deck 2 reads entry 8. Level averages the
    // left and right pairs: for a master indicator with 0.2 and 0.6 on the left and 0.8 and 0.4 on
    // the right, it is (0.6 + 0.8) / 2 = 0.7.
    switch (m_source) {
    case Beat: m_level = perDeck(7); break;
    case Level: m_level = (perDeck(3) + perDeck(5)) * 0.5; break;
    case LevelLeft: m_level = perDeck(3); break;
    case LevelRight: m_level = perDeck(5); break;
    case Cpu: m_level = meters.v[1]; break;
    case Battery: m_level = meters.v[2]; break;
    default: break;
    }
}

void visual_view::received_audio_position_changed(AUDIOEnum, int channel, QVariant value)
{
    // The report holds both decks, so either deck's report will do and m_channel picks the entry.
    if ((channel != 1 && channel != 2) || (m_channel != 1 && m_channel != 2) || m_type == LengthInCircles
        || m_type == LengthInSegments)
        return;
    const AudioSongPos pos = value.canConvert<AudioSongPos>() ? value.value<AudioSongPos>() : AudioSongPos();
    const double p = pos.v[size_t(m_channel - 1)];
    switch (m_source) {
    case RotationSource:
        if (p >= 0 && m_trackLength > 0) {
            // The level is the fraction of the current turn. One turn takes about 1.818 seconds,
            // so at 5 seconds the disc has made 2.75 turns and the level is 0.75.
            m_level = (p - std::trunc(p / kTurn) * kTurn) / kTurn;
            repaint_if_new_level();
        }
        break;
    case Position:
        if (p >= 0 && m_trackLength > 0) {
            // A position past the reported length is held at 1. The length test above also keeps
            // the division away from zero while a new track's length is still unknown.
            m_level = std::min(1.0, p / m_trackLength);
            repaint_if_new_level();
        }
        break;
    case SamplePosition: {
        // Slots count from 1. The upper limit of 4 keeps the index below within the deck's own
        // block, and the list size guards the length lookup.
        if (m_samples.isEmpty() || m_selectedSlot < 1 || m_selectedSlot > 4 || m_selectedSlot > m_samples.size())
            break;
        // The first two entries are the decks, followed by four sample positions for each deck.
        // Slot 3 of deck 2 is entry 2 + 4 + 2 = 8.
        const double ps = pos.v[size_t(2 + (m_channel - 1) * 4 + m_selectedSlot - 1)];
        const double len = m_samples[m_selectedSlot - 1].length;
        if (ps >= 0 && len != 0) {
            m_level = std::min(1.0, ps / len);
            repaint_if_new_level();
        }
        break;
    }
    default:
        break;
    }
}

// A null composite is the sign that there is none: resizing skips it and hitsLoopGraphic reports
// no hit.
void visual_view::clearComposites()
{
    m_lengthComposite = m_scaledLengthComposite = QImage();
    m_loopComposite = m_scaledLoopComposite = QImage();
}

// A start of -1 means no loop. The length of 0 also makes handleMoveEvent fall back to the arrow
// cursor.
void visual_view::resetLoop()
{
    m_loopStart = -1.0;
    m_loopLength = 0.0;
    m_loopBeats = 1.0;
}

void visual_view::clearCoverImages()
{
    m_cover = QImage();
    m_scaledCover = QImage();
}

// The cover is the last frame, so removing the last one leaves the skin's own frames. The flag
// keeps a second call from taking one of those.
void visual_view::dropCoverFrame()
{
    if (m_coverFrame && m_frames.size() >= 2)
        m_frames.removeLast();
    m_coverFrame = false;
}

// Unlike dropCoverFrame, this also removes further frames of the skin, whether or not a cover was
// added.
void visual_view::keepFirstFrameOnly()
{
    while (m_frames.size() > 1)
        m_frames.removeLast();
    m_coverFrame = false;
}

// A null cover changes neither the frames nor the level, so callers may pass on a failed lookup.
void visual_view::addCover(const QImage& cover)
{
    if (cover.isNull())
        return;
    m_frames.append(cover);
    m_coverFrame = true;
    m_level = 1;
}

void visual_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    // A report without a value is dropped whatever its property, so even an unload must carry one.
    if (!value.isValid())
        return;
    const bool albumArt = m_type == Custom && m_source == AlbumArt;
    const bool lengthType = m_type == LengthInCircles || m_type == LengthInSegments;
    // Notices whatever their channel.
    switch (property) {
    case AUDIO_analysis_progress:
    case AUDIO_encode_progress: {
        if (m_source != Progress)
            return;
        int state = 0;
        double percent = 0;
        if (property == AUDIO_analysis_progress) {
            const AudioAnalyzeData r = payload_or_default<AudioAnalyzeData>(value);
            state = r.kind;
            percent = r.progress;
        } else {
            const AudioEncodeData r = payload_or_default<AudioEncodeData>(value);
            state = r.state;
            percent = r.progress;
        }
        if (state == 1) {
            // The report counts in percent and the level runs from 0 to 1, so 45 becomes 0.45.
            m_level = percent / 100.0;
            repaint_if_new_level();
        } else if (state == 2 || state == 3) {
            m_level = 0;
            // The last painted level is set along with the level, so that the next comparison
            // starts from the empty display that request() is about to draw.
            m_lastPainted = 0;
            request();
        }
        return;
    }
    case AUDIO_arranger_selected_step:
        if (m_source == ArrangerSelected && channel == 0) {
            m_selectedStep = int(payload_or_default<control_value>(value).number);
            moveToStep();
        }
        return;
    default:
        break;
    }
    // From here on a report must match the indicator's channel exactly. The notices above have
    // returned before this test.
    if (channel != m_channel)
        return;
    switch (property) {
    case AUDIO_track_length: {
        const AUDIOLength record = payload_or_default<AUDIOLength>(value);
        m_trackLength = record.length;
        if (lengthType)
            request();
        if (albumArt && record.ready) {
            clearCoverImages();
            // The path is set before the cover is asked for, because updateCoverForTrack refuses a
            // path that differs from m_trackPath.
            m_trackPath = record.file;
            dropCoverFrame();
            if (const dj::dbase::TrackPtr track = library_access::instance()->track(m_trackPath))
                library_access::instance()->processTracksCover(track, size(), QVariant());
        }
        break;
    }
    case AUDIO_cue_set:
        if (m_source == CueOnoff) {
            m_level = 1;
            request();
        }
        break;
    case AUDIO_cues_after_removal:
        if (m_source == CueOnoff) {
            m_level = 0;
            request();
        }
        break;
    case AUDIO_loaded_file:
        m_trackPath = value.toString();
        // Position reports are ignored while the length is 0, so the level stays at 0 until
        // AUDIO_track_length arrives for the new track.
        m_trackLength = 0;
        m_level = 0;
        if (lengthType) {
            clearComposites();
            resetLoop();
        }
        if (albumArt) {
            clearCoverImages();
            dropCoverFrame();
            if (const dj::dbase::TrackPtr track = library_access::instance()->track(m_trackPath)) {
                // A cover that can be had at once is added directly. Otherwise the library is
                // asked to process the track's cover.
                const QImage cover = library_access::instance()->coverImage(
                    track->columns[dj::dbase::Coverimage], track->columns[dj::dbase::AbsolutePath], size());
                if (!cover.isNull())
                    addCover(cover);
                else
                    library_access::instance()->processTracksCover(track, size(), QVariant());
            }
        }
        break;
    case AUDIO_gain:
    case AUDIO_eq_low:
    case AUDIO_eq_mid:
    case AUDIO_eq_high:
        if (m_source == EqualizerOnoff) {
            const AudioProp prop = payload_or_default<AudioProp>(value);
            // The index is the distance from AUDIO_gain, so the gain and the three equalizer
            // properties must stay consecutive in their enum. One control off its centre is enough
            // to light the indicator, and it goes out when the last one is back.
            m_neutral[size_t(property - AUDIO_gain)] = prop.value == prop.centre;
            m_level = std::all_of(m_neutral.begin(), m_neutral.end(), [](bool b) { return b; }) ? 0 : 1;
            request();
        }
        break;
    case AUDIO_effects:
        if (m_source == FxOnoff) {
            const AUDIOEffectBankReport report = payload_or_default<AUDIOEffectBankReport>(value);
            m_level = std::any_of(report.effects.begin(), report.effects.end(), [](const AUDIOEffect& e) { return e.on; })
                          ? 1
                          : 0;
            request();
        }
        break;
    case AUDIO_samples:
        if (m_source == SamplerOnoff || m_source == SamplePosition) {
            const AUDIOSamples report = payload_or_default<AUDIOSamples>(value);
            // SamplePosition needs the list and the slot for later position reports, so it only
            // stores them here. SamplerOnoff also lights up if at least one sample is playing.
            m_samples = report.samples;
            m_selectedSlot = report.slot;
            if (m_source == SamplerOnoff) {
                m_level = std::any_of(m_samples.begin(), m_samples.end(), [](const AUDIOSample& s) { return s.playing; })
                              ? 1
                              : 0;
                request();
            }
        }
        break;
    case AUDIO_loop: {
        const AUDIOLoop loop = payload_or_default<AUDIOLoop>(value);
        if (lengthType) {
            m_loopStart = loop.start;
            m_loopLength = loop.length;
            m_loopBeats = loop.beats;
            // The old composite shows the previous loop and must go before the repaint.
            m_loopComposite = m_scaledLoopComposite = QImage();
            request();
        } else if (m_source == LoopOnoff) {
            // A payload of another type yields a default loop whose start proves nothing, so the
            // type is checked as well as the start.
            m_level = value.canConvert<AUDIOLoop>() && loop.start != -1 ? 1 : 0;
            request();
        }
        break;
    }
    case AUDIO_track_unloaded:
        // The placeholder differs from the old path, so a cover that arrives late for the unloaded
        // track is refused.
        m_trackPath = QStringLiteral("?");
        m_trackLength = 0;
        m_level = 0;
        if (m_type == LengthInCircles) {
            clearComposites();
            resetLoop();
        }
        if (albumArt) {
            clearCoverImages();
            dropCoverFrame();
        }
        request();
        break;
    case AUDIO_arranger_playing:
        if (m_source == ArrangerOnoff) {
            m_level = value.toBool() ? 1 : 0;
            request();
        }
        break;
    case AUDIO_arranger_position:
        if (m_source == ArrangerPosition) {
            const double v = value.toDouble();
            // A negative position leaves the last level standing.
            if (v < 0)
                break;
            m_level = v;
            repaint_if_new_level();
        }
        break;
    case AUDIO_circular_buffer_status:
        if (m_source == RecordingBuffer) {
            m_level = payload_or_default<AUDIOCircularBufferStatus>(value).level;
            repaint_if_new_level();
        }
        break;
    default:
        break;
    }
}

void visual_view::updateCoverForTrack(QString path, QSize size, QVariant)
{
    if (path.isEmpty() || path != m_trackPath)
        return;
    // A size of 0 by 0 says that the track has no cover, so the view goes back to its first frame.
    if (size == QSize(0, 0)) {
        keepFirstFrameOnly();
        m_cover = QImage();
        request();
        return;
    }
    // A cover made for another size is meant for another view of the same track.
    if (size != this->size())
        return;
    // The old cover has to go before the new one is appended, which leaves the first frame
    // followed by the cover.
    keepFirstFrameOnly();
    clearCoverImages();
    if (const dj::dbase::TrackPtr track = library_access::instance()->track(path)) {
        const QImage cover = library_access::instance()->coverImage(track->columns[dj::dbase::Coverimage],
                                                                    track->columns[dj::dbase::AbsolutePath], size);
        addCover(cover);
    }
    request();
}

// ---- loop drag -----------------------------------------------------------------------

bool visual_view::hitsLoopGraphic(QPoint at) const
{
    // The bounds are checked before the pixel is read. A wholly transparent pixel is 0, so just
    // the drawn part of the loop counts as a hit.
    return !m_loopComposite.isNull() && m_loopComposite.valid(at) && m_loopComposite.pixel(at) != 0;
}

// A press on the loop only arms the drag. handleMoveEvent starts it once the pointer has moved far
// enough, so a plain click does nothing.
void visual_view::mousePressEvent(QMouseEvent* event)
{
    if (m_type != LengthInCircles || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (hitsLoopGraphic(at)) {
        m_dragPending = true;
        m_pressPoint = at;
    }
}

void visual_view::mouseMoveEvent(QMouseEvent* event)
{
    handleMoveEvent(event->position().toPoint());
}

void visual_view::mouseReleaseEvent(QMouseEvent*)
{
    m_dragPending = false;
}

void visual_view::handleMoveEvent(QPoint pos)
{
    if (m_type != LengthInCircles)
        return;
    // The two flags record which cursor is set, so that setCursor is not called on every mouse
    // move.
    auto showArrow = [&] {
        if (!m_arrowShown) {
            setCursor(Qt::ArrowCursor);
            m_arrowShown = true;
            m_handShown = false;
        }
    };
    if (m_loopComposite.isNull() || m_loopLength <= 0 || !hitsLoopGraphic(pos)) {
        showArrow();
        return;
    }
    if (!m_handShown) {
        setCursor(Qt::OpenHandCursor);
        m_handShown = true;
        m_arrowShown = false;
    }
    // The distance is the sum of both axes: moving 6 across and 4 down counts as 10.
    if (m_dragPending && (pos - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        auto* data = new QMimeData;
        // The dragged text is the channel number alone, which tells the receiver whose loop is
        // being moved.
        data->setText(QString::number(m_channel));
        run_move_drag(this, data);
        // Disarmed after the drag, so that further moves do not start another without a new press.
        m_dragPending = false;
    }
}

} // namespace dj::view
