/*
 * Builds the mixer page and moves one cfg_mixer between the settings store, the widgets and the
 * runtime settings. open_settings() loads the store into m_current and the widgets, and slots keep
 * the crossfader type and gain limits in m_current while the user works. apply_settings() only
 * sets m_accepted; close_settings() then collects the rest from the widgets, stores it and sends
 * the signals. Checking a radio button loads preset curves through its toggled signal, so stored
 * curves have to be set after the button.
 */
#include "settings/settings_mixer_ui.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "settings/HoverPoints.h"
#include "settings/MixerWidget.h"
#include "settings/mixer_curves.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <limits>

namespace dj {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("settings_mixer_ui", text);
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

settings_manager* store()
{
    return settings_manager::instance();
}

} // namespace

// The order matters: the toggled connections are in place before open_settings(), so that checking
// a radio button loads its curves, and the defaults are set before the load because readPlain()
// falls back on them.
settings_mixer_ui::settings_mixer_ui(QWidget* parent) : settings_panel(SETTINGS_MIXER, parent)
{
    buildForm();
    for (QSlider* s : {m_gainLower, m_gainUpper}) {
        s->setRange(0, 100);
        s->setValue(10);
    }
    connect(m_gainLower, &QSlider::sliderMoved, this, &settings_mixer_ui::UpdateSliderGainLower);
    connect(m_gainUpper, &QSlider::sliderMoved, this, &settings_mixer_ui::UpdateSliderGainUpper);
    connect(m_CrossFader, &MixerWidget::colorsChanged, this, &settings_mixer_ui::pointsUpdated);
    connect(m_radioMix, &QRadioButton::toggled, this, &settings_mixer_ui::CrossFaderTypeMix);
    connect(m_radioScratch, &QRadioButton::toggled, this, &settings_mixer_ui::CrossFaderTypeScratch);
    connect(m_radioHamster, &QRadioButton::toggled, this, &settings_mixer_ui::CrossFaderTypeHamster);
    connect(m_radioCustom, &QRadioButton::toggled, this, &settings_mixer_ui::CrossFaderTypeCustom);

    setDefaultSettings();
    // The gain label is not a child of m_frameGain, so it is hidden by itself. The hidden limits
    // are still loaded and saved.
    m_label3->hide();
    m_frameGain->hide();
    m_frameEqualizer->setFrameShape(QFrame::NoFrame);
    m_frameGain->setFrameShape(QFrame::NoFrame);

    // The first load repairs and writes every key and fills the runtime value.
    open_settings();
    // Setting the flag by hand makes close_settings() take its saving path without an Ok; it
    // clears the flag again at its end.
    m_accepted = true;
    close_settings();

    // Connected after the first save, so the settings_changed sent by close_settings() above does
    // not come back to this page.
    connect(&global_settings, &app_settings::settings_changed, this, &settings_mixer_ui::receiveSettingsChanged);
    connect(m_btnDefault, &QPushButton::clicked, this, &settings_mixer_ui::default_settings);
    m_btnDefault->setStyleSheet(defaultButtonStyle());
}

settings_mixer_ui::~settings_mixer_ui() = default;

