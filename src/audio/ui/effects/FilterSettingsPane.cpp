/*
 * Builds and runs the settings pane of an audio filter from a table that holds one entry per
 * filter kind. create() looks up the entry, then build() makes the widgets, fills them from the
 * filter and only after that connects them. From then on a change of a control travels by signal
 * to each connected filter, and the pane's own handlers reread the filter that built the pane to
 * update labels, sliders and curve. m_lock guards the filter list and the widget pointers and is
 * not recursive, so a method lets go of it before calling another that takes it. If the window is
 * destroyed, the pane object lives on and ensureWidget() builds the window again and reconnects
 * the filters.
 */
#include "audio/ui/effects/FilterSettingsPane.h"

#include "audio/effects/ZPFilterAGC.h"
#include "audio/effects/ZPFilterBitCrush.h"
#include "audio/effects/ZPFilterChorusFlanger.h"
#include "audio/effects/ZPFilterDelay.h"
#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPhaser.h"
#include "audio/effects/ZPFilterPramEQ.h"
#include "audio/effects/ZPFilterResonanceLp.h"
#include "audio/effects/ZPFilterReverb.h"
#include "audio/ui/effects/EqualizerGraphWidget.h"
#include "audio/ui/effects/FloatTripleSlider.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace dj::audio {

namespace {

// The two numbers are kept apart because they do not always run together: the fourth AGC parameter
// has index 3 but widget number 5, so its slider is named _param5HorizontalSlider.
struct PaneParam {
    int index;      // the filter's parameter, from 0
    int widget;     // the number in the widget names
    const char* title;
};

// Bit flags, combined with | in a layout's extras and tested one by one in build(). A control
// whose flag is absent keeps a null pointer, which connectNamed() accepts.
enum Extra : unsigned {
    Oscillator = 1u << 0, // "Lfo type:", phase, denormal noise
    Noise = 1u << 1,      // the denormal noise box alone
    EqType = 1u << 2,
    Graph = 1u << 3,
    Mode = 1u << 4,
    ChannelLink = 1u << 5,
    Overflow = 1u << 6,
    Hold = 1u << 7,
};

} // namespace

// Fixed description of one kind's form. It stands outside the unnamed namespace because the header
// forward-declares it in dj::audio and the pane holds a pointer to it.
struct FilterPaneLayout {
    int kind;
    const char* objectName;
    // The position in this list is also the position in m_sliders, m_labels and m_mappings. Code
    // that uses a literal position, such as m_sliders[8] for the phaser's stage count, depends on
    // the order of the titles.
    QVector<PaneParam> params;
    int leftColumn;          // parameters in the left column
    const char* presetLabel; // null: no preset combo
    // The position of an entry is what receiveLoadPreset(int) gets, so reordering the texts
    // changes which preset a choice loads.
    QStringList presets;
    unsigned extras;
};

