// The default skin: where each element stands (window coordinates at 1280 by 800),
// what it sends and how it looks. This is the one place to change the skin.
//
//   0..34     title bar: logo, drag strip, clock, record, settings, window buttons
//   38..138   scrolling waveforms of deck 1 and deck 2
//   142..486  deck 1 | mixer | deck 2
//   492..792  library browser

#include "skingen.h"

namespace skingen {

namespace {

const Theme* T = nullptr;

QString ch(int deck) { return QString::number(deck); }

// The channel as skin files write it: 0 is the default deck, -1 the active deck.
QString chan_text(int chann)
{
    return chann == 0 ? QStringLiteral("default") : chann == -1 ? QStringLiteral("active") : QString::number(chann);
}

Node box(QRect r, QColor accent = QColor(), bool inset = false)
{
    Node n;
    n.rect = r;
    n.look.kind = Look::Box;
    n.look.accent = accent;
    n.look.inset = inset;
    return n;
}

Node label(QRect r, const QString& text, int px = 9, QColor color = QColor(), int align = 0)
{
    Node n;
    n.rect = r;
    n.look.kind = Look::Label;
    n.look.label = text;
    n.look.fontPx = px;
    n.look.fill = color.isValid() ? color : T->dim;
    n.look.align = align;
    return n;
}

// A button that sends `action` on `chann` with `value`.
Node button(QRect r, const QString& action, int chann, const QString& value, const QString& text,
            QColor accent, const QString& icon = QString(), int px = 10)
{
    Node n;
    n.tag = QStringLiteral("button");
    n.rect = r;
    n.attrs = {{QStringLiteral("action"), action},
               {QStringLiteral("chann"), chan_text(chann)},
               {QStringLiteral("value"), value}};
    n.look.kind = Look::Button;
    n.look.label = text;
    n.look.icon = icon;
    n.look.accent = accent;
    n.look.fontPx = px;
    return n;
}

// A knob drawn from a frame strip.
Node knob(QRect r, const QString& action, int chann, QColor accent, bool bipolar)
{
    Node n;
    n.tag = QStringLiteral("slider");
    n.rect = r;
    n.attrs = {{QStringLiteral("action"), action},
               {QStringLiteral("chann"), chan_text(chann)},
               {QStringLiteral("orientation"), QStringLiteral("round")}};
    n.look.kind = Look::Knob;
    n.look.accent = accent;
    n.look.bipolar = bipolar;
    return n;
}

Node fader(QRect r, const QString& action, int chann, QColor accent, bool vertical, bool lit)
{
    Node n;
    n.tag = QStringLiteral("slider");
    n.rect = r;
    n.attrs = {{QStringLiteral("action"), action},
               {QStringLiteral("chann"), chan_text(chann)},
               {QStringLiteral("orientation"), vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal")},
               {QStringLiteral("direction"), vertical ? QStringLiteral("up") : QStringLiteral("right")}};
    n.look.kind = vertical ? Look::VFader : Look::HFader;
    n.look.accent = accent;
    n.look.bipolar = !lit;
    return n;
}

Node text(QRect r, int chann, QList<Segment> segments)
{
    Node n;
    n.tag = QStringLiteral("textzone");
    n.rect = r;
    n.attrs = {{QStringLiteral("chann"), chan_text(chann)}};
    n.texts = segments;
    return n;
}

Segment seg(const QString& format, int px, QColor color, bool bold = false,
            const QString& align = QStringLiteral("left"))
{
    Segment s;
    s.format = format;
    s.px = px;
    s.color = color;
    s.bold = bold;
    s.align = align;
    return s;
}

Node meter(QRect r, int chann, const QString& source)
{
    Node n;
    n.tag = QStringLiteral("visual");
    n.rect = r;
    n.attrs = {{QStringLiteral("chann"), chan_text(chann)},
               {QStringLiteral("source"), source},
               {QStringLiteral("factor"), QStringLiteral("1")},
               {QStringLiteral("type"), QStringLiteral("linear")},
               {QStringLiteral("orientation"), QStringLiteral("vertical")},
               {QStringLiteral("direction"), QStringLiteral("up")}};
    n.look.kind = Look::Meter;
    return n;
}

// One deck: header with track information, overview, jog, loops, hot cues, the
// effect and sampler pages, transport and pitch.
QList<Node> deck(int d, int x0)
{
    const QColor a = T->deck(d);
    const int y0 = 142;
    auto R = [&](int x, int y, int w, int h) { return QRect(x0 + x, y0 + y, w, h); };
    QList<Node> out;

    out << box(R(0, 0, 488, 344), a);

    // Header: deck number, title and artist, tempo, key and times.
    Node badge = label(R(6, 8, 26, 40), ch(d), 26, a);
    out << badge;
    out << box(R(36, 6, 300, 44), QColor(), true);
    out << text(R(42, 8, 290, 22), d, {seg(QStringLiteral("%title"), 15, T->text, true)});
    out << text(R(42, 30, 290, 18), d, {seg(QStringLiteral("%author"), 12, T->dim)});
    out << box(R(340, 6, 70, 44), QColor(), true);
    // The tempo alone: "___" keeps the pitch line out of the zone (the pitch has its own).
    out << text(R(342, 8, 66, 24), d, {seg(QStringLiteral("%Pbpm___"), 17, a, true, QStringLiteral("center"))});
    out << text(R(342, 32, 66, 16), d, {seg(QStringLiteral("%key"), 11, T->dim, false, QStringLiteral("center"))});
    out << box(R(414, 6, 70, 44), QColor(), true);
    out << text(R(416, 8, 66, 24), d, {seg(QStringLiteral("-%left"), 12, T->text, true, QStringLiteral("center"))});
    out << text(R(416, 32, 66, 16), d, {seg(QStringLiteral("%time"), 11, T->dim, false, QStringLiteral("center"))});

    // Dropping a track on the header loads it on this deck.
    Node drop;
    drop.tag = QStringLiteral("dropzone");
    drop.rect = R(36, 6, 448, 44);
    drop.attrs = {{QStringLiteral("chann"), ch(d)}, {QStringLiteral("id"), ch(d)}};
    out << drop;

    // Overview of the whole track.
    out << box(R(4, 54, 480, 36), QColor(), true);
    Node over;
    over.tag = QStringLiteral("songpos");
    over.rect = R(6, 56, 476, 32);
    over.attrs = {{QStringLiteral("chann"), ch(d)}, {QStringLiteral("type"), QStringLiteral("waveform")}};
    over.look.kind = Look::Overview;
    over.look.accent = a;
    out << over;

    // Jog: the platter turns with the track; dragging on it scratches.
    Node platter;
    platter.tag = QStringLiteral("visual");
    platter.rect = R(6, 96, 172, 172);
    platter.attrs = {{QStringLiteral("chann"), ch(d)},
                     {QStringLiteral("source"), QStringLiteral("rotation")},
                     {QStringLiteral("factor"), QStringLiteral("1")},
                     {QStringLiteral("type"), QStringLiteral("rotation")}};
    platter.look.kind = Look::Jog;
    platter.look.accent = a;
    out << platter;
    Node jog;
    jog.tag = QStringLiteral("scratch");
    jog.rect = R(6, 96, 172, 172);
    jog.attrs = {{QStringLiteral("chann"), ch(d)}};
    out << jog;

    // Transport under the jog.
    out << button(R(6, 276, 84, 62), QStringLiteral("cue_stop"), d, QString(), QStringLiteral("CUE"), a,
                  QStringLiteral("cue"), 13);
    out << button(R(94, 276, 84, 62), QStringLiteral("play_pause"), d, QString(), QString(), a,
                  QStringLiteral("play"));

    // Loops: manual in and out, halve and double, the running length, beat loops.
    const int bx = 188;
    out << label(R(bx, 96, 40, 10), QStringLiteral("LOOP"), 8, T->dim, Qt::AlignLeft | Qt::AlignVCenter);
    out << button(R(bx, 108, 44, 22), QStringLiteral("loop_in"), d, QString(), QStringLiteral("IN"), a);
    out << button(R(bx + 48, 108, 44, 22), QStringLiteral("loop_out"), d, QString(), QStringLiteral("OUT"), a);
    out << button(R(bx + 96, 108, 44, 22), QStringLiteral("loop_half"), d, QString(), QStringLiteral("\u00bd"), a);
    out << button(R(bx + 144, 108, 44, 22), QStringLiteral("loop_double"), d, QString(), QStringLiteral("\u00d72"), a);
    out << box(R(bx + 192, 108, 56, 22), QColor(), true);
    out << text(R(bx + 194, 110, 52, 18), d, {seg(QStringLiteral("%loop"), 12, a, true, QStringLiteral("center"))});
    const int beats[] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i)
        out << button(R(bx + i * 50, 134, 46, 20), QStringLiteral("loop"), d, QString::number(beats[i]),
                      QString::number(beats[i]), a, QString(), 10);

    // Hot cues: a press sets the cue when it is free and jumps to it when it is set.
    out << label(R(bx, 158, 60, 10), QStringLiteral("HOT CUES"), 8, T->dim, Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < 8; ++i)
        out << button(R(bx + (i % 4) * 63, 170 + (i / 4) * 28, 59, 24), QStringLiteral("hot_cue"), d,
                      QString::number(i + 1), QString::number(i + 1), a, QString(), 12);

    // Page tabs and the three pages of the group: effects, sampler and step sequencer.
    const QString fxId = QStringLiteral("deck%1_fx").arg(d);
    const QString smpId = QStringLiteral("deck%1_sampler").arg(d);
    const QString seqId = QStringLiteral("deck%1_sequencer").arg(d);
    out << button(R(bx, 230, 60, 18), QStringLiteral("show_panel"), d, fxId, QStringLiteral("FX"), a, QString(), 9);
    out << button(R(bx + 64, 230, 60, 18), QStringLiteral("show_panel"), d, smpId, QStringLiteral("SAMPLER"), a,
                  QString(), 9);
    out << button(R(bx + 128, 230, 60, 18), QStringLiteral("show_panel"), d, seqId, QStringLiteral("SEQ"), a, QString(),
                  9);
    // Tap tempo: lit while the deck listens for taps (the space bar taps); two seconds
    // after the last tap the deck takes the tapped tempo.
    out << button(R(bx + 196, 230, 56, 18), QStringLiteral("BPM_tap_listen_toggle"), d, QString(), QStringLiteral("TAP"),
                  a, QString(), 9);

    Node group;
    group.tag = QStringLiteral("group");
    group.attrs = {{QStringLiteral("id"), QStringLiteral("deck%1_pages").arg(d)},
                   {QStringLiteral("visible"), QStringLiteral("yes")}};

    const QRect page = R(bx, 250, 252, 90);
    Node fx;
    fx.tag = QStringLiteral("panel");
    fx.rect = page;
    fx.attrs = {{QStringLiteral("id"), fxId}, {QStringLiteral("visible"), QStringLiteral("yes")},
                {QStringLiteral("chann"), ch(d)}};
    fx.look.kind = Look::Panel;
    fx.look.accent = a;
    fx.look.label = QStringLiteral("EFFECT");
    // Each page has its own hide button in its top right corner.
    const auto hide = [&](const QString& id) {
        return button(R(bx + 234, 253, 15, 15), QStringLiteral("hide_panel"), d, id, QString(), a,
                      QStringLiteral("close"));
    };
    fx.children << hide(fxId);
    {
        Node pad;
        pad.tag = QStringLiteral("slider2d");
        pad.rect = R(bx + 4, 254, 82, 82);
        pad.attrs = {{QStringLiteral("actionH"), QStringLiteral("set_effect_param1")},
                     {QStringLiteral("actionV"), QStringLiteral("set_effect_param2")},
                     {QStringLiteral("chann"), ch(d)}};
        pad.look.kind = Look::Pad;
        pad.look.accent = a;
        fx.children << pad;
        fx.children << button(R(bx + 92, 256, 22, 22), QStringLiteral("browse_effect"), d, QStringLiteral("-1"),
                              QString(), a, QStringLiteral("prev"));
        fx.children << text(R(bx + 116, 256, 86, 22), d,
                            {seg(QStringLiteral("%currenteffect"), 11, T->text, true, QStringLiteral("center"))});
        fx.children << button(R(bx + 204, 256, 22, 22), QStringLiteral("browse_effect"), d, QStringLiteral("+1"),
                              QString(), a, QStringLiteral("next"));
        fx.children << button(R(bx + 92, 284, 56, 24), QStringLiteral("toggle_effect"), d, QString(),
                              QStringLiteral("FX ON"), a, QString(), 10);
        fx.children << button(R(bx + 92, 312, 56, 24), QStringLiteral("reset_all_effects"), d, QString(),
                              QStringLiteral("RESET"), a, QString(), 9);
        fx.children << knob(R(bx + 160, 284, 40, 40), QStringLiteral("bank_wetness"), d, a, false);
        fx.children << label(R(bx + 152, 324, 56, 12), QStringLiteral("WET"), 8);
        fx.children << knob(R(bx + 208, 284, 40, 40), QStringLiteral("set_effect_param3"), d, a, false);
        fx.children << label(R(bx + 200, 324, 56, 12), QStringLiteral("AMOUNT"), 8);
    }
    Node smp;
    smp.tag = QStringLiteral("panel");
    smp.rect = page;
    smp.attrs = {{QStringLiteral("id"), smpId}, {QStringLiteral("visible"), QStringLiteral("no")},
                 {QStringLiteral("chann"), ch(d)}};
    smp.look.kind = Look::Panel;
    smp.look.accent = a;
    smp.look.label = QStringLiteral("SAMPLER");
    smp.children << hide(smpId);
    for (int i = 0; i < 4; ++i) {
        // The deck's sampler slots 1 to 4 on their own channels (deck x 1000 + slot); a
        // pad's number names the slot whose state it shows.
        const int n = i + 1;
        const int slot = d * 1000 + n;
        const QRect pad = R(bx + 4 + i * 50, 256, 46, 46);
        smp.children << button(pad, QStringLiteral("sample_play"), slot, QString::number(n),
                               QStringLiteral("S%1").arg(n), a, QString(), 12);
        // A deck's loop dragged out of its overview onto the pad becomes the slot's sample;
        // so does an audio file dropped there.
        Node slotDrop;
        slotDrop.tag = QStringLiteral("dropzone");
        slotDrop.rect = pad;
        slotDrop.attrs = {{QStringLiteral("chann"), QString::number(slot)}, {QStringLiteral("id"), QString::number(slot)}};
        smp.children << slotDrop;
        smp.children << button(R(bx + 4 + i * 50, 306, 28, 14), QStringLiteral("sample_loop"), slot,
                               QString::number(n), QStringLiteral("LOOP"), a, QString(), 7);
        // Records the deck's own output into the slot; lit while it records (30 s at most).
        smp.children << button(R(bx + 34 + i * 50, 306, 16, 14), QStringLiteral("sample_record"), slot,
                               QString::number(n), QString(), a, QStringLiteral("rec"), 7);
        smp.children << button(R(bx + 4 + i * 50, 322, 46, 14), QStringLiteral("sample_load"), slot,
                               QString::number(n), QStringLiteral("LOAD"), a, QString(), 7);
        // Each slot's volume, two by two beside the pads.
        smp.children << knob(R(bx + 206 + (i % 2) * 22, 268 + (i / 2) * 22, 20, 20), QStringLiteral("sample_volume"),
                             slot, a, false);
    }
    smp.children << label(R(bx + 202, 256, 48, 12), QStringLiteral("1  VOL  2"), 7);
    smp.children << label(R(bx + 202, 310, 48, 10), QStringLiteral("3        4"), 7);
    // The deck's loop cut in four equal parts into its four slots.
    Node cut = button(R(bx + 202, 322, 48, 14), QStringLiteral("loop_extract"), d, QString(), QStringLiteral("CUT LOOP"),
                      a, QString(), 7);
    cut.look.momentary = true;
    smp.children << cut;

    // Step sequencer: start and stop, the step rate, the volume, and four rows of sixteen
    // steps (one row per sequencer sample, on channel deck x 10000 + row). The arrow keys
    // move the cursor over the steps; the number keys switch the step under it.
    Node seq;
    seq.tag = QStringLiteral("panel");
    seq.rect = page;
    seq.attrs = {{QStringLiteral("id"), seqId}, {QStringLiteral("visible"), QStringLiteral("no")},
                 {QStringLiteral("chann"), ch(d)}};
    seq.look.kind = Look::Panel;
    seq.look.accent = a;
    seq.look.label = QStringLiteral("SEQUENCER");
    seq.children << hide(seqId);
    const int sequencer = d * 10000;
    seq.children << button(R(bx + 4, 253, 46, 16), QStringLiteral("arranger_start_stop"), sequencer, QString(),
                           QStringLiteral("START"), a, QString(), 8);
    seq.children << button(R(bx + 54, 253, 24, 16), QStringLiteral("arranger_tempo"), sequencer, QStringLiteral("-1"),
                           QStringLiteral("\u00bd"), a, QString(), 8);
    seq.children << button(R(bx + 80, 253, 24, 16), QStringLiteral("arranger_tempo"), sequencer, QStringLiteral("+1"),
                           QStringLiteral("\u00d72"), a, QString(), 8);
    seq.children << label(R(bx + 108, 253, 54, 16), QStringLiteral("STEP RATE"), 7, T->dim, Qt::AlignLeft | Qt::AlignVCenter);
    seq.children << knob(R(bx + 194, 251, 20, 20), QStringLiteral("arranger_volume"), sequencer, a, false);
    seq.children << label(R(bx + 166, 253, 28, 16), QStringLiteral("VOL"), 7, T->dim, Qt::AlignRight | Qt::AlignVCenter);
    const int stepX = bx + 8, stepPitch = 15, rowY = 272, rowPitch = 16;
    // The cursor first, so that the steps lie over it and it shows around its step.
    Node cursor;
    cursor.tag = QStringLiteral("visual");
    cursor.rect = R(stepX - 2, rowY - 2, stepPitch + 2, 4 * rowPitch + 2);
    cursor.attrs = {{QStringLiteral("chann"), QString::number(sequencer)},
                    {QStringLiteral("source"), QStringLiteral("arranger_selected_position")},
                    {QStringLiteral("factor"), QStringLiteral("2")},
                    {QStringLiteral("type"), QStringLiteral("linear")},
                    {QStringLiteral("orientation"), QStringLiteral("horizontal")},
                    {QStringLiteral("direction"), QStringLiteral("right")}};
    cursor.look.kind = Look::Cursor;
    cursor.look.accent = a;
    cursor.look.stepPitch = stepPitch;
    seq.children << cursor;
    for (int row = 0; row < 4; ++row)
        for (int step = 0; step < 16; ++step) {
            Node b = button(R(stepX + step * stepPitch, rowY + row * rowPitch, stepPitch - 2, rowPitch - 2),
                            QStringLiteral("arranger_toggle_beat"), sequencer + row + 1, QString::number(step + 1),
                            QString(), step % 4 == 0 ? a.lighter(125) : a);
            b.look.playhead = true;
            seq.children << b;
        }
    group.children << fx << smp << seq;
    out << group;

    // Tempo column: sync, key lock, jog mode, pitch fader with range and bend.
    const int px = 446;
    out << button(R(px, 96, 38, 22), QStringLiteral("sync"), d, QString(), QStringLiteral("SYNC"), a, QString(), 9);
    out << button(R(px, 122, 38, 22), QStringLiteral("toggle_keylock"), d, QString(), QStringLiteral("KEY"), a,
                  QString(), 9);
    out << button(R(px, 148, 38, 18), QStringLiteral("scratch_mode"), d, QString(), QStringLiteral("VINYL"), a,
                  QString(), 8);
    // A double click on the pitch fader puts the deck back to 0 % (its double-click value
    // is "reset"): dragged steps, each truncated towards zero, need not come back to it.
    Node pitch = fader(R(px + 4, 170, 30, 112), QStringLiteral("pitch"), d, a, true, false);
    pitch.attrs.append({QStringLiteral("dblclick"), QStringLiteral("reset")});
    out << pitch;
    out << text(R(px - 6, 284, 50, 14), d,
                {seg(QStringLiteral("%pitch_percent"), 10, T->text, false, QStringLiteral("center"))});
    out << button(R(px, 300, 38, 16), QStringLiteral("pitch_range"), d, QStringLiteral("+1"),
                  QStringLiteral("RANGE"), a, QString(), 7);
    // The bend buttons hold a bend of 4 % of the track's speed while held (a temporary
    // value; without it each press is one jog tick of a fraction of a percent for 40 ms):
    // a held button moves the beat by 40 ms a second, enough to bring a drifting mix back.
    out << button(R(px, 320, 18, 20), QStringLiteral("pitch_bend"), d, QStringLiteral("-4 temporary"), QString(), a,
                  QStringLiteral("minus"));
    out << button(R(px + 20, 320, 18, 20), QStringLiteral("pitch_bend"), d, QStringLiteral("+4 temporary"), QString(),
                  a, QStringLiteral("plus"));
    return out;
}

// One channel strip of the mixer.
QList<Node> strip(int d, int x0)
{
    const QColor a = T->deck(d);
    QList<Node> out;
    auto R = [&](int x, int y, int w, int h) { return QRect(x0 + x, y, w, h); };
    const struct {
        const char* name;
        const char* action;
        const char* kill;
        bool bipolar;
    } rows[] = {{"GAIN", "gain", nullptr, true},
                {"HI", "high", "kill_high", true},
                {"MID", "medium", "kill_medium", true},
                {"LOW", "bass", "kill_bass", true},
                {"FILTER", "set_pass_filter_amount", "toggle_pass_filter", true}};
    for (int i = 0; i < 5; ++i) {
        const int y = 148 + i * 38;
        const bool left = d == 1;  // kills sit on the side facing the centre
        const int kx = left ? 2 : 54;
        const int bx = left ? 46 : 2;
        out << knob(R(kx, y, 34, 34), QLatin1String(rows[i].action), d, a, rows[i].bipolar);
        if (rows[i].kill)
            out << button(R(bx, y + 2, 38, 14), QLatin1String(rows[i].kill), d, QString(),
                          i == 4 ? QStringLiteral("ON") : QStringLiteral("KILL"), a, QString(), 7);
        out << label(R(bx, y + 18, 38, 12), QLatin1String(rows[i].name), 8);
    }
    // The deck's headphone cue (pre-fader listening); "headphone_cue" is the CUE/MIX knob's.
    out << button(R(6, 340, 78, 20), QStringLiteral("pfl_select"), d, QString(), QString(), a,
                  QStringLiteral("phones"));
    const int fx = d == 1 ? 14 : 40;
    const int mx = d == 1 ? 62 : 20;
    out << fader(R(fx, 364, 36, 88), QStringLiteral("level"), d, a, true, true);
    out << meter(R(mx, 368, 10, 80), d, QStringLiteral("level"));
    return out;
}

QList<Node> mixer()
{
    QList<Node> out;
    const int x0 = 500;
    out << box(QRect(x0, 142, 280, 344), T->neutral);
    out << strip(1, x0 + 4) << strip(2, x0 + 188);

    // Centre column: master, master meters, headphones.
    const int cx = x0 + 96;
    const QColor n = T->neutral;
    out << knob(QRect(cx + 22, 150, 44, 44), QStringLiteral("master_volume"), 0, n, false);
    out << label(QRect(cx, 196, 88, 12), QStringLiteral("MASTER"), 8);
    out << box(QRect(cx + 26, 212, 36, 110), QColor(), true);
    out << meter(QRect(cx + 32, 218, 10, 98), 0, QStringLiteral("level_left"));
    out << meter(QRect(cx + 46, 218, 10, 98), 0, QStringLiteral("level_right"));
    out << label(QRect(cx + 28, 322, 16, 10), QStringLiteral("L"), 7);
    out << label(QRect(cx + 44, 322, 16, 10), QStringLiteral("R"), 7);
    out << knob(QRect(cx + 4, 338, 36, 36), QStringLiteral("headphone_volume"), 0, n, false);
    out << label(QRect(cx - 4, 374, 52, 12), QStringLiteral("PHONES"), 8);
    out << knob(QRect(cx + 48, 338, 36, 36), QStringLiteral("headphone_mix"), 0, n, true);
    out << label(QRect(cx + 40, 374, 52, 12), QStringLiteral("CUE/MIX"), 8);
    out << button(QRect(cx + 4, 396, 80, 22), QStringLiteral("automix"), 0, QString(), QStringLiteral("AUTOMIX"), n,
                  QString(), 9);
    out << button(QRect(cx + 4, 424, 80, 22), QStringLiteral("eq_reset"), -1, QString(), QStringLiteral("EQ RESET"),
                  n, QString(), 8);

    // Crossfader along the bottom of the mixer.
    out << label(QRect(x0 + 8, 458, 20, 24), QStringLiteral("A"), 11, T->deck1);
    out << fader(QRect(x0 + 30, 456, 220, 28), QStringLiteral("crossfader"), 0, n, false, false);
    out << label(QRect(x0 + 252, 458, 20, 24), QStringLiteral("B"), 11, T->deck2);
    return out;
}

QList<Node> title_bar()
{
    QList<Node> out;
    const QColor n = T->neutral;
    Node bar = box(QRect(0, 0, 1280, 34));
    bar.anchor = Node::Span;
    out << bar;
    Node logo;
    logo.tag = QStringLiteral("logo");
    logo.rect = QRect(10, 5, 132, 24);
    logo.look.kind = Look::Logo;
    logo.anchor = Node::Left;
    out << logo;
    Node grab;
    grab.tag = QStringLiteral("grabzone");
    grab.rect = QRect(150, 0, 790, 34);
    grab.anchor = Node::Span;
    out << grab;
    out << box(QRect(560, 6, 160, 22), QColor(), true);
    out << text(QRect(566, 8, 148, 18), 0,
                {seg(QStringLiteral("%fullhour"), 13, T->text, true, QStringLiteral("center"))});
    out << text(QRect(730, 8, 90, 18), 0, {seg(QStringLiteral("CPU %cpu"), 11, T->dim, false)});
    out << button(QRect(1010, 6, 76, 22), QStringLiteral("record"), 0, QString(), QStringLiteral("REC"), T->record,
                  QStringLiteral("rec"), 10);
    out << button(QRect(1100, 6, 32, 22), QStringLiteral("settings"), 0, QString(), QString(), n,
                  QStringLiteral("gear"));
    out << button(QRect(1140, 6, 32, 22), QStringLiteral("maximize"), 0, QString(), QString(), n,
                  QStringLiteral("max"));
    out << button(QRect(1176, 6, 32, 22), QStringLiteral("minimize"), 0, QString(), QString(), n,
                  QStringLiteral("min"));
    out << button(QRect(1212, 6, 56, 22), QStringLiteral("close"), 0, QString(), QString(), T->record,
                  QStringLiteral("close"));
    // The record and window buttons keep to the right edge.
    for (Node& n : out)
        if (n.tag == QLatin1String("button"))
            n.anchor = Node::Right;
    return out;
}

QList<Node> waveforms()
{
    QList<Node> out;
    out << box(QRect(4, 38, 1272, 100), QColor(), true);
    out.last().anchor = Node::Span;
    for (int d = 1; d <= 2; ++d) {
        Node w;
        w.tag = QStringLiteral("rhythm");
        w.rect = QRect(8, 40 + (d - 1) * 48, 1264, 46);
        w.attrs = {{QStringLiteral("chann"), ch(d)}, {QStringLiteral("type"), QStringLiteral("color")}};
        w.look.kind = Look::Scroller;
        w.look.accent = T->deck(d);
        w.anchor = Node::Span;
        out << w;
    }
    return out;
}

QList<Node> library()
{
    QList<Node> out;
    out << box(QRect(4, 490, 1272, 306));
    out.last().anchor = Node::Span;
    // Library tool strip: load the selection on a deck, pre-listen, switch the view.
    const QColor n = T->neutral;
    out << button(QRect(8, 494, 110, 20), QStringLiteral("browser_load_deck"), 1, QString(), QStringLiteral("LOAD 1"),
                  T->deck1, QStringLiteral("prev"), 9);
    out << button(QRect(122, 494, 110, 20), QStringLiteral("browser_load_deck"), 2, QString(), QStringLiteral("LOAD 2"),
                  T->deck2, QStringLiteral("next"), 9);
    out << button(QRect(244, 494, 100, 20), QStringLiteral("file_prelisten"), 0, QString(), QStringLiteral("PRELISTEN"), n,
                  QStringLiteral("phones"), 8);
    out << button(QRect(348, 494, 120, 20), QStringLiteral("browser_toggle_folder_or_files"), 0, QString(),
                  QStringLiteral("FOLDERS / FILES"), n, QString(), 8);
    out << button(QRect(472, 494, 90, 20), QStringLiteral("extend_browser"), 0, QString(), QStringLiteral("EXTEND"), n,
                  QString(), 8);
    // The status line: notices and errors, in the room the tool strip leaves (a longer
    // one scrolls).
    out << text(QRect(580, 494, 688, 20), 0, {seg(QStringLiteral("%alert"), 12, T->text, false, QStringLiteral("right"))});
    for (int i = 1; i < out.size(); ++i)
        out[i].anchor = Node::Left;
    out.last().anchor = Node::Right;
    Node b;
    b.tag = QStringLiteral("browser");
    b.rect = QRect(8, 518, 1264, 274);
    b.attrs = {{QStringLiteral("chann"), QStringLiteral("default")}};
    b.anchor = Node::Span;
    out << b;
    return out;
}

} // namespace

QList<Node> describe_skin(const Theme& theme)
{
    T = &theme;
    QList<Node> nodes;
    nodes << title_bar() << waveforms() << deck(1, 8) << mixer() << deck(2, 784) << library();
    return nodes;
}

} // namespace skingen