void settings_mixer_ui::buildForm()
{
    setObjectName(QStringLiteral("settings_mixer_ui"));
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);

    auto* crossfaderRow = new QHBoxLayout();
    auto* radios = new QVBoxLayout();
    auto* label = new QLabel(tr("Crossfader Curve:"), this);
    label->setObjectName(QStringLiteral("label"));
    radios->addWidget(label);
    // The curve buttons and the autogain buttons share the page as parent. Without groups Qt would
    // treat all six as one exclusive set.
    m_crossfaderGroup = new QButtonGroup(this);
    m_crossfaderGroup->setObjectName(QStringLiteral("CrossfaderGroup"));
    m_crossfaderGroup->setExclusive(true);
    struct Radio { QRadioButton** button; const char* name; const char* text; };
    for (const Radio& r : {Radio{&m_radioMix, "radioMix", "Mix"}, Radio{&m_radioScratch, "radioScratch", "Scratch"},
                           Radio{&m_radioHamster, "radioHamster", "Hamster"},
                           Radio{&m_radioCustom, "radioCustom", "Custom"}}) {
        *r.button = new QRadioButton(tr(r.text), this);
        (*r.button)->setObjectName(QLatin1String(r.name));
        m_crossfaderGroup->addButton(*r.button);
        radios->addWidget(*r.button);
    }
    radios->addStretch(1);
    crossfaderRow->addLayout(radios);
    m_CrossFader = new MixerWidget(this);
    m_CrossFader->setObjectName(QStringLiteral("m_CrossFader"));
    m_CrossFader->setMinimumSize(200, 200);
    m_CrossFader->setMaximumSize(200, 200);
    m_CrossFader->setBaseSize(200, 200);
    m_CrossFader->resize(200, 200);
    crossfaderRow->addWidget(m_CrossFader);
    crossfaderRow->addStretch(1);
    layout->addLayout(crossfaderRow);
    layout->addWidget(separator(this, "line"));

    m_frameEqualizer = new QFrame(this);
    m_frameEqualizer->setObjectName(QStringLiteral("frameEqualizer"));
    auto* eqLayout = new QVBoxLayout(m_frameEqualizer);
    auto* label2 = new QLabel(tr("Equalizer Limit:"), m_frameEqualizer);
    label2->setObjectName(QStringLiteral("label_2"));
    eqLayout->addWidget(label2);
    auto* eqRow = new QHBoxLayout();
    auto* label10 = new QLabel(tr("EQ Type:"), m_frameEqualizer);
    label10->setObjectName(QStringLiteral("label_10"));
    eqRow->addWidget(label10);
    m_eqType = new QComboBox(m_frameEqualizer);
    m_eqType->setObjectName(QStringLiteral("_eqTypeComboBox"));
    // The order of these items is part of the stored format: eq_type is the index in this list, so
    // 0 is Normal and 3 is Low Performance, the number that receive_SetLowPerformance() uses as
    // kLowPerformance.
    m_eqType->addItems({tr("Normal (-36dB/+12dB)"), tr("Smooth (-24dB/+6dB)"), tr("Hard (-48dB/+12dB)"),
                        tr("Low Performance")});
    eqRow->addWidget(m_eqType);
    eqRow->addStretch(1);
    eqLayout->addLayout(eqRow);
    eqLayout->addWidget(separator(m_frameEqualizer, "line_2"));
    layout->addWidget(m_frameEqualizer);

    m_label3 = new QLabel(tr("Gain:"), this);
    m_label3->setObjectName(QStringLiteral("label_3"));
    layout->addWidget(m_label3);

    auto* autogainRow = new QHBoxLayout();
    auto* label4 = new QLabel(tr("Autogain:"), this);
    label4->setObjectName(QStringLiteral("label_4"));
    autogainRow->addWidget(label4);
    auto* autogainGroup = new QButtonGroup(this);
    autogainGroup->setObjectName(QStringLiteral("autogainGroup"));
    m_autogainYes = new QRadioButton(tr("Enabled"), this);
    m_autogainYes->setObjectName(QStringLiteral("radio_autogain_yes"));
    m_autogainNo = new QRadioButton(tr("Disabled"), this);
    m_autogainNo->setObjectName(QStringLiteral("radio_autogain_no"));
    autogainGroup->addButton(m_autogainYes);
    autogainGroup->addButton(m_autogainNo);
    autogainRow->addWidget(m_autogainYes);
    autogainRow->addWidget(m_autogainNo);
    autogainRow->addStretch(1);
    layout->addLayout(autogainRow);

    m_frameGain = new QFrame(this);
    m_frameGain->setObjectName(QStringLiteral("frameGain"));
    auto* gainGrid = new QGridLayout(m_frameGain);
    auto* label5 = new QLabel(tr("Lower Limit:"), m_frameGain);
    label5->setObjectName(QStringLiteral("label_5"));
    m_gainLower = new QSlider(Qt::Horizontal, m_frameGain);
    m_gainLower->setObjectName(QStringLiteral("gainSliderLower"));
    m_labelGainLower = new QLabel(tr("-20 DB (Max Attenuation)"), m_frameGain);
    m_labelGainLower->setObjectName(QStringLiteral("labelGainLower"));
    auto* label7 = new QLabel(tr("Upper Limit:"), m_frameGain);
    label7->setObjectName(QStringLiteral("label_7"));
    m_gainUpper = new QSlider(Qt::Horizontal, m_frameGain);
    m_gainUpper->setObjectName(QStringLiteral("gainSliderUpper"));
    m_labelGainUpper = new QLabel(tr("+xdB (Max Gain)"), m_frameGain);
    m_labelGainUpper->setObjectName(QStringLiteral("labelGainUpper"));
    m_labelGainLower->setMinimumWidth(125);
    m_labelGainUpper->setMinimumWidth(125);
    gainGrid->addWidget(label5, 0, 0);
    gainGrid->addWidget(m_gainLower, 0, 1);
    gainGrid->addWidget(m_labelGainLower, 0, 2);
    gainGrid->addWidget(label7, 1, 0);
    gainGrid->addWidget(m_gainUpper, 1, 1);
    gainGrid->addWidget(m_labelGainUpper, 1, 2);
    layout->addWidget(m_frameGain);

    layout->addStretch(1);
    auto* bottom = new QHBoxLayout();
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnDefault = new QPushButton(tr("Default"), this);
    m_btnDefault->setObjectName(QStringLiteral("btnDefault"));
    bottom->addWidget(m_btnDefault);
    layout->addLayout(bottom);
}

