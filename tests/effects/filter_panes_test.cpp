// The filter panes and their triple sliders, offscreen: the slider's reports and masks,
// the value pop-up's commit and discard, each kind's pane built once and filled without
// firing anything, controls reaching the filter and its copies (also across threads, with
// no widget touched there), "Use BPM", and panes that outlive their source or their window.

#include "effects_support.h"
#include "testkit/testkit.h"

#include "audio/effects/ZPFilterBitCrush.h"
#include "audio/effects/ZPFilterChorusFlanger.h"
#include "audio/effects/ZPFilterDynamics.h"
#include "audio/effects/ZPFilterPramEQ.h"
#include "audio/effects/ZPFilterReverb.h"
#include "audio/ui/effects/EqualizerGraphWidget.h"
#include "audio/ui/effects/FilterSettingsPane.h"
#include "audio/ui/effects/FloatTripleSlider.h"
#include "audio/ui/effects/SinglePopUp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTranslator>

#include <gtest/gtest.h>


using namespace dj::audio;

namespace {

struct Report {
    float value, minimum, maximum;
    int mask;
};
std::vector<Report> reports(const QSignalSpy& spy)
{
    std::vector<Report> out;
    for (const QList<QVariant>& a : spy)
        out.push_back({a[0].toFloat(), a[1].toFloat(), a[2].toFloat(), a[3].toInt()});
    return out;
}

// Drags one row of a triple slider to a position as a user would (held, moved, let go).
void drag(CustomSlider* row, int position)
{
    row->setSliderDown(true);
    row->setValue(position);
    row->setSliderDown(false);
}

template <class T>
T* child(QWidget* pane, const QString& name)
{
    T* w = pane->findChild<T*>(name);
    EXPECT_TRUE(w) << name.toStdString();
    return w;
}

struct PaneFactory : ::testing::Test {
    void SetUp() override { registerFilterPanes(); }
    void TearDown() override { setFilterPaneFactory(nullptr); }
};

} // namespace

// The examples of the slider's own text: a first fill reports nothing; refilling with a
// new minimum reports the rows one after another; the same fill again reports nothing.
TEST(FloatTripleSliderTest, SetValuesReportsOnlyLaterChanges)
{
    FloatTripleSlider s;
    s.resize(400, 24);
    QSignalSpy spy(&s, &FloatTripleSlider::signalChangeValue);
    s.setValues(20, 20000, 20, 20000, 1000);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_NEAR(s.valueRow()->value() / 10000.0, 0.049, 0.001);
    EXPECT_EQ(s.minRow()->value(), 0);
    EXPECT_EQ(s.maxRow()->value(), 10000);
    s.setValues(20, 20000, 100, 20000, 1000);
    auto r = reports(spy);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[0].value, 20);
    EXPECT_FLOAT_EQ(r[0].minimum, 100);
    EXPECT_FLOAT_EQ(r[0].maximum, 20);
    EXPECT_FLOAT_EQ(r[1].value, 1000);
    EXPECT_FLOAT_EQ(r[1].minimum, 100);
    EXPECT_FLOAT_EQ(r[1].maximum, 20000);
    spy.clear();
    s.setValues(20, 20000, 100, 20000, 1000);
    EXPECT_EQ(spy.count(), 0);
}

