/*
 * Reads, writes and edits a deck's song position display: its song pictures, its cue markers and
 * its position indicator. load() tries the long attribute names first and falls back to short
 * names or a nested cues child, while save() writes only the long names. The editor methods share
 * one table of points, whose row order also decides how the points are grouped for display.
 */
#include "model/songpos.h"

#include "model/tables.h"

namespace dj::model {

using editor::ed_control_atribute;

namespace {
// Row order matters: get_all_atributes() lists rows 0 to 3 under size and rows 4 to 7 under
// cue-size by index. Put a new point after these, or adjust both loops. load() and save() do not
// use the table, so the point must be added there too.
const format::point_field<songpos> kPoints[] = {
    {"song-not-played-min", &songpos::song_not_played_min},
    {"song-not-played-max", &songpos::song_not_played_max},
    {"song-played-min", &songpos::song_played_min},
    {"song-played-max", &songpos::song_played_max},
    {"cue-normal", &songpos::cue_normal},
    {"cue-hover", &songpos::cue_hover},
    {"cue-pushed", &songpos::cue_pushed},
    {"cue-mask", &songpos::cue_mask},
    {"deck-mask", &songpos::deck_mask},
    {"pos-indicator", &songpos::pos_indicator},
};
} // namespace

songpos::songpos()
{
    add_ref();
}

void songpos::load(const QDomElement& e)
{
    chann = format::read_channel(e);
    type = table_value(UISongposTypes, e.attribute(QStringLiteral("type")), type);
    get_control_geometry(e);
    deck_mask = get_point(e, QStringLiteral("deck-mask"));
    // The alias is looked up only when the first name yields (-1, -1), so with both
    // song-played-min and selected present, song-played-min wins.
    auto withAlias = [&](const char* name, const char* alias) {
        QPoint p = get_point(e, QLatin1String(name));
        if (p == QPoint(-1, -1))
            p = get_point(e, QLatin1String(alias));
        return p;
    };
    song_not_played_min = withAlias("song-not-played-min", "down");
    song_not_played_max = withAlias("song-not-played-max", "volume");
    song_played_min = withAlias("song-played-min", "selected");
    song_played_max = withAlias("song-played-max", "volumeselected");
    cue_normal = get_point(e, QStringLiteral("cue-normal"));
    cue_hover = get_point(e, QStringLiteral("cue-hover"));
    cue_pushed = get_point(e, QStringLiteral("cue-pushed"));
    cue_mask = get_point(e, QStringLiteral("cue-mask"));
    cue_size = get_size(e, QStringLiteral("cue-size"));
    pos_indicator = get_point(e, QStringLiteral("pos-indicator"));
    pos_indicator_size = get_size(e, QStringLiteral("pos-indicator-size"));
    const QDomElement cues = e.firstChildElement(QStringLiteral("cues"));
    // A missing cue-size is the sign that the cues child applies. It then supplies all four cue
    // points as well as the size, replacing cue points read just above; with a cue-size present,
    // the child is ignored. The size must therefore be read before this test, and that read also
    // overwrites the 15 by 15 a new object starts with.
    if (cue_size == QSize(-1, -1) && !cues.isNull()) {
        cue_normal = get_point(cues, QStringLiteral("up"));
        cue_hover = get_point(cues, QStringLiteral("over"));
        cue_pushed = get_point(cues, QStringLiteral("down"));
        cue_mask = get_point(cues, QStringLiteral("clipmask"));
        cue_size = get_size(cues, QStringLiteral("size"));
    }
}

QDomElement songpos::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("songpos"));
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    // A type without a row in the table is written as row 0, waveform.
    e.setAttribute(QStringLiteral("type"), table_name(UISongposTypes, type, 0));
    put_control_geometry(doc, e);
    put_point(doc, e, QStringLiteral("song-not-played-min"), song_not_played_min, true);
    put_point(doc, e, QStringLiteral("song-not-played-max"), song_not_played_max, true);
    put_point(doc, e, QStringLiteral("song-played-min"), song_played_min, true);
    put_point(doc, e, QStringLiteral("song-played-max"), song_played_max, true);
    put_point(doc, e, QStringLiteral("deck-mask"), deck_mask, true);
    put_size(doc, e, QStringLiteral("cue-size"), cue_size);
    put_point(doc, e, QStringLiteral("cue-normal"), cue_normal, true);
    put_point(doc, e, QStringLiteral("cue-hover"), cue_hover, true);
    put_point(doc, e, QStringLiteral("cue-pushed"), cue_pushed, true);
    put_point(doc, e, QStringLiteral("cue-mask"), cue_mask, true);
    put_size(doc, e, QStringLiteral("pos-indicator-size"), pos_indicator_size);
    put_point(doc, e, QStringLiteral("pos-indicator"), pos_indicator, true);
    return e;
}

QList<ed_control_atribute> songpos::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    list << ed_control_atribute(QStringLiteral("chann"), chann)
         << format::enum_record(QStringLiteral("type"), type, table_names(UISongposTypes));
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos);
    for (int i = 0; i < 4; ++i)
        s.children << ed_control_atribute(QLatin1String(kPoints[i].name), this->*kPoints[i].field);
    s.children << ed_control_atribute(QStringLiteral("deck-mask"), deck_mask);
    ed_control_atribute c(QStringLiteral("cue-size"), cue_size);
    // Covers cue-normal, cue-hover, cue-pushed and cue-mask; the last two rows, deck-mask and
    // pos-indicator, are added by name.
    for (int i = 4; i < 8; ++i)
        c.children << ed_control_atribute(QLatin1String(kPoints[i].name), this->*kPoints[i].field);
    ed_control_atribute p(QStringLiteral("pos-indicator-size"), pos_indicator_size);
    p.children << ed_control_atribute(QStringLiteral("pos-indicator"), pos_indicator);
    list << s << c << p;
    return list;
}

void songpos::set_atribute(const QString& name, const QVariant& v)
{
    // Position, size and every point in the table are settled here, so only the channel, the type
    // and the two extra sizes need branches below.
    if (set_geometry_atribute(name, v) || format::set_point_field(*this, kPoints, name, v))
        return;
    if (name == QLatin1String("chann")) {
        chann = v.toInt();
    } else if (name == QLatin1String("type")) {
        if (table_has(UISongposTypes, v.toInt()))  // a type without a name is refused
            type = v.toInt();
    } else if (name == QLatin1String("cue-size")) {
        cue_size = v.toSize();
    } else if (name == QLatin1String("pos-indicator-size")) {
        pos_indicator_size = v.toSize();
    }
}

} // namespace dj::model