void settings_mixer_ui::setDefaultSettings()
{
    m_defaults = cfg_mixer();
    m_defaults.crossfader_type = mixer_curves::Scratch;
    // Deck A's line stays at 100 up to x = 33 and is at 0 from x = 67; deck B's is the reverse.
    m_defaults.curve_a = {{0, 100}, {33, 100}, {67, 0}, {100, 0}};
    m_defaults.curve_b = {{0, 0}, {33, 0}, {67, 100}, {100, 100}};
    m_defaults.eq_type = 0;
    m_defaults.autogain = true;
    m_defaults.gain_lower_limit = 90;
    m_defaults.gain_upper_limit = 80;
}

bool settings_mixer_ui::highPerformanceOn() const
{
    // Before the general page handed a value over, high performance counts as on.
    const QVariant hp = global_settings.high_performance;
    // An invalid variant means that no value was set yet, which is different from a false that was
    // set; toBool() alone would give false for both.
    return !hp.isValid() || hp.toBool();
}

// Returns the stored number or repairs the key: an empty or non-numeric text makes toInt() fail,
// and the factory value is then written and returned. An unusable gain_upper_limit, for example,
// becomes 80. A number that parses gets no range check.
int settings_mixer_ui::readPlain(const char* key, int factory, bool flag)
{
    bool ok = false;
    const int value = store()->get_property(SETTINGS_MIXER, QLatin1String(key)).toInt(&ok, 10);
    if (ok)
        return value;
    store()->set_property(SETTINGS_MIXER, QLatin1String(key),
                          flag ? QLatin1String(factory ? "1" : "0") : QString::number(factory));
    return factory;
}

void settings_mixer_ui::open_settings()
{
    m_current = m_defaults;
    m_current.crossfader_type = readPlain("crossfader_type", m_defaults.crossfader_type);
    m_current.eq_type = readPlain("eq_type", m_defaults.eq_type);
    m_current.autogain = readPlain("autogain", m_defaults.autogain ? 1 : 0, true) != 0;
    // The lower limit holds the slider's position. Earlier versions stored its negation:
    // read either as the position, so the stored value keeps its sign from now on.
    const int lower = readPlain("gain_lower_limit", m_defaults.gain_lower_limit);
    // A stored -90 becomes position 90, and 90 stays 90. The smallest int is left alone because
    // its negation does not fit in an int and would overflow.
    m_current.gain_lower_limit = lower < 0 && lower != std::numeric_limits<int>::min() ? -lower : lower;
    m_current.gain_upper_limit = readPlain("gain_upper_limit", m_defaults.gain_upper_limit);

    const QMap<QString, QString> storedA =
        store()->get_advanced_property(SETTINGS_MIXER, QStringLiteral("crossfader_deck_a"), false, QString(), QString());
    const QMap<QString, QString> storedB =
        store()->get_advanced_property(SETTINGS_MIXER, QStringLiteral("crossfader_deck_b"), false, QString(), QString());
    bool shown = false;
    // A curve needs at least two points. The curves of both decks are taken or neither is, so one
    // damaged entry rejects both.
    if (storedA.size() >= 2 && storedB.size() >= 2) {
        QPolygonF a, b;
        const int count = mixer_curves::fromAttributes(storedA, QStringLiteral("L"), a)
            + mixer_curves::fromAttributes(storedB, QStringLiteral("R"), b);
        if (count == storedA.size() + storedB.size()) {
            // The radio button comes first: if it was not checked yet, its slot calls
            // chooseType(), which puts the preset into both editors. The stored curves then
            // replace it; the other way round they would be lost.
            UpdateRadioCrossFader(m_current.crossfader_type);
            m_CrossFader->editorA->setPoints(a);
            m_CrossFader->editorA->pinPoint(0, HoverPoints::PinLeft);
            // The last index comes from the stored size because a saved curve need not have the
            // four points of a preset. With six points, 0 and 5 are pinned.
            m_CrossFader->editorA->pinPoint(int(storedA.size()) - 1, HoverPoints::PinRight);
            m_CrossFader->editorB->setPoints(b);
            m_CrossFader->editorB->pinPoint(0, HoverPoints::PinLeft);
            m_CrossFader->editorB->pinPoint(int(storedB.size()) - 1, HoverPoints::PinRight);
            m_CrossFader->update();
            shown = true;
        }
    }
    // Mix shows its presets only when it was not checked yet (its slot runs on the toggle).
    if (!shown)
        m_radioMix->setChecked(true);

    m_eqType->setCurrentIndex(m_current.eq_type);
    m_eqType->setEnabled(highPerformanceOn());
    UpdateSliderGainLower(m_current.gain_lower_limit);
    UpdateSliderGainUpper(m_current.gain_upper_limit);
    (m_current.autogain ? m_autogainYes : m_autogainNo)->setChecked(true);
}

