// The skin window built from a skin file: one widget per element, panels and groups,
// grab zones, scaling, and the whole default skin drawn.

#include "view_support.h"

#include "app/app_settings.h"
#include "app/bus/engine_reports.h"
#include "model/skin.h"
#include "testkit/testkit.h"
#include "view/button_view.h"
#include "view/dropzone_view.h"
#include "view/panel_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <memory>

using namespace dj;
using view_test::Recorder;

namespace {

const char* kSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<skin title="t" texture="tex.png" author="a" version="1" width="800" height="400" resizable="yes">
 <grabzone><size width="100" height="20"/><pos x="0" y="0"/></grabzone>
 <group id="pages" visible="yes">
  <panel id="mixer" visible="yes" chann="1">
   <size width="200" height="100"/><pos x="100" y="50"/>
   <button action="play" chann="1" value="">
    <size width="40" height="20"/><pos x="110" y="60"/>
    <normal x="0" y="0"/><selected x="64" y="0"/>
   </button>
   <panel id="inner" visible="yes"><size width="20" height="20"/><pos x="150" y="60"/></panel>
  </panel>
  <panel id="fx" visible="no"><size width="200" height="100"/><pos x="100" y="50"/></panel>
 </group>
 <group id="more" visible="yes">
  <panel id="lib" visible="yes"><size width="50" height="50"/><pos x="0" y="100"/></panel>
 </group>
 <slider action="level" chann="2" orientation="vertical">
  <size width="20" height="100"/><pos x="350" y="50"/>
  <normal x="128" y="0"/><thumb-normal x="192" y="0"/><thumb-size width="20" height="10"/>
 </slider>
 <dropzone chann="1" id="1"><size width="100" height="40"/><pos x="0" y="150"/></dropzone>
</skin>
)";

struct SkinWindow : ::testing::Test {
    kt::TempHome home;
    QTemporaryDir dir;
    std::unique_ptr<model::skin> doc = std::make_unique<model::skin>();

