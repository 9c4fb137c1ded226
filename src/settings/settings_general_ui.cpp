/*
 * Builds the general settings page and moves its values between the settings document, the
 * controls, m_values and global_settings. open_settings() reads the document into m_values and
 * shows it; apply_settings() marks the page, and a marked close_settings() writes the document,
 * reads it back and publishes it, while an unmarked one re-reads it and so drops the edits. The
 * table from options() ties keys, value members and radio buttons together for both directions.
 * The EQ, limiter, high-performance, animation and language handlers act at once. Waveform themes
 * follow their own path, with m_chosen waiting to become m_appliedTheme.
 */
#include "settings/settings_general_ui.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "app/settings_manager.h"
#include "audio/BassDetectPeaksThread.h"
#include "settings/settings_styles.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace dj {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("settings_general_ui", text);
}

settings_manager* store()
{
    return settings_manager::instance();
}

QLabel* label(QWidget* parent, const char* text, const char* name = nullptr)
{
    auto* l = new QLabel(tr(text), parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

// A "yes"/"no" pair in an exclusive group of its own, laid out side by side.
QWidget* radioPair(QWidget* parent, QRadioButton*& yes, QRadioButton*& no, const char* yesName, const char* noName,
                   const char* groupName, const char* yesText = "Yes", const char* noText = "No")
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    yes = new QRadioButton(tr(yesText), box);
    yes->setObjectName(QLatin1String(yesName));
    no = new QRadioButton(tr(noText), box);
    no->setObjectName(QLatin1String(noName));
    // Without a group name the two buttons rely on Qt's automatic exclusivity among radio buttons
    // of one parent, here the box.
    if (groupName) {
        auto* group = new QButtonGroup(parent);
        group->setObjectName(QLatin1String(groupName));
        group->addButton(yes);
        group->addButton(no);
    }
    row->addWidget(yes);
    row->addWidget(no);
    row->addStretch(1);
    return box;
}

QSlider* slider(QWidget* parent, const char* name, int maximum)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, maximum);
    s->setMinimumWidth(200);
    return s;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // A fixed size keeps the grid from shifting as the number beside the slider gains or loses a
    // digit.
    l->setFixedSize(40, 20);
    return l;
}

QFrame* separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("background-color: rgb(51, 51, 51);"));
    return line;
}

} // namespace

settings_general_ui::settings_general_ui(QWidget* parent) : settings_panel(SETTINGS_GENERAL, parent)
{
    buildForm();

    // The language: the stored code, else the system locale's name; the last table code
    // found in that text wins.
    QString language = store()->get_property(SETTINGS_GENERAL, QStringLiteral("lang-file-sufix"));
    if (language.isEmpty())
        language = QLocale::system().name();
    int selected = 2;
    for (int i = 0; i < kLangCount; ++i) {
        m_language->addItem(LangList[i].displayName());
        // The code may occur anywhere in the text, so a code of "en" would match the locale name
        // "en_US".
        if (language.contains(QLatin1String(LangList[i].code)))
            selected = i;
    }
    m_language->setMaxVisibleItems(20);
    m_language->setCurrentIndex(selected);
    // Connected only after the selection is made, because languageChanged() stores the language
    // and opens a modal message box.
    connect(m_language, &QComboBox::currentIndexChanged, this, &settings_general_ui::languageChanged);

    m_maxDecompression->setRange(0, 31);
    m_maxDecompression->setValue(15);
    m_songEnd->setValue(30);
    // Each of these slots sets its slider again; QSlider::setValue() emits nothing for an
    // unchanged value, which ends the recursion.
    connect(m_maxDecompression, &QSlider::valueChanged, this, &settings_general_ui::UpdateSlider);
    connect(m_songEnd, &QSlider::valueChanged, this, &settings_general_ui::UpdateSliderSongEndAlert);
    connect(m_jog, &QSlider::valueChanged, this, &settings_general_ui::UpdateSliderJogPitchBendSensitivity);
    connect(m_scratch, &QSlider::valueChanged, this, &settings_general_ui::UpdateSliderScratchSensitivity);
    connect(m_cue, &QSlider::valueChanged, this, &settings_general_ui::UpdateSliderCueSensitivity);

    setDefaultSettings();
    connect(m_smoothAnimation, &QGroupBox::toggled, this, &settings_general_ui::ToggleSmoothAnim);
    connect(m_targetFps, &QSlider::valueChanged, this, &settings_general_ui::UpdateSliderTargetFPS);
    m_fpsDisplay->setText(tr("%1 FPS").arg(m_targetFps->value()));

    // Filling the combo box makes its first entry current, and as the signal is not yet connected,
    // m_chosen stays empty and no theme counts as picked.
    load_waveform_color_themes();
    connect(m_themeCombo, &QComboBox::currentIndexChanged, this, &settings_general_ui::waveform_color_changed);

    open_settings();
    publish();
    // Commit once, silently: the document then holds every key in its stored form.
    m_announce = false;
    // The mark sends close_settings() down its writing path. m_announce holds back
    // SETTINGS_GENERAL and nothing else: SETTINGS_EQ_CHOICE_OFF does not depend on it.
    m_applyPending = true;
    close_settings();
    m_announce = true;
    m_applyPending = false;

    for (QWidget* w : std::as_const(m_eqRows))
        w->hide();
    for (QRadioButton* r : {m_standard, m_openKey, m_autoCueYes, m_autoCueNo, m_seqSyncYes, m_seqSyncNo,
                            m_magicFadeYes, m_magicFadeNo})
        r->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // Connected last, so that showing the stored state during construction does not run
    // HPEnabled() and announce a change.
    connect(m_hpYes, &QRadioButton::toggled, this, &settings_general_ui::HPEnabled);
}