// Saves only after apply_settings() has set m_accepted; otherwise the call does nothing, and the
// widgets keep their contents until something reloads them.
void settings_mixer_ui::close_settings()
{
    if (!m_accepted)
        return;
    m_current.eq_type = m_eqType->currentIndex();
    store()->set_property(SETTINGS_MIXER, QStringLiteral("crossfader_type"), QString::number(m_current.crossfader_type));
    const QPolygonF a = m_CrossFader->editorA->points();
    const QPolygonF b = m_CrossFader->editorB->points();
    // m_current takes the halved points, while the store below takes the points as the editors
    // hold them, so that open_settings() can hand them back without scaling.
    m_current.curve_a = mixer_curves::halved(a);
    m_current.curve_b = mixer_curves::halved(b);
    store()->set_advanced_property(SETTINGS_MIXER, QStringLiteral("crossfader_deck_a"),
                                   mixer_curves::toAttributes(a, QStringLiteral("L")), false, QString(), QString());
    store()->set_advanced_property(SETTINGS_MIXER, QStringLiteral("crossfader_deck_b"),
                                   mixer_curves::toAttributes(b, QStringLiteral("R")), false, QString(), QString());
    m_current.autogain = m_autogainYes->isChecked();
    store()->set_property(SETTINGS_MIXER, QStringLiteral("autogain"), QLatin1String(m_current.autogain ? "1" : "0"));
    const cfg_mixer published = m_current;
    // The runtime value is replaced before the signals go out, so a slot that reads
    // global_settings.mixer finds the new values.
    global_settings.update([&published](app_settings_values& v) { v.mixer = published; });
    emit global_settings.settings_changed(SETTINGS_MIXER);
    emit MixerValuesChanged(m_current);
    store()->set_property(SETTINGS_MIXER, QStringLiteral("eq_type"), QString::number(m_current.eq_type));
    store()->set_property(SETTINGS_MIXER, QStringLiteral("autogain"),
                          QLatin1String(m_autogainYes->isChecked() ? "1" : "0"));
    store()->set_property(SETTINGS_MIXER, QStringLiteral("gain_lower_limit"),
                          QString::number(m_current.gain_lower_limit));
    store()->set_property(SETTINGS_MIXER, QStringLiteral("gain_upper_limit"),
                          QString::number(m_current.gain_upper_limit));
    m_accepted = false;
}

// Only marks the page as accepted and never refuses; the saving itself waits for close_settings().
bool settings_mixer_ui::apply_settings()
{
    m_accepted = true;
    return true;
}

void settings_mixer_ui::cancel_settings()
{
    m_accepted = false;
}


// Shows the defaults without storing them; the store changes only if the page is then accepted and
// closed.
void settings_mixer_ui::default_settings()
{
    setDefaultSettings();
    m_current = m_defaults;
    // Mix shows its presets only when it was not checked yet. Already checked, the editors
    // keep their curves and the type is that of the radio shown: Mix.
    if (m_radioMix->isChecked())
        m_current.crossfader_type = mixer_curves::Mix;
    else
        m_radioMix->setChecked(true);
    m_eqType->setCurrentIndex(m_current.eq_type);
    m_eqType->setEnabled(highPerformanceOn());
    UpdateSliderGainLower(m_defaults.gain_lower_limit);
    UpdateSliderGainUpper(m_defaults.gain_upper_limit);
    m_autogainYes->setChecked(true);
}