    void SetUp() override
    {
        view_test::texture().save(dir.filePath(QStringLiteral("tex.png")));
        QFile f(dir.filePath(QStringLiteral("t.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSkin);
        f.close();
        QString error;
        int line = 0, column = 0;
        ASSERT_TRUE(doc->load_xml(f.fileName(), false, &error, &line, &column, false)) << error.toStdString();
        ASSERT_NE(doc->texture_image, nullptr);
    }
    ~SkinWindow() override { view::GUIView::setQuitAnswerer({}); }
};

TEST_F(SkinWindow, FactoryBuildsWiresAndRegistersPanelsAndGroups)
{
    view::skin_view window(doc.get(), nullptr);
    doc.reset(); // the window keeps nothing of the document

    EXPECT_EQ(window.findChildren<view::button_view*>().size(), 1);
    EXPECT_EQ(window.findChildren<view::slider_view*>().size(), 1);
    EXPECT_EQ(window.findChildren<view::dropzone_view*>().size(), 1);
    EXPECT_EQ(window.findChildren<view::panel_view*>().size(), 4);

    const auto& groups = window.groupPanels();
    EXPECT_EQ(groups.value(1), (QList<QString>{"mixer", "fx"}));
    EXPECT_EQ(groups.value(2), QList<QString>{"lib"});
    EXPECT_EQ(window.visiblePanels(), (QStringList{"mixer", "inner", "lib"}));

    // The button inside the panel is placed relative to it.
    auto* button = window.findChild<view::button_view*>();
    EXPECT_EQ(button->parentWidget()->objectName(), QStringLiteral("panel_view mixer"));
    EXPECT_EQ(button->geometry(), QRect(10, 10, 40, 20));

    // The engine's report reaches the button through the window.
    window.received_audio_property_changed(AUDIO_play, 1, {});
    EXPECT_TRUE(button->isChecked());

    // A click reaches the engine side of the window.
    Recorder engine;
    QObject::connect(&window, &view::GUIView::send_ui_action, &engine, &Recorder::take);
    view_test::mouse(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(engine.sent.size(), 1);
    EXPECT_EQ(engine.sent[0].action, UI_play);
}

TEST_F(SkinWindow, ResizeScalesEveryWidgetAndGrabZonesDragTheWindow)
{
    view::skin_view window(doc.get(), nullptr);
    QList<std::pair<float, float>> sent;
    QObject::connect(&window, &view::skin_view::send_resize, [&](float x, float y) { sent.append({x, y}); });
    window.show();
    window.resize(400, 200);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_FLOAT_EQ(sent.last().first, 0.5f);
    EXPECT_DOUBLE_EQ(window.yScale(), 0.5);
    auto* slider = window.findChild<view::slider_view*>();
    EXPECT_EQ(slider->geometry(), QRect(175, 25, 10, 50));

    EXPECT_TRUE(window.inGrabZone({99, 19}));
    EXPECT_FALSE(window.inGrabZone({100, 19}));
    const QPoint start = window.pos();
    // Window point (40, 5) at scale 0.5 is skin pixel (80, 10): inside the grab zone.
    view_test::mouse(&window, QEvent::MouseButtonPress, {40, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(window.isDragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 15), QPointF(window.mapToGlobal(QPoint(40, 5)) + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    // A drag upwards stops with the window's top at the top of the available area.
    const int top = window.screen()->availableGeometry().top();
    QMouseEvent up(QEvent::MouseMove, QPointF(50, 15), QPointF(window.mapToGlobal(QPoint(40, 5)) + QPoint(5, -5000)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &up);
    EXPECT_EQ(window.pos(), QPoint(start.x() + 35, top));
    view_test::mouse(&window, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window.isDragging());

    // A drag whose release went elsewhere (a dialog took it) leaves the window where it is
    // when the pointer moves on with no button down.
    view_test::mouse(&window, QEvent::MouseButtonPress, {40, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(window.isDragging());
    const QPoint held = window.pos();
    QMouseEvent loose(QEvent::MouseMove, QPointF(50, 15), QPointF(window.mapToGlobal(QPoint(40, 5)) + QPoint(60, 40)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &loose);
    EXPECT_EQ(window.pos(), held);
    view_test::mouse(&window, QEvent::MouseButtonRelease, {50, 15}, Qt::LeftButton, Qt::NoButton);

    // Outside the grab zones a press does not drag.
    view_test::mouse(&window, QEvent::MouseButtonPress, {150, 5}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(window.isDragging());
}

// A skin that gives no size (a root without "width" and "height") makes a window whose
// widgets keep their skin geometry: no scale factor is sent for it.
TEST_F(SkinWindow, ASkinOfNoSizeSendsNoScale)
{
    QFile f(dir.filePath(QStringLiteral("t.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text(kSkin);
    text.replace(R"( width="800" height="400")", "");
    f.write(text);
    f.close();
    ASSERT_TRUE(doc->load_xml(f.fileName(), false, nullptr, nullptr, nullptr, false));
    ASSERT_EQ(doc->width, 0);
    view::skin_view window(doc.get(), nullptr);
    int sent = 0;
    QObject::connect(&window, &view::skin_view::send_resize, [&](float, float) { ++sent; });
    window.show();
    window.resize(400, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 0);
    auto* slider = window.findChild<view::slider_view*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->geometry(), QRect(350, 50, 20, 100));
}

// Hands the window a show event as the window system would (sendEvent clears the flag).
struct ShownWindow : view::skin_view {
    using skin_view::skin_view;
    void showFromWindowSystem()
    {
        QShowEvent e;
        QSpontaneKeyEvent::setSpontaneous(&e);
        showEvent(&e);
    }
};

TEST_F(SkinWindow, ShowingAsksTheEngineForItsState)
{
    ShownWindow window(doc.get(), nullptr);
    Recorder engine;
    QObject::connect(&window, &view::GUIView::send_ui_action, &engine, &Recorder::take);
    window.show();
    ASSERT_FALSE(engine.sent.isEmpty());
    EXPECT_EQ(engine.sent.last().action, UI_refresh_ui);

    // A window coming back from the window system asks for nothing.
    engine.sent.clear();
    window.showFromWindowSystem();
    EXPECT_TRUE(engine.sent.isEmpty());
    window.hide();
    window.show();
    ASSERT_EQ(engine.sent.size(), 1);
    EXPECT_EQ(engine.sent[0].action, UI_refresh_ui);
}

// The default skin, drawn whole at its size and scaled to 1024 x 640. Set
// KELVRA_SKIN_SHOTS to a folder to keep the pictures.
TEST(DefaultSkin, DrawsWholeAtFullSizeAndScaled)
{
    kt::TempHome home;
    const QString folder = qEnvironmentVariable("KELVRA_BINARY_DIR") + QStringLiteral("/skin");
    const QString path = folder + QStringLiteral("/KELVRA_mac_1280X800.xml");
    if (!QFile::exists(path))
        GTEST_SKIP() << "default skin not drawn in this build";
    model::skin doc;
    QString error;
    int line = 0, column = 0;
    ASSERT_TRUE(doc.load_xml(path, false, &error, &line, &column, false)) << error.toStdString();
    view::skin_view window(&doc, nullptr);
    const QString shots = qEnvironmentVariable("KELVRA_SKIN_SHOTS");
    for (QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.size(), size);
        // Something is drawn across the window: many distinct colours.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 50);
        if (!shots.isEmpty())
            shot.save(QDir(shots).filePath(QStringLiteral("skin_%1x%2.png").arg(size.width()).arg(size.height())));
    }

    // The title bar's record button lights while the recorder runs.
    view::button_view* record = nullptr;
    for (auto* b : window.findChildren<view::button_view*>())
        if (b->getDefaultAction() == UI_record)
            record = b;
    ASSERT_NE(record, nullptr);
    window.received_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{"/r/m.wav", 1}));
    EXPECT_TRUE(record->isChecked());
    window.received_audio_property_changed(AUDIO_record_state, 0, QVariant::fromValue(AudioRecord{"/r/m.wav", 0}));
    EXPECT_FALSE(record->isChecked());
}

} // namespace