settings_general_ui::~settings_general_ui() = default;

// Creates the controls and fills the member pointers without connecting a signal, so the values
// set here reach no slot.
void settings_general_ui::buildForm()
{
    setObjectName(QStringLiteral("settings_general_ui"));
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout_4"));
    grid->setVerticalSpacing(3);
    int row = 0;
    // Places a label, its control and an optional third widget in one grid row, then moves row on.
    // The separators bypass it and advance row themselves.
    auto addRow = [&](QWidget* l, QWidget* control, QWidget* extra = nullptr) {
        grid->addWidget(l, row, 0);
        grid->addWidget(control, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };

    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("comboBox"));
    m_language->setFixedWidth(150);
    addRow(label(this, "Language:", "label_3"), m_language);

    m_songEnd = slider(this, "slider_song_end_alert", 120);
    m_songEndLabel = valueLabel(this, "label_song_end_alert_seconds");
    addRow(label(this, "Song End Alert Time:"), m_songEnd, m_songEndLabel);
    m_jog = slider(this, "slider_jog_pitch_bend_sensitivity", 100);
    m_jogLabel = valueLabel(this, "label_jog_pitch_bend_sensitivity_percentage");
    addRow(label(this, " Jog Pitch Bend Sensitivity:"), m_jog, m_jogLabel);
    m_scratch = slider(this, "slider_scratch_sensitivity", 100);
    m_scratchLabel = valueLabel(this, "label_scratch_sensitivity_percentage");
    addRow(label(this, "Scratch Sensitivity:"), m_scratch, m_scratchLabel);
    m_cue = slider(this, "slider_cue_sensitivity", 100);
    m_cueLabel = valueLabel(this, "label_cue_sensitivity_percentage");
    addRow(label(this, "Cue Sensitivity:"), m_cue, m_cueLabel);

    addRow(label(this, "Tonality Notation:"),
           radioPair(this, m_standard, m_openKey, "radio_standard", "radio_clock", "TonalityNotationGroup", "Standard",
                     "Open Key"));
    addRow(label(this, "Auto Cue Point:"), radioPair(this, m_autoCueYes, m_autoCueNo, "radioAutoCueFirstBeatYes",
                                                    "radioAutoCueFirstBeatNo", "autoCueFirstBeatGroup"));
    addRow(label(this, "Sequencer auto synchronization:"),
           radioPair(this, m_seqSyncYes, m_seqSyncNo, "radioAutoSeqSyncYes", "radioAutoSeqSyncNo", "buttonGroup_4"));
    addRow(label(this, "Magic Fade pitch reset:"),
           radioPair(this, m_magicFadeYes, m_magicFadeNo, "_magicFadeEnabledRadioButton",
                     "_magicFadeDisabledRadioButton", "magicFadeNuttonGroup"));
    grid->addWidget(separator(this, "line_3"), row++, 0, 1, 3);
    // Exclusive through their common parent.
    addRow(label(this, "High Performances:"),
           radioPair(this, m_hpYes, m_hpNo, "_HPYesRadioButton", "_HPNoRadioButton", nullptr));

    // The EQ, EQ kill and limiter rows, hidden once the page is built.
    QRadioButton* eqOn = nullptr;
    QRadioButton* eqOff = nullptr;
    auto* eqLabel = label(this, "EQ:", "_EQLabel");
    auto* eqPair = radioPair(this, eqOff, eqOn, "_EQDisabledRadioButton", "_EQEnabledRadioButton", "buttonGroup_3",
                             "Disabled", "Enabled");
    addRow(eqLabel, eqPair);
    QRadioButton* killOn = nullptr;
    QRadioButton* killOff = nullptr;
    auto* killLabel = label(this, "EQ kill:", "_EQKillLabel");
    auto* killPair = radioPair(this, killOn, killOff, "_EQKillEnabledRadioButton", "_EQKillDisabledRadioButton",
                               "buttonGroup", "Enabled", "Disabled");
    addRow(killLabel, killPair);
    QRadioButton* limiterOn = nullptr;
    QRadioButton* limiterOff = nullptr;
    auto* limiterLabel = label(this, "Limiter filter:", "_limiterLabel");
    auto* limiterPair = radioPair(this, limiterOn, limiterOff, "_limiterEnabledRadioButton",
                                  "_limiterDisabledRadioButton", "buttonGroup_2", "Enabled", "Disabled");
    addRow(limiterLabel, limiterPair);
    m_eqRows = {eqLabel, eqPair, killLabel, killPair, limiterLabel, limiterPair};

    m_line = separator(this, "line");
    grid->addWidget(m_line, row++, 0, 1, 3);
    m_themeCombo = new QComboBox(this);
    m_themeCombo->setObjectName(QStringLiteral("waveform_theme_combobox"));
    m_themeCombo->setMinimumWidth(150);
    addRow(label(this, "Waveform Color:", "waveform_label"), m_themeCombo);
    layout->addLayout(grid);

    // Hidden parts.
    m_frameScratchMaster = new QFrame(this);
    m_frameScratchMaster->setObjectName(QStringLiteral("frame_scratch_master"));
    auto* sm = new QVBoxLayout(m_frameScratchMaster);
    sm->addWidget(label(m_frameScratchMaster, "Scratch Algorithm options:"));
    sm->addWidget(label(m_frameScratchMaster, "     (Gather all related options of the scratch algorithm)"));
    sm->addWidget(label(m_frameScratchMaster, "Master tempo options:"));
    sm->addWidget(label(m_frameScratchMaster, "      (Gather all the options of the master tempo algorithm)"));
    layout->addWidget(m_frameScratchMaster);

    m_frameMemory = new QFrame(this);
    m_frameMemory->setObjectName(QStringLiteral("frame"));
    auto* mem = new QGridLayout(m_frameMemory);
    mem->addWidget(label(m_frameMemory, "Memory usage:"), 0, 0);
    mem->addWidget(label(m_frameMemory, "Max file size decompression in RAM : "), 1, 0);
    m_maxDecompression = slider(m_frameMemory, "Slider_max_file_size_decompression", 31);
    mem->addWidget(m_maxDecompression, 1, 1);
    m_maxDecompressionLabel = new QLabel(QStringLiteral("12 Mb"), m_frameMemory);
    m_maxDecompressionLabel->setObjectName(QStringLiteral("label__max_file_size_decompression"));
    mem->addWidget(m_maxDecompressionLabel, 1, 2);
    layout->addWidget(m_frameMemory);

    m_smoothAnimation = new QGroupBox(tr("Smooth animations (uses more CPU)"), this);
    m_smoothAnimation->setObjectName(QStringLiteral("enable_smooth_animation"));
    m_smoothAnimation->setCheckable(true);
    m_smoothAnimation->setChecked(true);
    m_smoothAnimation->setStyleSheet(QStringLiteral(
        "QGroupBox{border: 2px solid #333333;font-weight: bold;color:white;}"
        "QGroupBox::indicator {width: 15px;height: 15px;}"
        "QGroupBox::indicator:unchecked {image: url(:/sampler/checkbox_normal_settings.png);}"
        "QGroupBox::indicator:checked {image: url(:/sampler/checkbox_selected_settings.png);}"));
    auto* fps = new QHBoxLayout(m_smoothAnimation);
    fps->addWidget(label(m_smoothAnimation, "Target FPS"));
    m_targetFps = new QSlider(Qt::Horizontal, m_smoothAnimation);
    m_targetFps->setObjectName(QStringLiteral("targetFPSHorizontalSlider"));
    m_targetFps->setRange(1, 100);
    m_targetFps->setValue(60);
    m_targetFps->setTickPosition(QSlider::TicksBothSides);
    fps->addWidget(m_targetFps);
    m_fpsDisplay = new QLabel(m_smoothAnimation);
    m_fpsDisplay->setObjectName(QStringLiteral("fpsDisplay"));
    fps->addWidget(m_fpsDisplay);
    layout->addWidget(m_smoothAnimation);

    // Hidden by hideOptionFrames() but still in use: options() points to these buttons, apart from
    // the dynamic tempo pair, and close_settings() stores their state, so they must exist even
    // while unseen.
    m_frameLoad = new QFrame(this);
    m_frameLoad->setObjectName(QStringLiteral("frame_load_options"));
    auto* load = new QGridLayout(m_frameLoad);
    load->addWidget(label(m_frameLoad, "Auto Pitch Matching:"), 0, 0);
    load->addWidget(radioPair(m_frameLoad, m_autoPitchYes, m_autoPitchNo, "radio_auto_pitch_match_yes",
                              "radio_auto_pitch_match_no", "AutoPitchGroup"), 0, 1);
    load->addWidget(label(m_frameLoad, "Fx Reset on Load:"), 1, 0);
    load->addWidget(radioPair(m_frameLoad, m_fxResetYes, m_fxResetNo, "radio_FX_reset_yes", "radio_FX_reset_no",
                              "FXResetGroup"), 1, 1);
    load->addWidget(label(m_frameLoad, "EQ Reset On Load:"), 2, 0);
    load->addWidget(radioPair(m_frameLoad, m_eqResetYes, m_eqResetNo, "radio_EQ_reset_yes", "radio_EQ_reset_no",
                              "EQResetGroup"), 2, 1);
    load->addWidget(label(m_frameLoad, "Picth reset on Load:"), 3, 0);
    load->addWidget(radioPair(m_frameLoad, m_pitchResetYes, m_pitchResetNo, "radio_picth_reset_yes",
                              "radio_picth_reset_no", "PitchResetGroup"), 3, 1);
    load->addWidget(label(m_frameLoad, "Auto Headphones:"), 0, 2);
    load->addWidget(radioPair(m_frameLoad, m_headphonesYes, m_headphonesNo, "radio_auto_headphones_yes",
                              "radio_auto_headphones_no", "AutoHeadphonesGroup"), 0, 3);
    load->addWidget(label(m_frameLoad, "CPU Optimiztion:"), 1, 2);
    load->addWidget(radioPair(m_frameLoad, m_cpuYes, m_cpuNo, "radio_cpu_optimization_yes",
                              "radio_cpu_optimization_no", "CpuOptimisationGroup"), 1, 3);
    load->addWidget(label(m_frameLoad, "Dynamic tempo estimation:"), 2, 2);
    load->addWidget(radioPair(m_frameLoad, m_dynamicTempoYes, m_dynamicTempoNo, "radio_use_dynamic_tempo_yes",
                              "radio_use_dynamic_tempo_no", "DynamicTempoGroup"), 2, 3);
    load->addWidget(label(m_frameLoad, "Skin Resizing:"), 3, 2);
    load->addWidget(radioPair(m_frameLoad, m_skinFast, m_skinQuality, "radioSkinResizeFast", "radioSkinResizeQuality",
                              "SkinResizeGroup", "Fast", "Quality"), 3, 3);
    layout->addWidget(m_frameLoad);
    layout->addStretch(1);
}