// Drags: the first drag of the value cursor carries the outer cursors' first bits (7);
// the minimum pushed past the value drags it along (3); the value cannot leave the band
// and reports the band's exact end.
TEST(FloatTripleSliderTest, DragsReportValuesAndMasks)
{
    FloatTripleSlider s;
    s.resize(400, 24);
    s.setValues(0, 100, 20, 80, 50);
    QSignalSpy spy(&s, &FloatTripleSlider::signalChangeValue);
    drag(s.valueRow(), 6000);
    auto r = reports(spy);
    ASSERT_FALSE(r.empty());
    EXPECT_FLOAT_EQ(r.back().value, 60);
    EXPECT_EQ(r.front().mask, 7);
    spy.clear();
    drag(s.minRow(), 7000);
    r = reports(spy);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().mask, 3);
    EXPECT_FLOAT_EQ(r.front().value, 70);
    EXPECT_FLOAT_EQ(r.front().minimum, 70);
    EXPECT_FLOAT_EQ(s.value(), 70);
    spy.clear();
    drag(s.valueRow(), 9500); // beyond the maximum cursor at 80
    EXPECT_FLOAT_EQ(s.value(), 80);
    EXPECT_EQ(s.valueRow()->value(), 8000);
    r = reports(spy);
    ASSERT_FALSE(r.empty());
    EXPECT_FLOAT_EQ(r.back().value, 80);
    EXPECT_EQ(r.back().mask & 1, 1);
    spy.clear();
    drag(s.maxRow(), 10000);
    EXPECT_FLOAT_EQ(s.maximum(), 100); // the exact end, not a step value
    EXPECT_EQ(reports(spy).back().mask & 4, 4);
    // a reversed range keeps the value between the two cursors
    s.setValues(0, 100, 90, 10, 50);
    drag(s.valueRow(), 9900);
    EXPECT_FLOAT_EQ(s.value(), 90);
}

// The pop-up: Return commits a typed value (held inside the band), Escape drops it, and
// the same value as shown reports nothing.
TEST(FloatTripleSliderTest, PopUpCommitsOnReturnAndDropsOnEscape)
{
    QWidget window;
    window.resize(500, 200);
    auto* s = new FloatTripleSlider(&window);
    s->setGeometry(20, 100, 400, 24);
    window.show();
    s->setValues(0, 1000, 100, 900, 300);
    QSignalSpy spy(s, &FloatTripleSlider::signalChangeValue);
    SinglePopUp* popUp = SinglePopUp::existing();
    ASSERT_TRUE(popUp);
    auto open = [&] {
        s->valueRow()->setSliderDown(true); // pressing the value cursor opens the pop-up
        s->valueRow()->setSliderDown(false);
        return popUp->isVisible();
    };
    ASSERT_TRUE(open());
    EXPECT_EQ(popUp->parentWidget(), &window);
    popUp->spinBox()->setValue(500);
    QTest::keyClick(popUp->spinBox(), Qt::Key_Escape);
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FLOAT_EQ(s->value(), 300);

    ASSERT_TRUE(open());
    popUp->spinBox()->setValue(500);
    QTest::keyClick(popUp->spinBox(), Qt::Key_Return);
    EXPECT_FALSE(popUp->isVisible());
    auto r = reports(spy);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0].value, 500);
    EXPECT_EQ(r[0].mask & 1, 1);
    EXPECT_FLOAT_EQ(s->value(), 500);

    spy.clear();
    ASSERT_TRUE(open());
    popUp->spinBox()->setValue(950); // past the band: held to its end
    QTest::keyClick(popUp->spinBox(), Qt::Key_Enter);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(reports(spy)[0].value, 900);

    spy.clear();
    ASSERT_TRUE(open());
    QTest::keyClick(popUp->spinBox(), Qt::Key_Return); // unchanged: nothing
    EXPECT_EQ(spy.count(), 0);
}

TEST(FloatTripleSliderTest, IntegerMode)
{
    FloatTripleSlider s;
    s.setValues(0, 10, 0, 10, 5);
    s.returnInt(true);
    EXPECT_EQ(s.valueRow()->pageStep(), 1);
    EXPECT_EQ(s.valueRow()->maximum(), 10);
    s.setValues(0, 10, 0, 10, 3.6f);
    EXPECT_FLOAT_EQ(s.value(), 4);
    s.returnInt(false);
    EXPECT_EQ(s.valueRow()->maximum(), 10000);
}