// Runs when a radio button becomes checked. It makes the type current and overwrites both curves
// with its preset, including points the user has moved.
void settings_mixer_ui::chooseType(int type)
{
    m_current.crossfader_type = type;
    const bool editable = mixer_curves::editable(type);
    m_CrossFader->editorA->setEditable(editable);
    m_CrossFader->editorB->setEditable(editable);
    QPolygonF a, b;
    mixer_curves::preset(type, a, b);
    m_CrossFader->editorA->setPoints(a);
    m_CrossFader->editorB->setPoints(b);
    for (HoverPoints* editor : {m_CrossFader->editorA, m_CrossFader->editorB}) {
        editor->pinPoint(0, HoverPoints::PinLeft);
        // Index 3 is the last point of a four-point preset. A preset with another number of points
        // needs another index here.
        editor->pinPoint(3, HoverPoints::PinRight);
    }
    m_CrossFader->update();
}

// Both the button that becomes checked and the one that loses its check send toggled. The test
// lets only the new choice act.
void settings_mixer_ui::CrossFaderTypeMix(bool checked)
{
    if (checked)
        chooseType(mixer_curves::Mix);
}

void settings_mixer_ui::CrossFaderTypeScratch(bool checked)
{
    if (checked)
        chooseType(mixer_curves::Scratch);
}

void settings_mixer_ui::CrossFaderTypeHamster(bool checked)
{
    if (checked)
        chooseType(mixer_curves::Hamster);
}

void settings_mixer_ui::CrossFaderTypeCustom(bool checked)
{
    if (checked)
        chooseType(mixer_curves::Custom);
}

// Checks the button and lets its slot do the rest. An unknown number selects Custom. A button that
// is already checked sends no signal, so the curves then stay as they are.
void settings_mixer_ui::UpdateRadioCrossFader(int type)
{
    switch (type) {
    case mixer_curves::Scratch: m_radioScratch->setChecked(true); break;
    case mixer_curves::Mix: m_radioMix->setChecked(true); break;
    case mixer_curves::Hamster: m_radioHamster->setChecked(true); break;
    default: m_radioCustom->setChecked(true); break;
    }
}

// Serves both a drag and a load. The label shows the position with its sign turned, so 90 reads as
// -90 dB; widening to qint64 first keeps the smallest int from overflowing.
void settings_mixer_ui::UpdateSliderGainLower(int position)
{
    m_labelGainLower->setText(QString::number(-qint64(position)) + QStringLiteral(" dB (Max Attenaution)"));
    m_current.gain_lower_limit = position;
    m_gainLower->setValue(position);
}

void settings_mixer_ui::UpdateSliderGainUpper(int position)
{
    m_labelGainUpper->setText(QString::number(position) + QStringLiteral(" xdB (Max Gain)"));
    m_current.gain_upper_limit = position;
    m_gainUpper->setValue(position);
}

// The first signal only changes what the page shows; the second carries the applied state, which
// is also stored when high performance is off.
void settings_mixer_ui::receiveSettingsChanged(SettingsCategory_enum category)
{
    if (int(category) == SETTINGS_HP_ENABLED)
        receive_SetLowPerformance(global_settings.high_performance.toBool(), false);
    else if (int(category) == SETTINGS_EQ_CHOICE_OFF)
        receive_SetLowPerformance(global_settings.high_performance_applied.toBool(), true);
}

// Suppose type 1 is published and high performance goes off without persist: the list shows 3, but
// global_settings.mixer.eq_type stays 1. When high performance comes on again, the 3 in the list
// is replaced by that 1.
void settings_mixer_ui::receive_SetLowPerformance(bool on, bool persist)
{
    constexpr int kLowPerformance = 3;
    if (on) {
        m_current.eq_type = m_eqType->currentIndex();
        if (m_current.eq_type == kLowPerformance)
            m_current.eq_type = global_settings.mixer.eq_type;
        // After a persisted switch-off the published type is 3 as well, so the default 0 is the
        // last resort.
        if (m_current.eq_type == kLowPerformance)
            m_current.eq_type = m_defaults.eq_type;
    } else {
        m_current.eq_type = kLowPerformance;
    }
    m_eqType->setCurrentIndex(m_current.eq_type);
    m_eqType->setEnabled(on);
    // Turning off with persist is stored at once, without waiting for an Ok. Turning on writes
    // nothing here; the restored type is stored by the next accepted close.
    if (persist && !on) {
        global_settings.update([](app_settings_values& v) { v.mixer.eq_type = kLowPerformance; });
        store()->set_property(SETTINGS_MIXER, QStringLiteral("eq_type"), QStringLiteral("3"));
        emit global_settings.settings_changed(SETTINGS_MIXER);
    }
}

} // namespace dj