// Each entry sets exactly one of the two member pointers: the first for a number, the second for a
// flag. A flag also needs both radio buttons, as showValues() and close_settings() use them
// without a null test; a number has none, because its slider is served by a slot of its own. A new
// number therefore also needs a line in showValues(), and any new option one in publish(). The
// buttons must exist, so call this after buildForm().
QList<settings_general_ui::Option> settings_general_ui::options() const
{
    // In the order the keys are read and stored.
    return {
        {"max-file-size-decompression", &Values::max_decompression, nullptr, nullptr, nullptr},
        {"skin-resizing-fast", nullptr, &Values::skin_resizing_fast, m_skinFast, m_skinQuality},
        {"pitch-reset", nullptr, &Values::pitch_reset, m_pitchResetYes, m_pitchResetNo},
        {"EQ-reset", nullptr, &Values::eq_reset, m_eqResetYes, m_eqResetNo},
        {"FX-reset", nullptr, &Values::fx_reset, m_fxResetYes, m_fxResetNo},
        {"auto-pitch-matching", nullptr, &Values::auto_pitch_matching, m_autoPitchYes, m_autoPitchNo},
        {"auto_cue_first_beat", nullptr, &Values::auto_cue_first_beat, m_autoCueYes, m_autoCueNo},
        {"magic_fade_pitch_reset", nullptr, &Values::magic_fade_pitch_reset, m_magicFadeYes, m_magicFadeNo},
        {"sequencer_auto_sync", nullptr, &Values::sequencer_auto_sync, m_seqSyncYes, m_seqSyncNo},
        {"auto-headphones", nullptr, &Values::auto_headphones, m_headphonesYes, m_headphonesNo},
        {"cpu-optimization", nullptr, &Values::cpu_optimization, m_cpuYes, m_cpuNo},
        {"song-end-alert", &Values::song_end_alert, nullptr, nullptr, nullptr},
        {"tonality-standard-notation", nullptr, &Values::standard_notation, m_standard, m_openKey},
        {"jog-pitch-bend-sensitivity", &Values::jog_pitch_bend, nullptr, nullptr, nullptr},
        {"scratch-sensitivity", &Values::scratch_sensitivity, nullptr, nullptr, nullptr},
        {"cue-sensitivity", &Values::cue_sensitivity, nullptr, nullptr, nullptr},
    };
}