// Every kind builds its pane once, with its form's name and one slider per parameter,
// the reset button hidden, the knob mappings shown, and building fires nothing.
TEST_F(PaneFactory, EveryKindBuildsItsPaneOnceAndFillingFiresNothing)
{
    const char* names[9] = {"bitcrush_settings_pane",      "chorusflanger_settings_pane", "delay_settings_pane",
                            "dynamics_settings_pane",      "parameq_settings_pane",       "phaser_settings_pane",
                            "resonancelp_settings_pane",   "reverb_settings_pane",        "agc_settings_pane"};
    for (int kind = 0; kind < 9; ++kind) {
        std::unique_ptr<ZPFilterBase> f(ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum(kind), 44100.f, 2));
        f->addParamMapping(3, 1);
        f->addParamMapping(5, 1);
        f->setParamFromUI(f->tempoRow() >= 0 ? f->tempoRow() : 0, 420);
        QDomDocument before;
        QDomElement e = before.createElement(QStringLiteral("filter"));
        f->SaveConfig(e);
        QWidget* pane = f->GetSettingsUi(nullptr);
        ASSERT_TRUE(pane) << kind;
        EXPECT_EQ(pane->objectName(), QLatin1String(names[kind]));
        EXPECT_EQ(f->GetSettingsUi(nullptr), pane);
        // the bit crusher's fourth parameter is its overflow box
        EXPECT_EQ(pane->findChildren<FloatTripleSlider*>().size(), f->rowCount() - (kind == 0 ? 1 : 0)) << kind;
        EXPECT_FALSE(child<QPushButton>(pane, QStringLiteral("_resetFilterPushButton"))->isVisibleTo(pane));
        EXPECT_TRUE(child<QGroupBox>(pane, QStringLiteral("_filterEnabledGroupBox"))->isChecked());
        // parameter 1 stands under keys 3 and 5: its box shows the highest, both stay; the
        // dynamics pane reads no mapping back and shows "NA"
        EXPECT_EQ(child<QComboBox>(pane, QStringLiteral("_param1UIDComboBox"))->currentText(),
                  kind == ZPFilterDynamicsType ? QStringLiteral("NA") : QStringLiteral("5"))
            << kind;
        EXPECT_EQ(f->getEffectMapingsForFilterParam(0), (QVector<int>{3, 5})) << kind;
        QDomDocument after;
        QDomElement e2 = after.createElement(QStringLiteral("filter"));
        f->SaveConfig(e2);
        QDomDocument a, b;
        a.appendChild(a.importNode(e, true));
        b.appendChild(b.importNode(e2, true));
        EXPECT_EQ(a.toString(), b.toString()) << "building the pane changed kind " << kind;
    }
}

// Each pane's texts go through translation in the context of its form's name; the
// oscillator filters' phase box is at most 40 pixels wide, the phaser's 45, and the phaser's
// pane starts at 567 x 522.
TEST_F(PaneFactory, TextsAreTranslatedInTheFormsContextAndOscillatorRowsKeepTheirWidths)
{
    // Marks every text with the context it was asked in.
    struct Marking : QTranslator {
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            return QStringLiteral("[%1]%2").arg(QLatin1String(context), QString::fromUtf8(source));
        }
        bool isEmpty() const override { return false; }
    } marking;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marking));
    struct Case {
        int kind;
        const char* context;
        int phaseWidth; // 0: no phase box
    } const cases[] = {
        {ZPFilterChorusFlangerType, "chorusflanger_settings_pane", 40},
        {ZPFilterDelayType, "delay_settings_pane", 40},
        {ZPFilterPhaserType, "phaser_settings_pane", 45},
        {ZPFilterResonanceType, "resonancelp_settings_pane", 40},
        {ZPFilterReverbType, "reverb_settings_pane", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        std::unique_ptr<ZPFilterBase> f(ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum(c.kind), 44100.f, 2));
        QWidget* pane = f->GetSettingsUi(nullptr);
        ASSERT_TRUE(pane);
        const QString mark = QStringLiteral("[%1]").arg(QLatin1String(c.context));
        EXPECT_EQ(pane->windowTitle(), mark + QStringLiteral("Form"));
        EXPECT_EQ(child<QGroupBox>(pane, QStringLiteral("_filterEnabledGroupBox"))->title(), mark + QStringLiteral("Enabled"));
        EXPECT_EQ(child<QPushButton>(pane, QStringLiteral("_resetFilterPushButton"))->text(),
                  mark + QStringLiteral("Reset filter"));
        if (c.phaseWidth) {
            auto* phase = child<QComboBox>(pane, QStringLiteral("_phaseDifferenceComboBox"));
            EXPECT_EQ(phase->maximumWidth(), c.phaseWidth);
            EXPECT_EQ(phase->itemText(2), mark + QStringLiteral("180"));
        }
        if (c.kind == ZPFilterPhaserType)
            EXPECT_EQ(pane->size(), QSize(567, 522));
    }
    QCoreApplication::removeTranslator(&marking);
}

