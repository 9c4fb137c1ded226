/*
 * Moves a two-deck element model between skin XML, its fields and the editor's flat property
 * names. Per-deck fields are arrays indexed 0 and 1, while the outside names carry deck numbers 1
 * and 2: load and save append the number, and set_atribute takes it off again through deckOf. load
 * accepts alternative names for several children, but save writes only the primary ones. The names
 * listed by get_all_atributes and the tests in set_atribute have to stay in step, because a name
 * that matches no test is dropped silently.
 */
#include "model/rhythm.h"

#include "model/tables.h"

namespace dj::model {

using editor::ed_control_atribute;

namespace {
// Equals what get_point returns for a missing child, so comparing with it decides whether a
// fallback name is tried.
const QPoint kUnset(-1, -1);

// Ties an editor name, without its deck number, to the cbg_info point it edits, so that one loop
// in set_atribute serves both decks.
struct CbgPoint {
    const char* name;
    // A pointer to member: it names the field, and the deck is chosen later by applying it to
    // cbg[d].
    QPoint cbg_info::*field;
};
// Only QPoint fields fit here; cbg_size and cbg_deck_mask_size are converted with toSize and have
// their own tests in set_atribute.
const CbgPoint kCbgPoints[] = {
    {"cbg-pos", &cbg_info::cbg_pos},
    {"cbg-background-pos", &cbg_info::cbg_background_pos},
    {"cbg-active-graph-pos", &cbg_info::cbg_active_graph_pos},
    {"cbg-inactive-graph-pos", &cbg_info::cbg_inactive_graph_pos},
    {"cbg-deck-mask-graph-pos", &cbg_info::cbg_deck_mask_graph_pos},
    {"cbg-deck-mask", &cbg_info::cbg_deck_mask},
    {"cbg-beat", &cbg_info::cbg_beat},
};

// The deck (0 or 1) of an editor name made of base and a deck number 1 or 2; -1 otherwise.
int deckOf(const QString& name, const char* base)
{
    const QLatin1String b(base);
    // The exact length keeps names with a common beginning apart and ensures there is a last
    // character to read. "cbg-deck-mask-size1" has 19 characters, so it fails for the base
    // "cbg-deck-mask", which needs 14.
    if (name.size() != b.size() + 1 || !name.startsWith(b))
        return -1;
    const QChar d = name.at(name.size() - 1);
    // "cbg-pos2" gives 1, while "cbg-pos3" gives -1, which a caller has to rule out before using
    // the result as an index.
    return d == QLatin1Char('1') ? 0 : d == QLatin1Char('2') ? 1 : -1;
}
} // namespace

rhythm::rhythm()
{
    add_ref();
}

void rhythm::load(const QDomElement& e)
{
    // Sets pos first, because every get_point call below resolves "+" values against it.
    get_control_geometry(e);
    normal = get_point(e, QStringLiteral("normal"));
    if (normal == kUnset)
        normal = get_point(e, QStringLiteral("up"));
    chann = format::read_channel(e);
    type = table_value(UIRhythmTypes, e.attribute(QStringLiteral("type")), type);
    pos_indicator = get_point(e, QStringLiteral("pos-indicator"));
    pos_indicator_size = get_size(e, QStringLiteral("pos-indicator-size"));

    for (int d = 0; d < 2; ++d) {
        const QString n = QString::number(d + 1);
        // The other deck's number: d = 0 gives n = 1 and m = 2, d = 1 gives n = 2 and m = 1. Deck
        // 1 thus falls back to "chan1_active1" for graph_pos and to "chan1_active2" for
        // graph_unselected_pos.
        const QString m = QString::number(2 - d);
        // A point set under the primary name wins; legacy is read only when that name yields
        // kUnset.
        auto point = [&](const QString& name, const QString& legacy) {
            QPoint p = get_point(e, name);
            if (p == kUnset && !legacy.isEmpty())
                p = get_point(e, legacy);
            return p;
        };
        graph_pos[d] = point(QStringLiteral("graph-pos") + n, QStringLiteral("chan") + n + QStringLiteral("_active") + n);
        // A missing colour attribute gives an invalid colour, which save then writes as black.
        graph_color[d] = format::to_color(e.attribute(QStringLiteral("graph-color") + n));
        graph_unselected_pos[d] = point(QStringLiteral("graph-unselected-pos") + n,
                                        QStringLiteral("chan") + n + QStringLiteral("_active") + m);
        graph_unselected_color[d] = format::to_color(e.attribute(QStringLiteral("graph-unselected-color") + n));
        graph_all_pos[d] = point(QStringLiteral("graph-all-pos") + n, QStringLiteral("both_active") + n);
        graph_all_color[d] = format::to_color(e.attribute(QStringLiteral("graph-all-color") + n));
        deck_mask[d] = get_point(e, QStringLiteral("deck-mask") + n);

        QDomElement bar = e.firstChildElement(QStringLiteral("cbg") + n);
        // With neither a "cbg" nor a "grid" element for this deck, cbg[d] keeps the values it had.
        if (bar.isNull())
            bar = e.firstChildElement(QStringLiteral("grid") + n);
        if (!bar.isNull()) {
            cbg_info& c = cbg[d];
            // get_point uses this model's pos even for children of the bar, so a "+" value is
            // relative to the whole element and not to the bar.
            c.cbg_pos = get_point(bar, QStringLiteral("cbg-pos"));
            if (c.cbg_pos == kUnset)
                c.cbg_pos = get_point(bar, QStringLiteral("pos"));
            c.cbg_size = get_size(bar, QStringLiteral("cbg-size"));
            // A missing size reads as (-1, -1), so this is the size counterpart of the kUnset
            // test.
            if (c.cbg_size == QSize(-1, -1))
                c.cbg_size = get_size(bar, QStringLiteral("size"));
            c.cbg_background_pos = get_point(bar, QStringLiteral("cbg-background-pos"));
            c.cbg_active_graph_pos = get_point(bar, QStringLiteral("cbg-active-graph-pos"));
            // Unlike the graph fallbacks above, these names do not vary with the deck: "active1"
            // is the active graph and "active2" the inactive one in both bars.
            if (c.cbg_active_graph_pos == kUnset)
                c.cbg_active_graph_pos = get_point(bar, QStringLiteral("active1"));
            c.cbg_inactive_graph_pos = get_point(bar, QStringLiteral("cbg-inactive-graph-pos"));
            if (c.cbg_inactive_graph_pos == kUnset)
                c.cbg_inactive_graph_pos = get_point(bar, QStringLiteral("active2"));
            c.cbg_deck_mask_graph_pos = get_point(bar, QStringLiteral("cbg-deck-mask-graph-pos"));
            c.cbg_deck_mask = get_point(bar, QStringLiteral("cbg-deck-mask"));
            c.cbg_beat = get_point(bar, QStringLiteral("cbg-beat"));
            c.cbg_deck_mask_size = get_size(bar, QStringLiteral("cbg-deck-mask-size"));
        }

        const QDomElement cue = e.firstChildElement(QStringLiteral("cue") + n);
        if (!cue.isNull()) {
            cue_graph_pos[d] = get_point(cue, QStringLiteral("cue-graph-pos"));
            // The first set point of "cue-graph-pos", "up" and "down" is kept, in that order.
            if (cue_graph_pos[d] == kUnset)
                cue_graph_pos[d] = get_point(cue, QStringLiteral("up"));
            if (cue_graph_pos[d] == kUnset)
                cue_graph_pos[d] = get_point(cue, QStringLiteral("down"));
            cue_size[d] = get_size(cue, QStringLiteral("cue-size"));
            if (cue_size[d] == QSize(-1, -1))
                cue_size[d] = get_size(cue, QStringLiteral("size"));
            // A mask of at least 1 by 1 overrides both size children, and only its size is used: a
            // 30 by 20 mask makes cue_size 30 by 20 wherever it lies. A missing mask reads as the
            // null rectangle, whose width is 0, and changes nothing.
            const QRect mask = get_rect(cue, QStringLiteral("mask"));
            if (mask.width() >= 1 && mask.height() >= 1)
                cue_size[d] = mask.size();
            cue_font[d].fromString(cue.attribute(QStringLiteral("cue-font")));
            cue_font_color[d] = format::to_color(cue.attribute(QStringLiteral("cue-font-color")));
            // Read after the cue's own attributes so that the font and colour given by this child
            // take precedence over them.
            const QDomElement text = cue.firstChildElement(QStringLiteral("text"));
            if (!text.isNull()) {
                cue_font[d].fromString(text.attribute(QStringLiteral("font")));
                const QString px = text.attribute(QStringLiteral("size"));
                // Applied after fromString, since a font description carries a size of its own.
                // Text that is no integer, such as "12px", converts to 0 and is skipped, as QFont
                // accepts only pixel sizes above 0.
                if (!px.isEmpty() && format::to_int(px) > 0)
                    cue_font[d].setPixelSize(format::to_int(px));
                cue_font_color[d] = format::to_color(text.attribute(QStringLiteral("color")));
            }
        }
    }
}

QDomElement rhythm::save(QDomDocument& doc) const
{
    QDomElement e = doc.createElement(QStringLiteral("rhythm"));
    e.setAttribute(QStringLiteral("chann"), format::channel_text(chann));
    e.setAttribute(QStringLiteral("type"), table_name(UIRhythmTypes, type, 1));
    put_control_geometry(doc, e);
    put_size(doc, e, QStringLiteral("pos-indicator-size"), pos_indicator_size);
    put_point(doc, e, QStringLiteral("pos-indicator"), pos_indicator, true);
    put_point(doc, e, QStringLiteral("normal"), normal, true);
    for (int d = 0; d < 2; ++d) {
        const QString n = QString::number(d + 1);
        put_point(doc, e, QStringLiteral("graph-pos") + n, graph_pos[d], true);
        e.setAttribute(QStringLiteral("graph-color") + n, format::color_text(graph_color[d]));
        put_point(doc, e, QStringLiteral("graph-unselected-pos") + n, graph_unselected_pos[d], true);
        e.setAttribute(QStringLiteral("graph-unselected-color") + n, format::color_text(graph_unselected_color[d]));
        put_point(doc, e, QStringLiteral("graph-all-pos") + n, graph_all_pos[d], true);
        e.setAttribute(QStringLiteral("graph-all-color") + n, format::color_text(graph_all_color[d]));
        put_point(doc, e, QStringLiteral("deck-mask") + n, deck_mask[d], true);
        const cbg_info& c = cbg[d];
        // The bar is written only with a positive size and a non-negative position; otherwise its
        // other points are left out with it. A size of 100 by 0 drops the element, while a
        // position of (0, 0) is accepted.
        if (c.cbg_size.width() > 0 && c.cbg_size.height() > 0 && c.cbg_pos.x() >= 0 && c.cbg_pos.y() >= 0) {
            QDomElement bar = doc.createElement(QStringLiteral("cbg") + n);
            // Children of the bar carry no deck number, because the element name already has it;
            // the editor calls the same point "cbg-pos1" or "cbg-pos2".
            put_point(doc, bar, QStringLiteral("cbg-pos"), c.cbg_pos, true);
            put_size(doc, bar, QStringLiteral("cbg-size"), c.cbg_size);
            put_point(doc, bar, QStringLiteral("cbg-background-pos"), c.cbg_background_pos, true);
            put_point(doc, bar, QStringLiteral("cbg-active-graph-pos"), c.cbg_active_graph_pos, true);
            put_point(doc, bar, QStringLiteral("cbg-inactive-graph-pos"), c.cbg_inactive_graph_pos, true);
            put_point(doc, bar, QStringLiteral("cbg-deck-mask-graph-pos"), c.cbg_deck_mask_graph_pos, true);
            put_size(doc, bar, QStringLiteral("cbg-deck-mask-size"), c.cbg_deck_mask_size);
            put_point(doc, bar, QStringLiteral("cbg-deck-mask"), c.cbg_deck_mask, true);
            put_point(doc, bar, QStringLiteral("cbg-beat"), c.cbg_beat, true);
            e.appendChild(bar);
        }
        // Written for both decks without a condition, since the font and colour attributes have a
        // text form even when the position and size are unset.
        QDomElement cue = doc.createElement(QStringLiteral("cue") + n);
        put_point(doc, cue, QStringLiteral("cue-graph-pos"), cue_graph_pos[d], true);
        put_size(doc, cue, QStringLiteral("cue-size"), cue_size[d]);
        cue.setAttribute(QStringLiteral("cue-font"), cue_font[d].toString());
        cue.setAttribute(QStringLiteral("cue-font-color"), format::color_text(cue_font_color[d]));
        e.appendChild(cue);
    }
    return e;
}

QList<ed_control_atribute> rhythm::get_all_atributes() const
{
    QList<ed_control_atribute> list;
    list << ed_control_atribute(QStringLiteral("chann"), chann)
         << format::enum_record(QStringLiteral("type"), type, table_names(UIRhythmTypes));
    ed_control_atribute s(QStringLiteral("size"), size);
    s.children << ed_control_atribute(QStringLiteral("pos"), pos);
    // Serves as the parent record for the graph points, colours and deck masks of both decks,
    // which the loop adds.
    ed_control_atribute p(QStringLiteral("pos-indicator-size"), pos_indicator_size);
    p.children << ed_control_atribute(QStringLiteral("pos-indicator"), pos_indicator)
               << ed_control_atribute(QStringLiteral("normal"), normal);
    for (int d = 0; d < 2; ++d) {
        const QString n = QString::number(d + 1);
        p.children << ed_control_atribute(QStringLiteral("graph-pos") + n, graph_pos[d])
                   << ed_control_atribute(QStringLiteral("graph-color") + n, graph_color[d])
                   << ed_control_atribute(QStringLiteral("graph-unselected-pos") + n, graph_unselected_pos[d])
                   << ed_control_atribute(QStringLiteral("graph-unselected-color") + n, graph_unselected_color[d])
                   << ed_control_atribute(QStringLiteral("graph-all-pos") + n, graph_all_pos[d])
                   << ed_control_atribute(QStringLiteral("graph-all-color") + n, graph_all_color[d])
                   << ed_control_atribute(QStringLiteral("deck-mask") + n, deck_mask[d]);
    }
    // Appended only after the loop: the list stores copies, so children added to p later would not
    // appear in it.
    list << s << p;
    for (int d = 0; d < 2; ++d) {
        const QString n = QString::number(d + 1);
        const cbg_info& c = cbg[d];
        ed_control_atribute bar(QStringLiteral("cbg-size") + n, c.cbg_size);
        bar.children << ed_control_atribute(QStringLiteral("cbg-pos") + n, c.cbg_pos)
                     << ed_control_atribute(QStringLiteral("cbg-background-pos") + n, c.cbg_background_pos)
                     << ed_control_atribute(QStringLiteral("cbg-active-graph-pos") + n, c.cbg_active_graph_pos)
                     << ed_control_atribute(QStringLiteral("cbg-inactive-graph-pos") + n, c.cbg_inactive_graph_pos)
                     << ed_control_atribute(QStringLiteral("cbg-deck-mask-graph-pos") + n, c.cbg_deck_mask_graph_pos);
        // The deck mask and beat points are grouped under their own size record, separate from the
        // bar's, though all of them live in the same cbg_info.
        ed_control_atribute dm(QStringLiteral("cbg-deck-mask-size") + n, c.cbg_deck_mask_size);
        dm.children << ed_control_atribute(QStringLiteral("cbg-deck-mask") + n, c.cbg_deck_mask)
                    << ed_control_atribute(QStringLiteral("cbg-beat") + n, c.cbg_beat);
        ed_control_atribute cue(QStringLiteral("cue-size") + n, cue_size[d]);
        cue.children << ed_control_atribute(QStringLiteral("cue-graph-pos") + n, cue_graph_pos[d])
                     << ed_control_atribute(QStringLiteral("cue-font") + n, cue_font[d])
                     << ed_control_atribute(QStringLiteral("cue-font-color") + n, cue_font_color[d]);
        list << bar << dm << cue;
    }
    return list;
}

void rhythm::set_atribute(const QString& name, const QVariant& v)
{
    // Handles "pos" and "size" for the whole element; the per-deck names that contain those words
    // are not equal to them and go on to the tests below.
    if (set_geometry_atribute(name, v))
        return;
    if (name == QLatin1String("type")) {
        if (table_has(UIRhythmTypes, v.toInt()))  // a type without a name is refused
            type = v.toInt();
        return;
    }
    if (name == QLatin1String("pos-indicator")) {
        pos_indicator = v.toPoint();
        return;
    }
    if (name == QLatin1String("pos-indicator-size")) {
        pos_indicator_size = v.toSize();
        return;
    }
    if (name == QLatin1String("chann")) {
        chann = v.toInt();
        return;
    }
    if (name == QLatin1String("normal")) {
        normal = v.toPoint();
        return;
    }
    // For "cbg-beat2" the last row matches with d = 1, and the edit goes to cbg[1].cbg_beat.
    for (const CbgPoint& f : kCbgPoints) {
        const int d = deckOf(name, f.name);
        if (d >= 0) {
            cbg[d].*f.field = v.toPoint();
            return;
        }
    }
    // Each test stores the deck in d and enters its branch only for 0 or 1. Since deckOf compares
    // the whole base and the length, the order of the tests does not matter: "cue-font-color1"
    // cannot be taken for "cue-font", nor "cbg-deck-mask1" for "deck-mask".
    int d;
    if ((d = deckOf(name, "cbg-size")) >= 0) {
        cbg[d].cbg_size = v.toSize();
    } else if ((d = deckOf(name, "cbg-deck-mask-size")) >= 0) {
        cbg[d].cbg_deck_mask_size = v.toSize();
    } else if ((d = deckOf(name, "graph-pos")) >= 0) {
        graph_pos[d] = v.toPoint();
    } else if ((d = deckOf(name, "graph-unselected-pos")) >= 0) {
        graph_unselected_pos[d] = v.toPoint();
    } else if ((d = deckOf(name, "graph-all-pos")) >= 0) {
        graph_all_pos[d] = v.toPoint();
    } else if ((d = deckOf(name, "deck-mask")) >= 0) {
        deck_mask[d] = v.toPoint();
    } else if ((d = deckOf(name, "cue-graph-pos")) >= 0) {
        cue_graph_pos[d] = v.toPoint();
    } else if ((d = deckOf(name, "cue-size")) >= 0) {
        cue_size[d] = v.toSize();
    } else if ((d = deckOf(name, "graph-color")) >= 0) {
        format::color_from_variant(v, graph_color[d]);
    } else if ((d = deckOf(name, "graph-unselected-color")) >= 0) {
        format::color_from_variant(v, graph_unselected_color[d]);
    } else if ((d = deckOf(name, "graph-all-color")) >= 0) {
        format::color_from_variant(v, graph_all_color[d]);
    } else if ((d = deckOf(name, "cue-font-color")) >= 0) {
        // A value that is neither a colour nor a colour name resets the cue colour to an invalid
        // one, which save writes as black.
        if (!format::color_from_variant(v, cue_font_color[d]))
            cue_font_color[d] = QColor();
    } else if ((d = deckOf(name, "cue-font")) >= 0) {
        // A value that is neither a font nor a font description puts the default font back in
        // place.
        if (!format::font_from_variant(v, cue_font[d]))
            cue_font[d] = QFont();
    }
}

} // namespace dj::model