void settings_general_ui::setDefaultSettings()
{
    // The EQ, EQ kill and limiter switches have no control on the page: their defaults
    // follow their last setting.
    const bool eqKill = m_defaults.eq_kill, eq = m_defaults.eq, limiter = m_defaults.limiter;
    // Values() supplies the built-in defaults. High performance is not among the kept ones, so a
    // default changed by HPEnabled() goes back here.
    m_defaults = Values();
    m_defaults.eq_kill = eqKill;
    m_defaults.eq = eq;
    m_defaults.limiter = limiter;
}

// Loads the page from the document. A key whose text is missing or not a decimal integer takes its
// default, which is written back at once, so the document then has a usable value for each option.
void settings_general_ui::open_settings()
{
    // Values without a key below, such as the EQ, EQ kill and limiter switches, come from this
    // copy alone.
    m_values = m_defaults;
    for (const Option& o : options()) {
        bool ok = false;
        const int n = store()->get_property(SETTINGS_GENERAL, QLatin1String(o.key)).toInt(&ok, 10);
        if (o.number) {
            // A number is taken as it is: its slider shows it at the slider's end.
            m_values.*o.number = ok ? n : m_defaults.*o.number;
            if (!ok)
                store()->set_property(SETTINGS_GENERAL, QLatin1String(o.key), QString::number(m_values.*o.number));
        } else {
            // Any non-zero integer counts as on: a stored "2" reads as true and becomes "1" at the
            // next committed close.
            m_values.*o.flag = ok ? n != 0 : m_defaults.*o.flag;
            if (!ok)
                store()->set_property(SETTINGS_GENERAL, QLatin1String(o.key),
                                      QLatin1String(m_defaults.*o.flag ? "1" : "0"));
        }
    }
    bool ok = false;
    const int hp = store()->get_property(SETTINGS_GENERAL, QStringLiteral("high_performance")).toInt(&ok, 10);
    if (ok) {
        m_values.high_performance = hp != 0;
    } else {
        m_values.high_performance = m_defaults.high_performance;
        m_values.high_performance_committed = m_defaults.high_performance_committed;
        store()->set_property(SETTINGS_GENERAL, QStringLiteral("high_performance"),
                              QLatin1String(m_values.high_performance.toBool() ? "1" : "0"));
    }
    // Committed means read from the document, so this falls behind high_performance after
    // HPEnabled() until the document is read again.
    m_values.high_performance_committed = m_values.high_performance;

    showValues();
    m_line->hide();
    selectStoredTheme();
    hideOptionFrames();
}