// A slider move, a mapping box and the enabled box reach the filter and its copies; a copy
// living in another thread gets them in that thread, and no widget is touched there.
TEST_F(PaneFactory, ControlsReachTheFilterAndItsCopiesInTheirThreads)
{
    ZPFilterBitCrush source(44100.f, 2);
    QWidget* pane = source.GetSettingsUi(nullptr);
    ASSERT_TRUE(pane);
    std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(&source));
    QThread engine;
    std::unique_ptr<ZPFilterBase> remote(ZPFilterBase::DuplicateFilterInstance(&source));
    remote->moveToThread(&engine);
    engine.start();
    EXPECT_EQ(copy->GetSettingsUi(nullptr), pane);

    static std::atomic<int> offThreadWarnings{0};
    offThreadWarnings = 0;
    auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && QThread::currentThread() != qApp->thread())
            ++offThreadWarnings;
        (void)msg;
    });

    auto* slider = child<FloatTripleSlider>(pane, QStringLiteral("_param2HorizontalSlider"));
    drag(slider->valueRow(), 5000); // the factor's outer limits are 1..10
    EXPECT_FLOAT_EQ(source.GetParam(1), 5.5f);
    EXPECT_FLOAT_EQ(copy->GetParam(1), 5.5f);
    EXPECT_TRUE(kt::waitFor([&] { return remote->GetParam(1) == 5.5f; }));
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("_param2ValueLabel"))->text(), QStringLiteral("5.50"));

    child<QComboBox>(pane, QStringLiteral("_param3UIDComboBox"))->setCurrentIndex(2);
    EXPECT_EQ(source.mappingsOfKey(2), QVector<int>{3});
    EXPECT_EQ(copy->mappingsOfKey(2), QVector<int>{3});
    child<QGroupBox>(pane, QStringLiteral("_filterEnabledGroupBox"))->setChecked(false);
    EXPECT_TRUE(source.GetBypass());
    EXPECT_TRUE(kt::waitFor([&] { return remote->GetBypass(); }));
    child<QCheckBox>(pane, QStringLiteral("_overflowCheckBox"))->setChecked(true);
    EXPECT_FLOAT_EQ(source.GetParam(3), 1.f);
    EXPECT_TRUE(kt::waitFor([&] { return remote->GetParam(3) == 1.f; }));

    qInstallMessageHandler(previous);
    EXPECT_EQ(offThreadWarnings.load(), 0);
    QMetaObject::invokeMethod(remote.get(), [&] { remote->moveToThread(qApp->thread()); }, Qt::BlockingQueuedConnection);
    engine.quit();
    engine.wait();
}