namespace {

// Set on the outer box and again on each parameter's box; a style sheet of a widget's own takes
// precedence over the pane-wide one where the two conflict.
const QString kGroupStyle = QStringLiteral(
    "QGroupBox{border: 2px solid #333333;font-weight: bold;color:white;margin-top: 2ex;}\n"
    "QGroupBox::title{subcontrol-origin:margin;padding: 0 3px;background-color:transparent;}\n"
    "QGroupBox::indicator {width: 15px;height: 15px;}\n"
    "QGroupBox::indicator:unchecked {image:url(:/sampler/checkbox_normal_settings.png);} \n"
    "QGroupBox::indicator:checked {image: url(:/sampler/checkbox_selected_settings.png);}");

// Set once on the top widget, from where Qt applies it to all descendants.
const QString kPaneStyle = QStringLiteral(
    "QWidget{background-color:#2b2b2b;color:white;}"
    "QPushButton{border-image:url(:/closeDialog/res/btn_normal.png);color:white;}"
    "QPushButton:disabled{border-image:url(:/closeDialog/res/btn_disabled.png);}"
    "QPushButton:hover{border-image:url(:/closeDialog/res/btn_hover.png);}"
    "QPushButton:pressed{border-image:url(:/closeDialog/res/btn_pressed.png);}"
    "QComboBox{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #4a4a4a,stop:1 #2e2e2e);color:white;}"
    "QComboBox::down-arrow{image:url(:/sampler/arrow_combo_settings.png);}"
    "QSpinBox,QDoubleSpinBox{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #4a4a4a,stop:1 #2e2e2e);}"
    "QListWidget{background:#252525;}"
    "QScrollBar{background:#252525;}");

// The position is the knob number: 0 means no knob and 1 to 6 are the keys that refresh() asks the
// filter about. An entry put in front would shift every mapping.
const QStringList kMappingItems = {"NA", "1", "2", "3", "4", "5", "6"};
// The filter receives and reports the position in this list, not the text, so the order has to
// match the values of GetLfoType().
const QStringList kLfoItems = {"Sinusoidal oscillator", "Saw oscillator", "Triangular oscillator", "No oscillator"};
// The position is exchanged with the filter, not the angle: choosing "180" sends 2.
const QStringList kPhaseItems = {"0", "90", "180", "270"};

const QString kHoldTip = QStringLiteral(
    "<html><head/><body><p>experimental/effect function: if hold is set to _HOLD_ON, the current reverberation tail "
    "is repeated until the function is called with parameter _HOLD_OFF.</p><p> The sound color will change "
    "dependent of fLPAmount.</p><p> If eHold is set to _HOLD_ACCUMULATE, the reverb tail will accumulate with the "
    "new input signal  (THIS COULD LEAD TO CLIPPING VERY FAST!)</p></body></html>");

// Gives consecutive numbers to a plain list of titles, the index from 0 and the widget number from
// 1. The third title becomes index 2, widget 3. The titles are stored as pointers, so they must be
// string literals or live as long.
QVector<PaneParam> numbered(std::initializer_list<const char*> titles)
{
    QVector<PaneParam> v;
    int i = 0;
    for (const char* t : titles) {
        v.append({i, i + 1, t});
        ++i;
    }
    return v;
}

// Finds the layout by a linear search. The table is a function-local static, built on the first
// call, so the returned pointer stays valid for as long as panes use it. A kind without an entry
// gives null, which create() turns into having no pane.
const FilterPaneLayout* layoutOf(int kind)
{
    static const FilterPaneLayout layouts[] = {
        {ZPFilterBitCrushType, "bitcrush_settings_pane",
         numbered({"Output bit depth", "Downsample factor", "Clipping threshold in dB"}), 3, nullptr, {}, Overflow},
        {ZPFilterChorusFlangerType, "chorusflanger_settings_pane",
         numbered({"Modulation range peak to peak that is added to delay", "Modulation frequency (Hz)",
                   "Delay (seconds)", "Amount of feedback", "Amount of feedforward (modulation output)",
                   "Amount of blend (modulation input)", "Amount of low pass filtering in feedback",
                   "Amount of cross feedback between channels",
                   "Amount of effect (this is closely related to blend)"}),
         5, "Load preset",
         {"default chorus", "white chorus (feedback)", "flanger", "flanger (feedback)", "vibrato"}, Oscillator},
        {ZPFilterDelayType, "delay_settings_pane",
         numbered({"Modulation range in relation to current delay", "Modulation frequency (Hz)",
                   "Mean delay (seconds)", "Amount of feedback", "Amount of dry", "Amount of wet",
                   "Low pass amount in feedback", "Amount of cross feedback between channels",
                   "Amount of wetness(this is closely related to blend)"}),
         5, nullptr, {}, Oscillator},
        {ZPFilterDynamicsType, "dynamics_settings_pane",
         numbered({"Operation threshold in dB", "Ration of dynamic processing", "Attack time(seconds)",
                   "Release time(seconds)", "Post processing gain in dB", "Look ahead time(seconds)"}),
         3, nullptr, {}, Mode | ChannelLink},
        {ZPFilterPramEQType, "parameq_settings_pane",
         numbered({"Frequency in Hz, CutOff or Mid", "Q", "Amplification in dB"}), 3, nullptr, {},
         EqType | Graph | Noise},
        {ZPFilterPhaserType, "phaser_settings_pane",
         numbered({"Modulation range", "Modulation frequency (Hz)", "Amount of feedback",
                   "Amount of feedforward (modulation output)", "Amount of blend (modulation input)",
                   "Low pass amount in feedback", "Crosschannel amount of processed samples",
                   "Amount of effect(Wetness)", "Number of phaser stages"}),
         5, nullptr, {}, Oscillator},
        {ZPFilterResonanceType, "resonancelp_settings_pane",
         numbered({"Modulation between the CutOff and the Depth(Hz)", "Modulation frequency(Hz)",
                   "Cut-off frequency(Hz)", "Filter resonance at cutoff"}),
         4, nullptr, {}, Oscillator},
        {ZPFilterReverbType, "reverb_settings_pane",
         numbered({"Wetness(dry when 0 to wet when 1)", "Predelay(seconds)", "Bass boost(dB)",
                   "Low pass cutoff frequency", "Amount of low pass filtering(percents)",
                   "Reverberation time(seconds)", "Amount of ER/LR gain", "Amount of the early reflections(dB)",
                   "Amount of the late reverberation(dB)", "Liveness of the reverberation tail(percent)",
                   "Diffusion of the reverberation tail(percent)",
                   "Steepenss of the reverberation tail(percent)"}),
         6, "Load preset",
         {ZPFilterReverb_presets[0], ZPFilterReverb_presets[1], ZPFilterReverb_presets[2], ZPFilterReverb_presets[3],
          ZPFilterReverb_presets[4], ZPFilterReverb_presets[5], ZPFilterReverb_presets[6]},
         Hold},
        {ZPFilterAGCType, "agc_settings_pane",
         {{0, 1, "Gain(dB)"}, {1, 2, "Threshold(dB)"}, {2, 3, "Target(dB)"}, {3, 5, "Attack(ms)"},
          {4, 6, "Release(ms)"}},
         3, nullptr, {}, 0},
    };
    for (const FilterPaneLayout& l : layouts)
        if (l.kind == kind)
            return &l;
    return nullptr;
}

// The outer limits of a parameter's slider: the minimum and maximum of the kind's factory row.
void outerLimits(int kind, int index, float& lo, float& hi)
{
    // The index is not checked against the table, so it must be one of the kind's own parameters.
    // An unlisted kind gets the range 0 to 1.
    switch (kind) {
    case ZPFilterBitCrushType: lo = ZPFilterBitCrush_minmax[index].minimum; hi = ZPFilterBitCrush_minmax[index].maximum; return;
    case ZPFilterChorusFlangerType:
        lo = ZPFilterChorusFlanger_minmax[index].minimum; hi = ZPFilterChorusFlanger_minmax[index].maximum; return;
    case ZPFilterDelayType: lo = ZPFilterDelay_minmax[index].minimum; hi = ZPFilterDelay_minmax[index].maximum; return;
    case ZPFilterDynamicsType: lo = ZPFilterDynamics_minmax[index].minimum; hi = ZPFilterDynamics_minmax[index].maximum; return;
    case ZPFilterPramEQType: lo = ZPFilterPramEQ_minmax[index].minimum; hi = ZPFilterPramEQ_minmax[index].maximum; return;
    case ZPFilterPhaserType: lo = ZPFilterPhaser_minmax[index].minimum; hi = ZPFilterPhaser_minmax[index].maximum; return;
    case ZPFilterResonanceType:
        lo = ZPFilterResonanceLp_minmax[index].minimum; hi = ZPFilterResonanceLp_minmax[index].maximum; return;
    case ZPFilterReverbType: lo = ZPFilterReverb_minmax[index].minimum; hi = ZPFilterReverb_minmax[index].maximum; return;
    case ZPFilterAGCType: lo = ZPFilterAGC_minmax[index].minimum; hi = ZPFilterAGC_minmax[index].maximum; return;
    default: lo = 0; hi = 1;
    }
}

// Adding items to an empty combo box makes the first one current. This happens before any
// connection exists, so no filter hears of it. The parent owns the box.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* text)
{
    auto* c = new QCheckBox(QLatin1String(text), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Puts every text of a built pane through translation in the pane's own context, its
// form's object name, as a form's retranslation does.
void translateTexts(QWidget* w, const char* context)
{
    // An empty text comes back without a lookup. A text with no translation is returned unchanged
    // by translate(), so numbers and units pass through as they are.
    const auto tr = [context](const QString& text) {
        return text.isEmpty() ? text : QCoreApplication::translate(context, text.toUtf8().constData());
    };
    w->setWindowTitle(tr(w->windowTitle()));
    for (QGroupBox* g : w->findChildren<QGroupBox*>())
        g->setTitle(tr(g->title()));
    for (QLabel* l : w->findChildren<QLabel*>())
        l->setText(tr(l->text()));
    // QAbstractButton takes in both the check boxes and the reset button.
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        b->setText(tr(b->text()));
    for (QComboBox* c : w->findChildren<QComboBox*>()) {
        // Only the texts are replaced, in place; the positions, which are what the filters work
        // with, stay the same.
        for (int i = 0; i < c->count(); ++i)
            c->setItemText(i, tr(c->itemText(i)));
        c->setToolTip(tr(c->toolTip()));
    }
}

// Connects a control to a named slot of a filter when the filter's class has it.
void connectNamed(QObject* sender, const char* signalText, ZPFilterBase* f, const char* slot)
{
    // Null for a control that this kind's layout does not have, so the caller can list all the
    // controls without asking which exist.
    if (!sender)
        return;
    // indexOfSlot() compares text exactly, so the signature must first be brought into the form
    // that the meta-object stores.
    const QByteArray normalised = QMetaObject::normalizedSignature(slot);
    // A filter class without the slot is passed over quietly; connecting by name regardless would
    // print a runtime warning.
    if (f->metaObject()->indexOfSlot(normalised.constData()) < 0)
        return;
    // The leading "1" is the code that the SLOT macro puts before a signature; the string form of
    // connect() needs it to tell a slot from a signal.
    QObject::connect(sender, signalText, f, QByteArray("1" + normalised).constData());
}

} // namespace

std::shared_ptr<FilterPane> FilterSettingsPane::create(ZPFilterBase* filter, QWidget* parent)
{
    // A null filter and a kind without a layout both end in a null pane. Past this point build()
    // can count on a live filter and a layout.
    const FilterPaneLayout* layout = filter ? layoutOf(filter->filterID()) : nullptr;
    if (!layout)
        return nullptr;
    auto* pane = new FilterSettingsPane(filter, layout);
    pane->build(parent);
    // The last filter to let go may be a copy on the engine thread: the pane and its
    // widgets are then taken down on their own thread.
    return std::shared_ptr<FilterPane>(pane, [](FilterPane* p) {
        auto* q = static_cast<FilterSettingsPane*>(p);
        // Without an application object no event loop would run a queued call, so the pane is then
        // deleted directly on whichever thread this is.
        if (QThread::currentThread() == q->thread() || !QCoreApplication::instance())
            delete q;
        else
            QMetaObject::invokeMethod(q, [q] { delete q; }, Qt::QueuedConnection);
    });
}

// Only records the filter and the layout. The object is not usable until build() has run, which is
// why the constructor is private and create() calls the two together.
FilterSettingsPane::FilterSettingsPane(ZPFilterBase* filter, const FilterPaneLayout* layout)
    : m_layout(layout), m_source(filter)
{
    // The pane's own filter goes first in the list, an order that filters() promises to its
    // callers.
    m_filters.append(filter);
}

// The window may have been destroyed by its parent already; the QPointer is then null and the
// delete does nothing. Otherwise its child widgets and the graph timer go with it.
FilterSettingsPane::~FilterSettingsPane() { delete m_widget.data(); }

// Null once the window has been destroyed, even though the pane itself still exists.
QWidget* FilterSettingsPane::widget() const
{
    QMutexLocker lock(&m_lock);
    return m_widget.data();
}

// Filters that have been destroyed turn into null entries and are left out here, but stay in
// m_filters. The returned pointers are plain ones and do not keep a filter alive.
QList<ZPFilterBase*> FilterSettingsPane::filters() const
{
    QMutexLocker lock(&m_lock);
    QList<ZPFilterBase*> out;
    for (const auto& f : m_filters)
        if (f)
            out.append(f.data());
    return out;
}

QWidget* FilterSettingsPane::ensureWidget(QWidget* parent)
{
    // Builds again only if the window is gone and the pane's own filter still lives; if that
    // filter is gone too, the result is null.
    if (!m_widget && m_source) {
        build(parent);
        // build() has already connected the pane's own filter, so it is skipped: a second
        // connection would deliver each change to it twice. The copies lost their connections with
        // the old widgets and get new ones here.
        for (ZPFilterBase* f : filters())
            if (f != m_source.data())
                connectControls(f);
    }
    return m_widget.data();
}

// Makes all widgets under the lock, then releases it to fill and connect them. It runs once from
// create() and again from ensureWidget() after the window has been destroyed, so it must leave
// nothing from an earlier run in the members.
void FilterSettingsPane::build(QWidget* parent)
{
    QMutexLocker lock(&m_lock);
    const FilterPaneLayout& L = *m_layout;
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(L.objectName));
    w->setWindowTitle(QStringLiteral("Form"));
    w->setStyleSheet(kPaneStyle);
    auto* top = new QVBoxLayout(w);
    m_enabled = new QGroupBox(QStringLiteral("Enabled"), w);
    m_enabled->setObjectName(QStringLiteral("_filterEnabledGroupBox"));
    m_enabled->setCheckable(true);
    m_enabled->setStyleSheet(kGroupStyle);
    top->addWidget(m_enabled);
    auto* inner = new QVBoxLayout(m_enabled);

    // On a rebuild these still point to widgets that died with the old window. Controls the layout
    // lacks must be null, since the later steps test for that.
    m_preset = m_eqType = m_mode = m_lfoType = m_phase = m_hold = nullptr;
    m_noise = m_useBpm = m_channelLink = m_overflow = nullptr;
    m_graph = nullptr;
    // Returns a row without a parent; the caller has to add it to a layout, which then owns it.
    // The label takes the spare width.
    auto labelled = [&](const QString& text, QWidget* control) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(text, m_enabled);
        l->setBuddy(control);
        row->addWidget(l, 1);
        row->addWidget(control);
        return row;
    };
    if (L.presetLabel) {
        m_preset = combo(m_enabled, "_loadPresetComboBox", L.presets);
        m_preset->setMinimumWidth(160);
        inner->addLayout(labelled(QLatin1String(L.presetLabel), m_preset));
    }
    if (L.extras & EqType) {
        QStringList types;
        // The position is the equaliser type handed to receiveEQTypeChanged(int) and read back
        // through GetEQType(), so the order is fixed by the filter.
        const char* names[13] = {"first order low pass (6dB/oct), parameters: f_c",
                                 "second order low pass (12dB/oct), parameters: f_c, Q (Resonance)",
                                 "first order high pass (6dB/oct), parameters: f_c",
                                 "second order high pass (12dB/oct), parameters: f_c, Q (Resonance)",
                                 "second order band pass, parameters: f_c, Q",
                                 "first order low shelving, parameters: f_c, Gain",
                                 "second order low shelving, parameters: f_c, Q, Gain",
                                 "first order high shelving, parameters: f_c, Gain",
                                 "second order high shelving, parameters: f_c, Q, Gain",
                                 "second order peak, parameters: f_c, Q, Gain",
                                 "second order notch, parameters: f_c, Q",
                                 "first order all pass, parameters: f_c",
                                 "second order all pass, parameters: f_c, Q"};
        for (const char* n : names)
            types << QLatin1String(n);
        m_eqType = combo(m_enabled, "_eqTypeComboBox", types);
        // Qt shows ten entries by default and scrolls the rest; this lets all 13 show together.
        m_eqType->setMaxVisibleItems(13);
        inner->addLayout(labelled(QStringLiteral("EQ type:"), m_eqType));
    }
    if (L.extras & Graph) {
        m_graph = new EqualizerGraphWidget(m_enabled);
        m_graph->setObjectName(QStringLiteral("_graphWidget"));
        inner->addWidget(m_graph);
    }
    if (L.extras & Mode) {
        // As with the equaliser types, the position is the mode value exchanged with the filter.
        m_mode = combo(m_enabled, "_operationModeComboBox", {"Compressor", "Limiter", "Expander", "Noise gate"});
        inner->addLayout(labelled(QStringLiteral("Operation mode:"), m_mode));
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(9);
    grid->setVerticalSpacing(3);
    inner->addLayout(grid);
    // The three lists are filled in step, one entry each per parameter. Leftovers from a destroyed
    // window would shift the positions and leave dead pointers in front.
    m_sliders.clear();
    m_labels.clear();
    m_mappings.clear();
    for (int k = 0; k < L.params.size(); ++k) {
        const PaneParam& p = L.params[k];
        auto* group = new QGroupBox(QLatin1String(p.title), m_enabled);
        group->setStyleSheet(kGroupStyle);
        auto* g = new QVBoxLayout(group);
        g->setSpacing(3);
        auto* first = new QHBoxLayout;
        auto* slider = new FloatTripleSlider(group);
        // The name uses the widget number, not the index: for index 0 both agree on
        // _param1HorizontalSlider, while AGC's index 3 gives _param5HorizontalSlider.
        slider->setObjectName(QStringLiteral("_param%1HorizontalSlider").arg(p.widget));
        // The "100" is a placeholder; refresh() replaces it before build() returns.
        auto* value = new QLabel(QStringLiteral("100"), group);
        value->setObjectName(QStringLiteral("_param%1ValueLabel").arg(p.widget));
        value->setMinimumWidth(40);
        first->addWidget(slider, 1);
        first->addWidget(value);
        g->addLayout(first);
        auto* second = new QHBoxLayout;
        // Only the parameter that the filter can take from its tempo list gets this box. Checking
        // it here reaches no filter: nothing is connected yet, and the later connection listens to
        // clicked, which setChecked() does not emit.
        if (m_source && p.index == m_source->tempoRow()) {
            m_useBpm = checkBox(group, "_useBpmCheckBox", "Use BPM");
            m_useBpm->setLayoutDirection(Qt::RightToLeft);
            m_useBpm->setChecked(true);
            second->addWidget(m_useBpm);
        }
        auto* id = new QLabel(QStringLiteral("Effect uinique ID"), group);
        auto* map = combo(group, "", kMappingItems);
        map->setObjectName(QStringLiteral("_param%1UIDComboBox").arg(p.widget));
        second->addWidget(id, 1);
        second->addWidget(map);
        g->addLayout(second);
        // The first leftColumn parameters fill column 0 and the others start again at the top of
        // column 1. With nine parameters and leftColumn 5, k = 4 lands in row 4 of column 0, k = 5
        // in row 0 of column 1 and k = 8 in row 3.
        const bool left = k < L.leftColumn;
        grid->addWidget(group, left ? k : k - L.leftColumn, left ? 0 : 1);
        m_sliders.append(slider);
        m_labels.append(value);
        m_mappings.append(map);
    }
    auto* rest = new QVBoxLayout;
    // The first free row of the right column: 9 - 5 = 4 for the chorus, right under its last box,
    // and 3 - 3 = 0 for the equaliser, whose right column holds no parameters.
    grid->addLayout(rest, L.params.size() - L.leftColumn, 1);
    if (L.extras & Oscillator) {
        m_lfoType = combo(m_enabled, "_lfoTypeComboBox", kLfoItems);
        rest->addLayout(labelled(QStringLiteral("Lfo type:"), m_lfoType));
        m_phase = combo(m_enabled, "_phaseDifferenceComboBox", kPhaseItems);
        // The phaser's box is at most 45 pixels wide, the other oscillator filters' 40.
        m_phase->setMaximumWidth(L.kind == ZPFilterPhaserType ? 45 : 40);
        rest->addLayout(labelled(QStringLiteral("Phase difference between channels"), m_phase));
    }
    // The oscillator kinds have this box too; the Noise flag is for a kind that has it without an
    // oscillator.
    if (L.extras & (Oscillator | Noise)) {
        m_noise = checkBox(m_enabled, "_enableNosieAdditionCheckBox", "Enable noise addition to avoid denormals");
        rest->addWidget(m_noise);
    }
    if (L.extras & ChannelLink) {
        m_channelLink = checkBox(m_enabled, "_enableChannelLinkCheckBox", "Enable channel link");
        rest->addWidget(m_channelLink);
    }
    if (L.extras & Overflow) {
        m_overflow = checkBox(m_enabled, "_overflowCheckBox", "Enable overflow of values above clipping threshold");
        inner->addWidget(m_overflow);
    }
    auto* bottom = new QHBoxLayout;
    if (L.extras & Hold) {
        m_hold = combo(m_enabled, "_holdComboBox", {"On", "Off", "Accumulate"});
        m_hold->setToolTip(kHoldTip);
        bottom->addWidget(new QLabel(QStringLiteral("Hold reverb(experimental):"), m_enabled));
        bottom->addWidget(m_hold);
    }
    bottom->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Reset filter"), m_enabled);
    m_reset->setObjectName(QStringLiteral("_resetFilterPushButton"));
    m_reset->setMinimumWidth(133);
    // Hidden but still created, named and connected in connectControls(), so showing it is enough
    // to make it work.
    m_reset->hide();
    bottom->addWidget(m_reset);
    inner->addLayout(bottom);
    top->addStretch(1);
    // Runs after all texts are in place and before refresh() writes values into the labels, so
    // only fixed texts are looked up.
    translateTexts(w, L.objectName);
    if (L.kind == ZPFilterPhaserType)
        w->resize(567, 522);
    m_widget = w;
    // Released before the connecting step: connectControls() takes the same mutex, and locking it
    // twice on one thread would deadlock.
    lock.unlock();

    // Filled before anything is connected, so that filling applies nothing.
    ZPFilterBase* f = m_source.data();
    m_enabled->setChecked(!f->GetBypass());
    // The equaliser's type and noise box, like the mode and channel link below, are read from the
    // filter only here. refresh() does not set them again.
    if (auto* eq = qobject_cast<ZPFilterPramEQ*>(f)) {
        m_eqType->setCurrentIndex(eq->GetEQType());
        m_noise->setChecked(eq->GetAddDenormalNoise());
    }
    if (auto* dy = qobject_cast<ZPFilterDynamics*>(f)) {
        m_mode->setCurrentIndex(dy->GetMode());
        m_channelLink->setChecked(dy->GetChannelLink());
    }
    refresh();
    connectControls(f);
    connectPaneSide();
    redrawGraph();
}

// Copies the state of the pane's own filter into the widgets; the connected copies are not
// consulted. Once the controls are connected, a check or combo box that really changes here emits
// its signal, which carries the value just read to all connected filters.
void FilterSettingsPane::refresh()
{
    ZPFilterBase* f = m_source.data();
    if (!f || !m_widget)
        return;
    const FilterPaneLayout& L = *m_layout;
    m_enabled->setChecked(!f->GetBypass());
    int tempoCount = 0;
    f->tempoList(&tempoCount);
    // -1 marks a filter that is not an equaliser, for which the test below treats every parameter
    // as in use.
    const int eqType = qobject_cast<ZPFilterPramEQ*>(f) ? static_cast<ZPFilterPramEQ*>(f)->GetEQType() : -1;
    for (int k = 0; k < L.params.size(); ++k) {
        const int i = L.params[k].index;
        FloatTripleSlider* s = m_sliders[k];
        // The equaliser's frequency is always in use; Q and gain only for the types that
        // have them (the slider of one that is not is left as it stands).
        const bool used = eqType < 0 || i == 0 || ZPFilterPramEQ::typeUsesParam(eqType, i);
        s->setEnabled(used);
        if (!used) {
            m_labels[k]->setText(QCoreApplication::translate("dj::audio::ZPFilterPramEQ", "N/A"));
            continue;
        }
        // In tempo mode the slider picks an entry of the tempo list instead of a value: a list of
        // 8 entries gives the range 0 to 7. Positions are whole numbers, and the minimum and
        // maximum handles are switched off because a subrange has no use here.
        if (i == f->tempoRow() && f->tempoMode()) {
            const float last = float(tempoCount - 1);
            s->setValues(0, last, 0, last, 0);
            s->returnInt(true);
            s->enableMinMax(false);
        } else {
            // The outer limits come from the kind's fixed table, while the inner minimum and
            // maximum are this filter's current row, which the user can move.
            float lo = 0, hi = 1;
            outerLimits(L.kind, i, lo, hi);
            const ZPFilterMinMaxRow& r = f->row(i);
            s->setValues(lo, hi, r.minimum, r.maximum, f->GetParam(i));
            // Both settings are restored each time because the same slider may have been in tempo
            // mode at the previous refill.
            s->returnInt(false);
            s->enableMinMax(true);
        }
        // Filled with the value, also for a tempo row (its entry's label comes with the
        // first change of its slider); the phaser's stage count as a whole number.
        if (L.kind == ZPFilterPhaserType && i == 8)
            m_labels[k]->setText(f->paramText(i));
        else
            m_labels[k]->setText(QString::number(f->GetParam(i), 'f', 2));
    }
    // Has to follow the loop, which sets returnInt(false) on this slider too. Position 8 is the
    // ninth parameter, the number of stages.
    if (L.kind == ZPFilterPhaserType)
        m_sliders[8]->returnInt(true);
    // The dynamics pane does not read the mappings back: its boxes show "NA" until the
    // user picks a knob.
    if (L.kind != ZPFilterDynamicsType)
        for (int key = 1; key <= 6; ++key)
            for (int number : f->mappingsOfKey(key))
                for (int k = 0; k < L.params.size(); ++k)
                    if (L.params[k].index == number - 1)
                        m_mappings[k]->setCurrentIndex(key);
    // The four oscillator filters offer the same getters, so one generic lambda serves them. Their
    // layouts all carry the Oscillator flag, which guarantees that the three widgets exist.
    auto oscillator = [&](auto* o) {
        m_lfoType->setCurrentIndex(o->GetLfoType());
        m_phase->setCurrentIndex(o->GetLfoPhaseBetweenChannels());
        m_noise->setChecked(o->GetAddDenormalNoise());
    };
    if (auto* o = qobject_cast<ZPFilterChorusFlanger*>(f))
        oscillator(o);
    if (auto* o = qobject_cast<ZPFilterDelay*>(f))
        oscillator(o);
    if (auto* o = qobject_cast<ZPFilterPhaser*>(f))
        oscillator(o);
    if (auto* o = qobject_cast<ZPFilterResonanceLp*>(f))
        oscillator(o);
    if (auto* rv = qobject_cast<ZPFilterReverb*>(f))
        m_hold->setCurrentIndex(rv->GetHold());
    // The overflow switch is the filter's fourth parameter, index 3, kept as a float where
    // anything but 0 means on. It has no slider, so the loop above does not cover it.
    if (auto* bc = qobject_cast<ZPFilterBitCrush*>(f))
        m_overflow->setChecked(bc->GetParam(3) != 0.f);
    // Comes last because the loop has just enabled the ratio slider and written its value,
    // whatever the mode.
    showRatio();
}

// Acts only on a dynamics filter and returns at once for the others. Parameter 1 is the ratio: in
// a mode without one its slider is disabled and its label reads "N/A".
void FilterSettingsPane::showRatio()
{
    auto* dy = qobject_cast<ZPFilterDynamics*>(m_source.data());
    if (!dy || !m_widget)
        return;
    const bool without = ZPFilterDynamics::modeWithoutRatio(dy->GetMode());
    m_sliders[1]->setEnabled(!without);
    if (without)
        m_labels[1]->setText(QCoreApplication::translate("dj::audio::ZPFilterDynamics", "N/A"));
    else
        m_labels[1]->setText(dy->paramText(1));
}

// Adds a further filter, such as a copy, to those the pane drives. If there is no window at the
// moment, the filter is only remembered, and ensureWidget() connects it when the window is built
// again.
void FilterSettingsPane::connectFilter(ZPFilterBase* filter)
{
    if (!filter)
        return;
    {
        // The inner block ends the lock before connectControls(), which takes it itself.
        QMutexLocker lock(&m_lock);
        m_filters.append(filter);
    }
    connectControls(filter);
}

// Sends every control to one filter. The filter is receiver or context of each connection, so Qt
// drops them when it is destroyed and runs the handlers in its thread. Nothing checks for earlier
// connections: a second call for the same filter would apply each change twice.
void FilterSettingsPane::connectControls(ZPFilterBase* f)
{
    QMutexLocker lock(&m_lock);
    if (!m_widget)
        return;
    const FilterPaneLayout& L = *m_layout;
    for (int k = 0; k < L.params.size(); ++k) {
        // The filter's slots count parameters from 1, as do the numbers that refresh() gets from
        // mappingsOfKey() and lowers by one again.
        const int number = L.params[k].index + 1;
        QObject::connect(m_sliders[k], &FloatTripleSlider::signalChangeValue, f,
                         [f, number](float v, float mn, float mx, int m) { f->receiveParamChanged(number, v, mn, mx, m); });
        QObject::connect(m_mappings[k], qOverload<int>(&QComboBox::currentIndexChanged), f,
                         [f, number](int key) { f->receiveParamMappingChanged(number, key); });
    }
    // Checked means enabled, the opposite of the bypass flag that refresh() reads and inverts.
    QObject::connect(m_enabled, &QGroupBox::toggled, f, &ZPFilterBase::receiveEnableFilter);
    QObject::connect(m_reset, &QPushButton::clicked, f, &ZPFilterBase::receiveResetFilter);
    // These go by name since the slots belong to particular filter classes, not to ZPFilterBase.
    // Controls missing from the layout and slots missing from the class are both skipped.
    connectNamed(m_preset, SIGNAL(currentIndexChanged(int)), f, "receiveLoadPreset(int)");
    connectNamed(m_eqType, SIGNAL(currentIndexChanged(int)), f, "receiveEQTypeChanged(int)");
    connectNamed(m_mode, SIGNAL(currentIndexChanged(int)), f, "receiveOperationModeChanged(int)");
    connectNamed(m_channelLink, SIGNAL(toggled(bool)), f, "receiveChannelLinkChanged(bool)");
    connectNamed(m_lfoType, SIGNAL(currentIndexChanged(int)), f, "receiveLfoTypeChanged(int)");
    connectNamed(m_phase, SIGNAL(currentIndexChanged(int)), f, "receivePhaseBetweenChanged(int)");
    connectNamed(m_noise, SIGNAL(toggled(bool)), f, "receiveNosieAdditionChanged(bool)");
    // clicked comes only from the user, not from setChecked(), so setting the box in code never
    // switches the filter's tempo mode.
    connectNamed(m_useBpm, SIGNAL(clicked(bool)), f, "receiveUseBPM(bool)");
    connectNamed(m_hold, SIGNAL(currentIndexChanged(int)), f, "receiveHoldChanged(int)");
    connectNamed(m_overflow, SIGNAL(toggled(bool)), f, "receiveParam4Changed(bool)");
}

// Connects the pane's own reactions, once per built window however many filters it drives.
void FilterSettingsPane::connectPaneSide()
{
    // Made after the pane's own filter is connected, so these run once it has applied a
    // change: the labels and the refills read the filter that built the pane.
    const FilterPaneLayout& L = *m_layout;
    for (int k = 0; k < L.params.size(); ++k) {
        const int index = L.params[k].index;
        QLabel* label = m_labels[k];
        // The label can be captured as a plain pointer because it belongs to the same group box as
        // the slider and is destroyed along with it. redrawGraph() returns at once for anything
        // but the equaliser.
        QObject::connect(m_sliders[k], &FloatTripleSlider::signalChangeValue, this, [this, index, label] {
            if (m_source)
                label->setText(m_source->paramText(index));
            redrawGraph();
        });
    }
    // A preset, an equaliser type or the tempo switch can affect several parameters at once, so
    // the whole pane is read again instead of a single label.
    auto refill = [this] { refresh(); redrawGraph(); };
    // The casts give the list one element type. qobject_cast of a null pointer yields null, so a
    // combo box that the layout lacks is left out.
    for (QObject* w : {static_cast<QObject*>(m_preset), static_cast<QObject*>(m_eqType)})
        if (auto* c = qobject_cast<QComboBox*>(w))
            QObject::connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, refill);
    if (m_useBpm)
        QObject::connect(m_useBpm, &QCheckBox::clicked, this, refill);
    if (m_mode)
        QObject::connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
            // a ratio that comes back gets its slider refilled
            auto* dy = qobject_cast<ZPFilterDynamics*>(m_source.data());
            // Skipped for modes without a ratio, where showRatio() disables the slider and its
            // position does not matter.
            if (dy && !ZPFilterDynamics::modeWithoutRatio(dy->GetMode())) {
                const ZPFilterMinMaxRow& r = dy->row(1);
                m_sliders[1]->setValues(1, 100, r.minimum, r.maximum, dy->GetParam(1));
            }
            showRatio();
        });
    if (m_graph) {
        // Knob moves on the render thread only mark the curve; it is drawn here.
        m_graphTimer = new QTimer(m_widget);
        // In milliseconds, so the curve is redrawn at most ten times a second from here, however
        // fast the knob moves.
        m_graphTimer->setInterval(100);
        QObject::connect(m_graphTimer, &QTimer::timeout, this, [this] {
            auto* eq = qobject_cast<ZPFilterPramEQ*>(m_source.data());
            if (eq && eq->takeGraphChanged())
                redrawGraph();
        });
        // Show and Hide events of the window start and stop the timer in eventFilter().
        m_widget->installEventFilter(this);
        // A window that is already on screen will send no Show event for this, so the timer has to
        // be started here.
        if (m_widget->isVisible())
            m_graphTimer->start();
    }
}