// Shows m_values in the controls. The signals this causes have effects: if the high-performance
// buttons change, HPEnabled() publishes and announces the shown state, which is how closing
// without applying takes back a toggle that had already acted.
void settings_general_ui::showValues()
{
    // A copy, because the slots called below write to m_values while the rest is still being
    // shown.
    const Values v = m_values;
    // The slots are called directly, since setValue() emits nothing when the slider already stands
    // at the value and the label would stay unfilled.
    UpdateSlider(v.max_decompression);
    UpdateSliderSongEndAlert(v.song_end_alert);
    UpdateSliderJogPitchBendSensitivity(v.jog_pitch_bend);
    UpdateSliderScratchSensitivity(v.scratch_sensitivity);
    UpdateSliderCueSensitivity(v.cue_sensitivity);
    for (const Option& o : options())
        if (o.flag)
            (v.*o.flag ? o.yes : o.no)->setChecked(true);
    (v.high_performance.toBool() ? m_hpYes : m_hpNo)->setChecked(true);
    (global_settings.dynamic_tempo ? m_dynamicTempoYes : m_dynamicTempoNo)->setChecked(true);
}

void settings_general_ui::hideOptionFrames()
{
    m_frameScratchMaster->hide();
    m_frameMemory->hide();
    m_frameLoad->hide();
    m_smoothAnimation->hide();
    m_frameMemory->setFrameShape(QFrame::NoFrame);
    m_frameScratchMaster->setFrameShape(QFrame::NoFrame);
}