// "Use BPM" turns the rate slider into the tempo list and back.
TEST_F(PaneFactory, UseBpmTurnsTheSliderIntoTheTempoList)
{
    ZPFilterChorusFlanger f(44100.f, 2);
    QWidget* pane = f.GetSettingsUi(nullptr);
    auto* slider = child<FloatTripleSlider>(pane, QStringLiteral("_param2HorizontalSlider"));
    auto* box = child<QCheckBox>(pane, QStringLiteral("_useBpmCheckBox"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(slider->valueRow()->maximum(), 10);
    EXPECT_FALSE(slider->minRow()->isEnabled());
    drag(slider->valueRow(), 7);
    EXPECT_EQ(f.tempoIndex(), 7);
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("_param2ValueLabel"))->text(), QStringLiteral("1/4"));
    box->click(); // off: a continuous rate over 0..20 Hz
    EXPECT_FALSE(f.tempoMode());
    EXPECT_EQ(slider->valueRow()->maximum(), 10000);
    EXPECT_TRUE(slider->minRow()->isEnabled());
    EXPECT_FLOAT_EQ(slider->valueRow()->maxRangeValue(), 20.f);
    box->click(); // on again: the list, from its first entry
    EXPECT_TRUE(f.tempoMode());
    EXPECT_EQ(slider->valueRow()->maximum(), 10);
    EXPECT_EQ(f.tempoIndex(), 0);
    // presets refill the pane from the kit
    child<QComboBox>(pane, QStringLiteral("_loadPresetComboBox"))->setCurrentIndex(4);
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("_param6ValueLabel"))->text(), QStringLiteral("0.00"));
}

// Kind-specific controls: the dynamics' mode takes the ratio away, the equaliser's type
// takes Q away and its curve is drawn on the GUI thread after a change on another thread.
TEST_F(PaneFactory, ModesTypesAndTheResponseCurve)
{
    ZPFilterDynamics dyn(44100.f, 2);
    QWidget* pane = dyn.GetSettingsUi(nullptr);
    child<QComboBox>(pane, QStringLiteral("_operationModeComboBox"))->setCurrentIndex(1);
    EXPECT_EQ(dyn.GetMode(), 1);
    EXPECT_FALSE(child<FloatTripleSlider>(pane, QStringLiteral("_param2HorizontalSlider"))->isEnabled());
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("_param2ValueLabel"))->text(), QStringLiteral("N/A"));
    child<QComboBox>(pane, QStringLiteral("_operationModeComboBox"))->setCurrentIndex(0);
    EXPECT_TRUE(child<FloatTripleSlider>(pane, QStringLiteral("_param2HorizontalSlider"))->isEnabled());

    ZPFilterPramEQ eq(44100.f, 2);
    eq.SetEQType(9);
    QWidget* eqPane = eq.GetSettingsUi(nullptr);
    auto* graph = child<EqualizerGraphWidget>(eqPane, QStringLiteral("_graphWidget"));
    EXPECT_EQ(graph->curve().elementCount(), 2205);
    child<QComboBox>(eqPane, QStringLiteral("_eqTypeComboBox"))->setCurrentIndex(2);
    EXPECT_EQ(eq.GetEQType(), 2);
    EXPECT_FALSE(child<FloatTripleSlider>(eqPane, QStringLiteral("_param2HorizontalSlider"))->isEnabled());
    EXPECT_EQ(child<QLabel>(eqPane, QStringLiteral("_param2ValueLabel"))->text(), QStringLiteral("N/A"));
    child<QComboBox>(eqPane, QStringLiteral("_eqTypeComboBox"))->setCurrentIndex(9);
    const QRectF flat = graph->curve().boundingRect();
    std::thread mixing([&] {
        ZPFilterBase::setOnMixingThread(true);
        eq.SetParam(2, 12.f); // a knob on the mixing thread: only a mark, no drawing there
        ZPFilterBase::setOnMixingThread(false);
    });
    mixing.join();
    // Hidden, the pane does not poll for the curve; shown, it draws the change at once and
    // follows later ones.
    QCoreApplication::processEvents();
    QTest::qWait(250);
    EXPECT_EQ(graph->curve().boundingRect(), flat);
    eqPane->show();
    EXPECT_NEAR(-graph->curve().boundingRect().top(), 12.0, 0.5);
    std::thread again([&] {
        ZPFilterBase::setOnMixingThread(true);
        eq.SetParam(2, 6.f);
        ZPFilterBase::setOnMixingThread(false);
    });
    again.join();
    EXPECT_TRUE(kt::waitFor([&] { return std::abs(-graph->curve().boundingRect().top() - 6.0) < 0.5; }));
    eqPane->hide();
}