// Watches the window without consuming anything: the base class returns false, so each event goes
// on to its widget.
bool FilterSettingsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && m_graphTimer) {
        if (event->type() == QEvent::Show) {
            // Knob moves made while hidden show at once.
            auto* eq = qobject_cast<ZPFilterPramEQ*>(m_source.data());
            if (eq && eq->takeGraphChanged())
                redrawGraph();
            m_graphTimer->start();
        } else if (event->type() == QEvent::Hide) {
            m_graphTimer->stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Draws the equaliser's response by asking the filter for its gain at evenly spaced frequencies.
// Does nothing for other kinds, without a graph or after the window is gone, so callers need not
// check.
void FilterSettingsPane::redrawGraph()
{
    auto* eq = qobject_cast<ZPFilterPramEQ*>(m_source.data());
    if (!eq || !m_graph || !m_widget)
        return;
    QPainterPath path;
    // Half the sample rate is the highest frequency the filter can represent, and the curve stops
    // below it.
    const float half = eq->sampleRate() / 2.f;
    bool first = true;
    // Starts at 1 Hz and moves in steps of 10. At a sample rate of 44100 the limit is 22050, so
    // the points are 1, 11, 21 and so on up to 22041, 2205 in all.
    for (float hz = 1.f; hz < half; hz += 10.f) {
        // The gain is negated because y grows downwards in Qt: a boost of 6 dB at 1001 Hz becomes
        // the point (1001, -6) and appears above the zero line.
        const QPointF p(hz, -eq->GetMagnitudeInDb(hz));
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    // Parameter 0 is the equaliser's frequency, passed along with the curve.
    m_graph->drawGraph(path, eq->GetParam(0));
}

// One factory serves all kinds, since create() picks the layout by the filter's ID. It must be
// installed before the first pane is asked for. A new kind needs an entry in layoutOf() and a case
// in outerLimits(), but no change here.
void registerFilterPanes()
{
    setFilterPaneFactory([](ZPFilterBase* filter, QWidget* parent) { return FilterSettingsPane::create(filter, parent); });
}

} // namespace dj::audio