// Copies m_values into the runtime settings in one update() call. dynamic_tempo, smooth_animation
// and target_fps are absent, as their own handlers write them, and no change is announced here.
void settings_general_ui::publish()
{
    const Values v = m_values;
    global_settings.update([&v](app_settings_values& s) {
        s.max_file_size_decompression = v.max_decompression;
        s.skin_resizing_fast = v.skin_resizing_fast;
        s.pitch_reset = v.pitch_reset;
        s.eq_reset = v.eq_reset;
        s.fx_reset = v.fx_reset;
        s.auto_pitch_matching = v.auto_pitch_matching;
        s.auto_headphones = v.auto_headphones;
        s.cpu_optimization = v.cpu_optimization;
        s.song_end_alert = v.song_end_alert;
        s.tonality_standard_notation = v.standard_notation;
        s.jog_pitch_bend_sensitivity = v.jog_pitch_bend;
        s.scratch_sensitivity = v.scratch_sensitivity;
        s.cue_sensitivity = v.cue_sensitivity;
        s.magic_fade_pitch_reset = v.magic_fade_pitch_reset;
        s.auto_cue_first_beat = v.auto_cue_first_beat;
        s.sequencer_auto_sync = v.sequencer_auto_sync;
        s.eq_kill_enabled = v.eq_kill;
        s.eq_enabled = v.eq;
        s.limiter_filter_enabled = v.limiter;
        s.high_performance = v.high_performance;
        s.high_performance_applied = v.high_performance_committed;
    });
}

// Commits or discards, depending on the mark from apply_settings(). Without it the document is
// read again, which puts the stored values back in the controls.
void settings_general_ui::close_settings()
{
    if (!m_applyPending) {
        open_settings();
        return;
    }
    // Numbers come from m_values, which the slider slots keep current. Flags come from the
    // buttons, because a click on these radio buttons does not touch m_values.
    for (const Option& o : options()) {
        const QString value = o.number ? QString::number(m_values.*o.number)
                                       : QLatin1String(o.yes->isChecked() ? "1" : "0");
        store()->set_property(SETTINGS_GENERAL, QLatin1String(o.key), value);
    }
    store()->set_property(SETTINGS_GENERAL, QStringLiteral("high_performance"),
                          QLatin1String(m_hpYes->isChecked() ? "1" : "0"));
    // Must come before open_settings(), where selectStoredTheme() sets m_chosen back to the stored
    // theme and the user's pick would be lost.
    storeAndApplyTheme();
    // Reading back is what brings the flags into m_values. For example, with the auto cue point
    // switched from Yes to No, m_values still says true; "0" is stored, read back as false, and
    // only then published.
    open_settings();
    publish();
    // The committed flag was refreshed by open_settings() just above, so this tests the state now
    // stored. The signal goes out after each commit with high performance off, not just when it
    // changes.
    if (!m_values.high_performance_committed.toBool())
        emit global_settings.settings_changed(SETTINGS_EQ_CHOICE_OFF);
    if (m_announce)
        emit global_settings.settings_changed(SETTINGS_GENERAL);
    m_applyPending = false;
}

bool settings_general_ui::apply_settings()
{
    const bool dynamic = m_dynamicTempoYes->isChecked();
    // Dynamic tempo has no entry in options() and is not stored by this page; it goes to
    // global_settings right away, and showValues() takes it from there when the page is read
    // again.
    global_settings.update([dynamic](app_settings_values& s) { s.dynamic_tempo = dynamic; });
    m_applyPending = true;
    return true;
}

