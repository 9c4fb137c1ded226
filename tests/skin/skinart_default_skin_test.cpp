// The program's own default skin as the build writes it into the skin folder beside the
// program: file names and root attributes, every picture inside the texture, exact table
// keywords, and buttons whose state pictures can be told apart.

#include "skin_support.h"

#include "app/bus/ui_actions.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::model;

namespace {

// The names carry the expected window size, which the root attribute test parses back out of them,
// so a new entry must keep the same pattern.
const char* const kSkinNames[] = {"KELVRA_mac_1280X800.xml", "KELVRA_mac_1024X600.xml"};

// The skin folder the program reads at start-up: "skin" in the folder above its own
// (the tests run from <build>/tests, the program from <build>/bin).
QString programSkinFolder()
{
    return QDir::cleanPath(kt::binaryDir() + QStringLiteral("/skin"));
}

// env is declared before doc, so the temporary settings and folders are in place before the skin
// model is constructed and stay until after it is destroyed. The skin itself is still read from
// the build's folder, not from the temporary one.
class DefaultSkinArt : public ::testing::TestWithParam<const char*> {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can dereference
    // texture_image without checking it again.
    void SetUp() override
    {
        path = programSkinFolder() + QLatin1Char('/') + QLatin1String(GetParam());
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString() << " is missing: build the target default_skin";
        ASSERT_TRUE(doc.load_xml(path, false, nullptr, nullptr, nullptr, false));
        ASSERT_NE(doc.texture_image, nullptr);
        ASSERT_FALSE(doc.texture_image->isNull());
    }
    skintest::SkinEnv env;
    QString path;
    skin doc;
};

// Visits parents before their children, at any depth. The starting node itself is not passed to f,
// so a walk from doc.root reports what lies below the root.
void walk(const element_node& n, const std::function<void(const element_node&)>& f)
{
    for (const element_node* c : n.children) {
        f(*c);
        walk(*c, f);
    }
}

// Every picture an element model names, as a texture rectangle.
QList<QPair<QString, QRect>> pictures(const element_node& n)
{
    QList<QPair<QString, QRect>> out;
    // A negative coordinate marks a picture the skin does not name. One negative coordinate is
    // enough to leave it out, so callers see only pictures that have a position.
    auto add = [&out](const char* what, QPoint at, QSize size) {
        if (at.x() >= 0 && at.y() >= 0)
            out << qMakePair(QString::fromLatin1(what), QRect(at, size));
    };
    const control* m = n.model;
    if (!m)
        return out;
    const QSize own = m->size;
    // The first matching type wins. If a model type is added that derives from one listed here,
    // its branch must come before its base's, or its own pictures are missed.
    if (auto* b = dynamic_cast<const button*>(m)) {
        add("normal", b->normal, own);
        add("hover", b->hover, own);
        add("pressed", b->pressed, own);
        add("selected", b->selected, own);
        add("seleted-hover", b->seleted_hover, own);
        add("seleted-pushed", b->seleted_pushed, own);
        add("custom", b->custom, own);
        add("mask", b->mask, own);
        add("deck-mask", b->deck_mask, own);
    } else if (auto* s = dynamic_cast<const slider*>(m)) {
        if (s->orientation == 3) {
            // Frame grids: nbx frames per row, as many rows as the frame count needs.
            auto grid = [&](const char* what, QPoint at, int nb, int nbx) {
                // With nb 10 and nbx 4 there are (10 + 3) / 4 = 3 rows, giving a rectangle of 4 by
                // 3 frames, the last row partly unused. With nbx 0 the frames form a single row.
                // With nb 3 and nbx 8, qMin limits the width to the 3 frames that exist.
                const int perRow = nbx > 0 ? nbx : nb;
                const int rows = (nb + perRow - 1) / perRow;
                add(what, at, QSize(own.width() * qMin(nb, perRow), own.height() * rows));
            };
            grid("knob frames", s->normal, s->nb_normal, s->nbx_normal);
            grid("knob hover frames", s->selected, s->nb_hover, s->nbx_hover);
        } else {
            add("normal", s->normal, own);
            add("selected", s->selected, own);
        }
        // Thumbs have their own size, and both the knob and the track form of a slider may name
        // them, so they are added outside the branch.
        add("thumb-normal", s->thumb_normal, s->thumb_size);
        add("thumb-hover", s->thumb_hover, s->thumb_size);
        add("thumb-pushed", s->thumb_pushed, s->thumb_size);
    } else if (auto* p = dynamic_cast<const slider2d*>(m)) {
        add("normal", p->normal, own);
        add("thumb-normal", p->thumb_normal, p->thumb_size);
        add("thumb-hover", p->thumb_hover, p->thumb_size);
        add("thumb-pushed", p->thumb_pushed, p->thumb_size);
    } else if (auto* o = dynamic_cast<const songpos*>(m)) {
        add("song-not-played-min", o->song_not_played_min, own);
        add("song-not-played-max", o->song_not_played_max, own);
        add("song-played-min", o->song_played_min, own);
        add("song-played-max", o->song_played_max, own);
        add("cue-normal", o->cue_normal, o->cue_size);
        add("cue-hover", o->cue_hover, o->cue_size);
        add("cue-pushed", o->cue_pushed, o->cue_size);
        add("pos-indicator", o->pos_indicator, o->pos_indicator_size);
    } else if (auto* r = dynamic_cast<const rhythm*>(m)) {
        add("normal", r->normal, own);
        for (int d = 0; d < 2; ++d) {
            add("graph-pos", r->graph_pos[d], own);
            add("graph-unselected-pos", r->graph_unselected_pos[d], own);
            add("graph-all-pos", r->graph_all_pos[d], own);
            add("cue-graph-pos", r->cue_graph_pos[d], r->cue_size[d]);
        }
        add("pos-indicator", r->pos_indicator, r->pos_indicator_size);
    } else if (auto* v = dynamic_cast<const visual*>(m)) {
        add("up-graph-pos", v->up_graph_pos, own);
        add("down-graph-pos", v->down_graph_pos, own);
    } else if (auto* l = dynamic_cast<const logo*>(m)) {
        add("graph-pos", l->graph_pos, own);
    } else if (auto* pn = dynamic_cast<const panel*>(m)) {
        add("normal", pn->normal, own);
        add("hidden-graphic", pn->hidden_graphic, own);
    }
    return out;
}

TEST_P(DefaultSkinArt, RootAttributesMatchTheFileNameAndTheTextureLiesBesideIt)
{
    // "KELVRA_mac_<w>X<h>": the announced size is the window size.
    const QStringList wh = QFileInfo(path).completeBaseName().remove(QStringLiteral("KELVRA_mac_")).split(QLatin1Char('X'));
    // "KELVRA_mac_1280X800" leaves "1280" and "800". The split looks for a capital X, and stopping
    // on any other count protects the two index accesses below.
    ASSERT_EQ(wh.size(), 2);
    EXPECT_EQ(doc.width, wh[0].toInt());
    EXPECT_EQ(doc.height, wh[1].toInt());
    EXPECT_FALSE(doc.title.isEmpty());
    EXPECT_TRUE(doc.resizable);
    // Both sides are reduced to their folder, with cleanPath removing "." and ".." steps, so that
    // different spellings of one place compare equal.
    EXPECT_EQ(QFileInfo(QDir::cleanPath(doc.texture_path)).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(doc.deck_default_color[0].isValid());
    EXPECT_TRUE(doc.deck_default_color[1].isValid());
    EXPECT_NE(doc.deck_default_color[0], doc.deck_default_color[1]);

    // The window background is the texture's top-left area; the preview lies below it.
    const QRect texture = doc.texture_image->rect();
    EXPECT_TRUE(texture.contains(QRect(0, 0, doc.width, doc.height)));
    EXPECT_TRUE(doc.preview_rect.isValid());
    EXPECT_TRUE(texture.contains(doc.preview_rect));
    // Rows count from 0: an 800 pixel high background fills rows 0 to 799, so row 800 is the first
    // the preview may use.
    EXPECT_GE(doc.preview_rect.top(), doc.height);
}

TEST_P(DefaultSkinArt, EveryElementAndPictureLiesInsideWindowAndTexture)
{
    const QRect window(0, 0, doc.width, doc.height);
    const QRect texture = doc.texture_image->rect();
    int pictureCount = 0;
    // Returning early skips only the checks on this node. The walk still goes down into a group,
    // so the elements inside it are tested.
    walk(doc.root, [&](const element_node& n) {
        if (!n.model || n.type == ELEMENT_group)
            return;
        const QRect geometry = n.model->get_geometry();
        // Touching the window's edge is allowed, but a null geometry (no width and no height)
        // fails, because QRect::contains answers false for it.
        EXPECT_TRUE(window.contains(geometry))
            << element_tag(n.type).toStdString() << " at " << geometry.x() << "," << geometry.y();
        for (const auto& [what, rect] : pictures(n)) {
            ++pictureCount;
            // A valid rectangle is at least one pixel in each direction, so this catches a picture
            // that has a position but whose size was not given.
            EXPECT_TRUE(rect.isValid()) << element_tag(n.type).toStdString() << " " << what.toStdString();
            EXPECT_TRUE(texture.contains(rect))
                << element_tag(n.type).toStdString() << " " << what.toStdString() << " at " << rect.x() << ","
                << rect.y() << " " << rect.width() << "x" << rect.height();
            // Pictures never come from the window background, except a panel's own.
            if (n.type != ELEMENT_panel)
                EXPECT_GE(rect.top(), doc.height) << element_tag(n.type).toStdString() << " " << what.toStdString();
        }
    });
    // The checks above sit inside loops and would pass on an empty skin; this lower bound makes a
    // skin that yields few or no pictures fail.
    EXPECT_GT(pictureCount, 100);
}

TEST_P(DefaultSkinArt, KeywordsAreWrittenAsTheActionTableHasThem)
{
    // Legacy aliases would read too; the default skin uses the table's own keywords.
    QStringList keywords;
    // Reads the raw XML and not the models, because the spelling used in the file is what is being
    // tested. It is a std::function so that the lambda can call itself through the captured
    // reference.
    std::function<void(const QDomElement&)> collect = [&](const QDomElement& e) {
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            for (const char* a : {"action", "actionH", "actionV"})
                if (c.hasAttribute(QLatin1String(a)))
                    keywords << c.attribute(QLatin1String(a));
            collect(c);
        }
    };
    collect(doc.document.documentElement());
    ASSERT_FALSE(keywords.isEmpty());
    for (const QString& k : keywords) {
        // The keyword goes to an id and back. An alias would still find an id, but the way back
        // gives the table's own spelling, which differs from k.
        const UIActionEnum id = control::get_action_id(k);
        EXPECT_NE(id, UI_nothing) << k.toStdString();
        EXPECT_EQ(get_action_keyword(id), k);
    }
    // The controls a two-deck set needs are all there.
    for (const char* needed : {"play_pause", "cue_stop", "sync", "toggle_keylock", "pitch", "pitch_bend", "pitch_range",
                               "hot_cue", "loop_in", "loop_out", "loop_half", "loop_double", "loop", "high", "medium",
                               "bass", "kill_high", "kill_medium", "kill_bass", "gain", "set_pass_filter_amount", "level",
                               "pfl_select", "toggle_effect", "browse_effect", "bank_wetness", "sample_play",
                               "scratch_mode", "crossfader", "master_volume", "headphone_volume", "headphone_mix",
                               "close", "minimize", "maximize", "settings", "record", "show_panel", "hide_panel",
                               "set_effect_param1", "set_effect_param2"})
        EXPECT_TRUE(keywords.contains(QLatin1String(needed))) << needed;
}

TEST_P(DefaultSkinArt, ButtonStatesAndKnobFramesDiffer)
{
    const QImage& tex = *doc.texture_image;
    int buttons = 0, knobs = 0;
    walk(doc.root, [&](const element_node& n) {
        if (auto* b = dynamic_cast<const button*>(n.model)) {
            ++buttons;
            // The order matters: the first three are the off states and the last three the on
            // states, so a count of 3 below compares exactly the off states.
            const QPoint states[] = {b->normal, b->hover, b->pressed, b->selected, b->seleted_hover, b->seleted_pushed};
            // Six distinct pictures: the user sees hover, press and the on state. A one-shot
            // key has no on state, so that it never stays lit: three.
            const bool oneShot = b->selected.x() < 0;
            // The on states come together or not at all: a button with a selected picture but no
            // hover picture for it fails here. Only the loop extract action may go without them.
            EXPECT_EQ(oneShot, b->seleted_hover.x() < 0);
            EXPECT_EQ(oneShot, b->seleted_pushed.x() < 0);
            if (oneShot)
                EXPECT_EQ(b->action, UI_loop_extract);
            const int count = oneShot ? 3 : 6;
            // Compares each unordered pair once: 15 pairs for six states, 3 for a one-shot key.
            // The copies are compared by pixels, so two positions holding the same drawing count
            // as equal.
            for (int i = 0; i < count; ++i)
                for (int j = i + 1; j < count; ++j)
                    EXPECT_NE(tex.copy(QRect(states[i], b->size)), tex.copy(QRect(states[j], b->size)))
                        << get_action_keyword(b->action).toStdString() << " states " << i << " and " << j;
        } else if (auto* s = dynamic_cast<const slider*>(n.model); s && s->orientation == 3) {
            ++knobs;
            const int perRow = s->nbx_normal > 0 ? s->nbx_normal : s->nb_normal;
            const int last = s->nb_normal - 1;
            // Frames run left to right, then down. With 10 frames, 4 per row, the last is index 9:
            // column 9 % 4 = 1, row 9 / 4 = 2, so it lies one width right and two heights below
            // the first.
            const QPoint lastFrame = s->normal + QPoint((last % perRow) * s->size.width(), (last / perRow) * s->size.height());
            EXPECT_GT(s->nb_normal, 2);
            // Only the two ends of the knob's travel are compared; neighbouring frames may look
            // alike without failing.
            EXPECT_NE(tex.copy(QRect(s->normal, s->size)), tex.copy(QRect(lastFrame, s->size)))
                << get_action_keyword(s->action).toStdString();
        }
    });
    // As with the picture count, these minimums keep the test from passing when the walk finds
    // hardly any buttons or knobs.
    EXPECT_GT(buttons, 30);
    EXPECT_GT(knobs, 10);
}

TEST_P(DefaultSkinArt, PagesOfEachGroupHaveShowAndHideButtons)
{
    // The window shows and hides the panel registered under the value's text exactly.
    QStringList panelIds, shown, hidden;
    walk(doc.root, [&](const element_node& n) {
        // Only panels directly under a group count as pages; others need no buttons. The type test
        // comes first because the static_cast relies on it.
        if (n.type == ELEMENT_panel && n.parent && n.parent->type == ELEMENT_group)
            panelIds << static_cast<const panel*>(n.model)->id;
        if (auto* b = dynamic_cast<const button*>(n.model)) {
            if (b->action == UI_show_panel)
                shown << b->value.text;
            else if (b->action == UI_hide_panel)
                hidden << b->value.text;
        }
    });
    ASSERT_GE(panelIds.size(), 2);
    for (const QString& id : panelIds) {
        EXPECT_TRUE(shown.contains(id)) << id.toStdString();
        EXPECT_TRUE(hidden.contains(id)) << id.toStdString();
    }
    // The reverse direction: a button whose text matches no page would do nothing useful. With the
    // loop above, the ids shown, the ids hidden and the pages must be the same set, while several
    // buttons for one page are fine.
    for (const QString& id : shown + hidden)
        EXPECT_TRUE(panelIds.contains(id)) << "no panel " << id.toStdString();
}

// Each TEST_P runs once per file name, with a new fixture each time, so the skin is loaded afresh
// and no test sees another's changes.
INSTANTIATE_TEST_SUITE_P(BothSizes, DefaultSkinArt, ::testing::ValuesIn(kSkinNames));

} // namespace