// A slider edit sets the value and the row's limits; the equaliser keeps the row's centre
// (the knob's middle stays where its description put it), the dynamics filter moves it.
TEST_F(PaneFactory, ASliderEditKeepsTheEqualiserCentreAndMovesTheDynamicsCentre)
{
    ZPFilterPramEQ eq(44100.f, 2);
    eq.SetEQType(9);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<filter eq-type='9'><paramFC value='1000' min='20' max='20000'/>"
                                              "<paramQ value='2' min='0.1' max='24'/>"
                                              "<paramGain value='0' min='-24' max='12'/></filter>")));
    eq.LoadConfig(doc.documentElement());
    QWidget* eqPane = eq.GetSettingsUi(nullptr);
    auto* gain = child<FloatTripleSlider>(eqPane, QStringLiteral("_param3HorizontalSlider"));
    drag(gain->valueRow(), 7500); // outer limits -24..24: +12 dB
    drag(gain->minRow(), 2500);   // -12 dB
    EXPECT_FLOAT_EQ(eq.GetParam(2), 12.f);
    EXPECT_FLOAT_EQ(eq.row(2).minimum, -12.f);
    EXPECT_FLOAT_EQ(eq.row(2).maximum, 12.f);
    EXPECT_FLOAT_EQ(eq.row(2).centre, 0.f);
    eq.setParamFromUI(2, 500); // the knob's middle: still the description's 0 dB
    EXPECT_FLOAT_EQ(eq.GetParam(2), 0.f);

    ZPFilterDynamics dyn(44100.f, 2);
    QWidget* dynPane = dyn.GetSettingsUi(nullptr);
    drag(child<FloatTripleSlider>(dynPane, QStringLiteral("_param5HorizontalSlider"))->valueRow(), 7500);
    EXPECT_FLOAT_EQ(dyn.GetParam(4), 40.f); // -80..80
    EXPECT_FLOAT_EQ(dyn.row(4).centre, 40.f);
}

// The pane outlives the removal of its source while a copy still uses it, and a pane taken
// down with the window that hosted it is built again for the filter and its copies.
TEST_F(PaneFactory, PanesOutliveTheirSourceAndTheirWindow)
{
    auto* source = new ZPFilterReverb(44100.f, 2);
    QPointer<QWidget> pane = source->GetSettingsUi(nullptr);
    std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(source));
    delete source; // the list removed the effect; the deck's copy still plays
    ASSERT_TRUE(pane);
    auto* slider = child<FloatTripleSlider>(pane, QStringLiteral("_param1HorizontalSlider"));
    drag(slider->valueRow(), 2500);
    EXPECT_FLOAT_EQ(copy->GetParam(0), 0.25f);
    copy.reset(); // the last user lets go: the pane goes too
    EXPECT_TRUE(kt::waitFor([&] { return pane.isNull(); }));

    ZPFilterReverb filter(44100.f, 2);
    std::unique_ptr<ZPFilterBase> second;
    {
        QWidget window;
        QWidget* shown = filter.GetSettingsUi(&window);
        second.reset(ZPFilterBase::DuplicateFilterInstance(&filter));
        ASSERT_EQ(shown->parentWidget(), &window);
        window.show();
        auto* s = child<FloatTripleSlider>(shown, QStringLiteral("_param1HorizontalSlider"));
        s->valueRow()->setSliderDown(true);
        s->valueRow()->setSliderDown(false);
        EXPECT_TRUE(SinglePopUp::existing() && SinglePopUp::existing()->isVisible());
    } // the window closes and takes the pane and the pop-up with it
    EXPECT_EQ(SinglePopUp::existing(), nullptr);
    QWidget* again = filter.GetSettingsUi(nullptr);
    ASSERT_TRUE(again);
    drag(child<FloatTripleSlider>(again, QStringLiteral("_param1HorizontalSlider"))->valueRow(), 7500);
    EXPECT_FLOAT_EQ(filter.GetParam(0), 0.75f);
    EXPECT_FLOAT_EQ(second->GetParam(0), 0.75f);
}