// Restores the dynamic tempo buttons alone. The other edits stay in the controls until an unmarked
// close_settings() reads the document again.
void settings_general_ui::cancel_settings()
{
    (global_settings.dynamic_tempo ? m_dynamicTempoYes : m_dynamicTempoNo)->setChecked(true);
    m_applyPending = false;
}


// Puts the defaults in the controls and m_values but leaves the option keys in the document
// untouched; a confirmed close stores them, and any other close brings the stored values back.
// High performance already takes effect here if its buttons change, through HPEnabled().
void settings_general_ui::default_settings()
{
    setDefaultSettings();
    m_values = m_defaults;
    showValues();
    m_line->hide();
    resetTheme();
    hideOptionFrames();
}

// ---- sliders ---------------------------------------------------------------------------

void settings_general_ui::UpdateSlider(int value)
{
    // 30 is shown as "Always" and other values with their number, so 15 gives "15 Min".
    m_maxDecompressionLabel->setText(value == 30 ? QStringLiteral("Always") : QString::number(value) + QStringLiteral(" Min"));
    m_maxDecompression->setValue(value);
    m_values.max_decompression = value;
}

void settings_general_ui::UpdateSliderSongEndAlert(int value)
{
    // Both slot and setter: a drag and a loaded value take the same way into the label, the slider
    // and m_values.
    m_songEndLabel->setText(QString::number(value) + QStringLiteral(" s"));
    m_songEnd->setValue(value);
    m_values.song_end_alert = value;
}

void settings_general_ui::UpdateSliderJogPitchBendSensitivity(int value)
{
    m_jogLabel->setText(QString::number(value) + QStringLiteral(" %"));
    m_jog->setValue(value);
    // This has to follow setValue(). With a stored 150 the slider stops at 100 and, if it moved,
    // its signal re-enters this method and sets m_values to 100; the assignment then puts 150
    // back, so the stored number is kept as read.
    m_values.jog_pitch_bend = value;
}

void settings_general_ui::UpdateSliderScratchSensitivity(int value)
{
    m_scratchLabel->setText(QString::number(value) + QStringLiteral(" %"));
    m_scratch->setValue(value);
    m_values.scratch_sensitivity = value;
}

void settings_general_ui::UpdateSliderCueSensitivity(int value)
{
    m_cueLabel->setText(QString::number(value) + QStringLiteral(" %"));
    m_cue->setValue(value);
    m_values.cue_sensitivity = value;
}

// ---- options that act at once ----------------------------------------------------------

void settings_general_ui::ToggleSmoothAnim(bool on)
{
    if (on == global_settings.smooth_animation)
        return;
    global_settings.update([on](app_settings_values& s) { s.smooth_animation = on; });
    m_targetFps->setEnabled(on);
    emit global_settings.settings_changed(SETTINGS_GENERAL);
}

void settings_general_ui::UpdateSliderTargetFPS(int value)
{
    global_settings.update([value](app_settings_values& s) { s.target_fps = float(value); });
    m_fpsDisplay->setText(tr("%1 FPS").arg(m_targetFps->value()));
}

void settings_general_ui::languageChanged(int index)
{
    // Qt reports -1 when a combo box has no current entry.
    if (index < 0 || index >= kLangCount)
        return;
    // Stored at once, whether or not the settings are later applied or cancelled.
    store()->set_property(SETTINGS_GENERAL, QStringLiteral("lang-file-sufix"), QLatin1String(LangList[index].code));
    auto* box = new QMessageBox();
    // The box deletes itself on closing, so the pointer must not be used after exec() returns.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("KELVRA"));
    box->setText(settings_styles::centred(tr("In order for the language change to take effect you must restart the application!")));
    box->addButton(tr("Ok"), QMessageBox::AcceptRole);
    box->setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box->setStyleSheet(settings_styles::messageBox());
    box->exec();
}

void settings_general_ui::EQEnabled(bool on)
{
    // Both copies are set because open_settings() starts from m_defaults; a change in m_values
    // alone would be gone after the next read.
    m_values.eq = m_defaults.eq = on;
    global_settings.update([on](app_settings_values& s) { s.eq_enabled = on; });
    emit global_settings.settings_changed(SETTINGS_EQ_ENABLED);
}

void settings_general_ui::EQKillEnabled(bool on)
{
    m_values.eq_kill = m_defaults.eq_kill = on;
    global_settings.update([on](app_settings_values& s) { s.eq_kill_enabled = on; });
    emit global_settings.settings_changed(SETTINGS_EQ_KILL);
}

void settings_general_ui::LimiterFilterEnabled(bool on)
{
    m_values.limiter = m_defaults.limiter = on;
    global_settings.update([on](app_settings_values& s) { s.limiter_filter_enabled = on; });
    emit global_settings.settings_changed(SETTINGS_LIMITER);
}

void settings_general_ui::HPEnabled(bool on)
{
    // high_performance_committed is left alone, so the chosen state and the stored one can differ
    // until the document is next read.
    m_values.high_performance = on;
    m_defaults.high_performance = on;
    global_settings.update([on](app_settings_values& s) { s.high_performance = on; });
    emit global_settings.settings_changed(SETTINGS_HP_ENABLED);
}

// ---- waveform colour themes ------------------------------------------------------------

void settings_general_ui::load_waveform_color_themes()
{
    // The list and the combo box are rebuilt together, since an index in one is used as an index
    // in the other.
    m_themes.clear();
    m_themeCombo->clear();
    m_themes = read_color_themes(color_themes_path());
    for (const color_theme& t : std::as_const(m_themes))
        m_themeCombo->addItem(t.name);
}

void settings_general_ui::waveform_color_changed(int index)
{
    if (index < 0 || index >= m_themes.size())
        return;
    // A pick is only remembered here; storeAndApplyTheme() puts it into effect at a committed
    // close.
    m_chosen = m_themes.at(index);
}

void settings_general_ui::sendTheme(const color_theme& theme)
{
    const QVector<unsigned int> ramp = color_theme_ramp(theme);
    // A theme without a ramp leaves the current waveform colours in place.
    if (!ramp.isEmpty())
        audio::BassDetectPeaksThread::SetWaveformColors(int(ramp.size()), ramp.constData());
}

// A stored name that is found gets selected and its colours sent; one that is not in m_themes
// changes nothing and stays stored. With no stored name the first theme's name is stored but its
// colours are not sent yet: during construction the first open_settings() stores it, and the one
// inside close_settings() finds it and sends them.
void settings_general_ui::selectStoredTheme()
{
    const QString name = store()->get_property(SETTINGS_GENERAL, QStringLiteral("waveform-color-theme"));
    if (!name.isEmpty()) {
        for (int i = 0; i < m_themes.size(); ++i) {
            if (m_themes.at(i).name == name) {
                m_themeCombo->setCurrentIndex(i);
                // m_chosen is set here too, because setCurrentIndex() emits nothing if entry i is
                // current already, as index 0 is after loading.
                m_appliedTheme = m_chosen = m_themes.at(i);
                sendTheme(m_appliedTheme);
                return;
            }
        }
        return;
    }
    if (!m_themes.isEmpty()) {
        m_appliedTheme = m_themes.first();
        store()->set_property(SETTINGS_GENERAL, QStringLiteral("waveform-color-theme"), m_appliedTheme.name);
    }
}

void settings_general_ui::storeAndApplyTheme()
{
    // Empty means no theme was picked or matched, so the stored name is kept.
    if (m_chosen.name.isEmpty())
        return;
    store()->set_property(SETTINGS_GENERAL, QStringLiteral("waveform-color-theme"), m_chosen.name);
    // Confirming the theme already in force stores its name again but sends no colours and
    // announces nothing.
    if (m_chosen.name != m_appliedTheme.name) {
        m_appliedTheme = m_chosen;
        sendTheme(m_appliedTheme);
        emit global_settings.settings_changed(SETTINGS_WAVEFORM_COLORS);
    }
}

void settings_general_ui::resetTheme()
{
    if (m_themes.isEmpty())
        return;
    const QString name = store()->get_property(SETTINGS_GENERAL, QStringLiteral("waveform-color-theme"));
    // With a stored name this is a preview: the first theme's colours are sent, but neither the
    // document nor m_appliedTheme changes. If the names differ, a confirmed close then stores the
    // new one and announces it; an unconfirmed close lets selectStoredTheme() send the stored
    // theme's colours again.
    if (!name.isEmpty()) {
        m_themeCombo->setCurrentIndex(0);
        m_chosen = m_themes.first();
        sendTheme(m_chosen);
        return;
    }
    m_appliedTheme = m_themes.first();
    store()->set_property(SETTINGS_GENERAL, QStringLiteral("waveform-color-theme"), m_appliedTheme.name);
}

} // namespace dj
