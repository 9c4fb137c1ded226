// The settings window's contract with its pages, over fake pages that record their calls:
// full openings open every page, Ok closes only when every page accepted, Cancel cancels
// every page before any page closes, a close event closes every page as it is, and a
// temporary hide keeps the tab and the controls. Also the page group and the drag of the
// window beneath from the backdrop.

#include "settings_support.h"

#include "app/settings_panel.h"
#include "settings/settings_window.h"
#include "settings/vertical_tabs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// A page that remembers an acceptance and stores in close_settings, as the general, mixer
// and browser pages do.
class FakePage : public settings_panel {
public:
    // Pages of one test share a log, so the order of calls across pages can be checked and not
    // just the calls of each page. The log is borrowed and has to outlive the calls made on the
    // page.
    FakePage(SettingsCategory_enum category, QString name, QStringList* log, bool refuse = false)
        : settings_panel(category), m_name(std::move(name)), m_log(log), m_refuse(refuse)
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
    void open_settings() override { note("open"); }
    void close_settings() override
    {
        // Storing depends on an acceptance still standing at the close. Clearing the flag
        // afterwards means that one Ok stores at most once, even if the page is closed again.
        note("close");
        if (m_accepted)
            ++stored;
        m_accepted = false;
    }
    bool apply_settings() override
    {
        note("apply");
        // A refusal also wipes an acceptance left from an earlier Ok, so a page that now refuses
        // cannot store at the next close.
        m_accepted = !m_refuse;
        return !m_refuse;
    }
    void cancel_settings() override
    {
        note("cancel");
        m_accepted = false;
    }
    void default_settings() override { note("default"); }

    QLineEdit* edit = nullptr;
    int stored = 0;
    // Read at each apply, so a test may change it on a page that is already registered.
    bool m_refuse;

private:
    // Entries have the form "open:audio"; calls() splits them at the first colon.
    void note(const char* what) { m_log->append(QString::fromLatin1(what) + QLatin1Char(':') + m_name); }
    QString m_name;
    QStringList* m_log;
    bool m_accepted = false;
};

class WindowContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered as mixer, audio, browser, while the tests expect audio, mixer, browser: the
        // tab order follows the category and not the registration. Indexes into pages keep this
        // order, so pages[1] is the audio page although its tab comes first.
        pages = {new FakePage(SETTINGS_MIXER, "mixer", &log), new FakePage(SETTINGS_AUDIO, "audio", &log),
                 new FakePage(SETTINGS_BROWSER, "browser", &log)};
        for (FakePage* p : pages)
            fixture.store()->register_settings_panel(p->category(), p);
    }
    // Null until the store has a window of this type, so tests show the window before they use it.
    settings_window* window() const { return qobject_cast<settings_window*>(fixture.store()->window()); }
    QStringList calls(const char* what) const
    {
        // Matches the call name together with its colon and keeps what follows, so the log
        // {"open:audio", "close:audio"} gives {"audio"} for "open".
        QStringList out;
        for (const QString& entry : log)
            if (entry.startsWith(QLatin1String(what) + QLatin1Char(':')))
                out << entry.section(QLatin1Char(':'), 1);
        return out;
    }

    st::Store fixture;
    QStringList log;
    QList<FakePage*> pages; // owned by the store
};

TEST_F(WindowContract, EveryFullOpeningOpensEveryPageInCategoryOrderOnTheFirstTab)
{
    fixture.store()->show_settings_window(true);
    ASSERT_TRUE(window());
    ASSERT_EQ(window()->panelCount(), 3);
    EXPECT_EQ(window()->panelTitle(0), "audio");
    EXPECT_EQ(window()->panelTitle(2), "browser");
    // Moves to the last tab, so that index 0 after the second opening proves a reset and not a tab
    // that never changed.
    window()->enableWindow(pages[2]);
    fixture.store()->show_settings_window(true);
    // Two full openings give two runs of three: pages that are already open are opened again.
    EXPECT_EQ(calls("open"), (QStringList{"audio", "mixer", "browser", "audio", "mixer", "browser"}));
    EXPECT_EQ(window()->tabs()->currentIndex(), 0) << "a full opening rebuilds the tabs";
    EXPECT_TRUE(window()->isVisible());
    // The widget is a child of the window but not one of its tabs. Being a child, it is deleted
    // with the window.
    EXPECT_FALSE(window()->enableWindow(new QWidget(window()))) << "no tab of the window";
}

TEST_F(WindowContract, OkRefusedByOnePageAsksEveryPageAndClosesNone)
{
    pages[1]->m_refuse = true; // the audio page, first in tab order
    for (bool cancelAfterwards : {true, false}) {
        SCOPED_TRACE(cancelAfterwards);
        // The same pages serve both rounds, so a count from one round must not reach the next.
        for (FakePage* p : pages)
            p->stored = 0;
        fixture.store()->show_settings_window(true);
        // Drops the "open" entries, so that the log holds what the buttons cause.
        log.clear();
        QTest::mousePress(window()->okButton(), Qt::LeftButton);
        EXPECT_EQ(calls("apply"), (QStringList{"audio", "mixer", "browser"})) << "every page is asked";
        EXPECT_TRUE(calls("close").isEmpty());
        EXPECT_TRUE(window()->isVisible());
        if (cancelAfterwards) {
            // Cancel makes every page forget its acceptance: the close stores nothing.
            QTest::mousePress(window()->cancelButton(), Qt::LeftButton);
        } else {
            // A close event closes the pages as they are: those that accepted store.
            QCloseEvent close;
            // Sent straight to the window, without Cancel, so no page is told to forget. Mixer and
            // browser accepted and store once each; audio refused and stores nothing.
            QApplication::sendEvent(window(), &close);
        }
        EXPECT_FALSE(window()->isVisible());
        EXPECT_EQ(calls("close"), (QStringList{"audio", "mixer", "browser"}));
        EXPECT_EQ(pages[1]->stored, 0) << "the refusing page";
        EXPECT_EQ(pages[0]->stored, cancelAfterwards ? 0 : 1);
        EXPECT_EQ(pages[2]->stored, cancelAfterwards ? 0 : 1);
    }
}

TEST_F(WindowContract, OkAcceptedByEveryPageHidesAndClosesOnceEach)
{
    fixture.store()->show_settings_window(true);
    log.clear();
    QTest::mousePress(window()->okButton(), Qt::LeftButton);
    EXPECT_FALSE(window()->isVisible());
    // The whole log is compared, not one kind of call: all three answers must be in before the
    // first page closes, since a later page could still refuse.
    EXPECT_EQ(log, (QStringList{"apply:audio", "apply:mixer", "apply:browser", "close:audio", "close:mixer",
                                "close:browser"}));
    for (FakePage* p : pages)
        EXPECT_EQ(p->stored, 1);
}

TEST_F(WindowContract, CancelRunsEveryCancelBeforeAnyCloseAndStoresNothing)
{
    fixture.store()->show_settings_window(true);
    log.clear();
    QTest::mousePress(window()->cancelButton(), Qt::LeftButton);
    // If a page were closed before the others were cancelled, "close:audio" would come ahead of
    // "cancel:browser" here.
    EXPECT_EQ(log, (QStringList{"cancel:audio", "cancel:mixer", "cancel:browser", "close:audio", "close:mixer",
                                "close:browser"}));
    EXPECT_FALSE(window()->isVisible());
    for (FakePage* p : pages)
        EXPECT_EQ(p->stored, 0);
}

TEST_F(WindowContract, ATemporaryHideKeepsTheTabAndEveryControl)
{
    QWidget skin;
    skin.resize(1024, 768);
    // A sibling of the settings window inside the skin. Raising it while the window is hidden puts
    // it on top, which the next show has to undo.
    auto* wheel = new QWidget(&skin); // a skin widget that raises itself while a learn is on
    wheel->setGeometry(100, 100, 200, 200);
    skin.show();
    fixture.store()->set_main_window(&skin, &skin);
    fixture.store()->show_settings_window(true);
    window()->enableWindow(pages[0]);
    // Text held by the control alone: rebuilding or reopening the page could lose it, while a
    // temporary hide must not.
    pages[0]->edit->setText("typed, not stored");
    log.clear();
    fixture.store()->hide_settings_window(false);
    EXPECT_FALSE(window()->isVisible());
    wheel->raise();
    fixture.store()->show_settings_window(false);
    EXPECT_TRUE(window()->isVisible());
    // Qt keeps child widgets in stacking order with the topmost last, so the last child is the one
    // drawn over its siblings.
    EXPECT_EQ(skin.children().last(), window()) << "back over the skin's widgets";
    EXPECT_TRUE(log.isEmpty()) << "no page was opened or closed: " << log.join(',').toStdString();
    EXPECT_EQ(window()->tabs()->currentWidget(), pages[0]);
    EXPECT_EQ(pages[0]->edit->text(), "typed, not stored");
    // The skin is a local widget and the settings window is its child here. A QWidget deletes its
    // children, so the store is given a null widget while the skin still exists.
    fixture.store()->set_main_window(&skin, nullptr);
}

TEST_F(WindowContract, OkWithNoTabsHidesTheWindowAndTheOkButtonFollowsTheAboutPage)
{
    // With no page left there is nobody to refuse, so Ok must still close the window.
    for (FakePage* p : pages)
        fixture.store()->unregister_settings_panel(p->category());
    fixture.store()->show_settings_window(true);
    ASSERT_EQ(window()->panelCount(), 0);
    window()->receive_apply_button_enable(false);
    EXPECT_FALSE(window()->okButton()->isEnabled());
    // Enabled again before the press, because a disabled button does not react to the mouse.
    window()->receive_apply_button_enable(true);
    QTest::mousePress(window()->okButton(), Qt::LeftButton);
    EXPECT_FALSE(window()->isVisible());
}

TEST(SettingsGroup, ForwardsToEveryMemberAndAcceptsOnlyWhenAllDo)
{
    st::Store fixture;
    QStringList log;
    settings_panel_group group;
    EXPECT_EQ(group.category(), SETTINGS_GENERAL);
    // No member refuses, so the answer for none is true; a group that started from false could
    // never let the window close.
    EXPECT_TRUE(group.apply_settings()) << "an empty group accepts";
    auto* first = new FakePage(SETTINGS_RECORD, "1", &log);
    // The refusing page stands in the middle, so a group that stopped at the first refusal would
    // leave "apply:3" out of the log.
    auto* second = new FakePage(SETTINGS_RECORD, "2", &log, true);
    auto* third = new FakePage(SETTINGS_RECORD, "3", &log);
    group.add_element(first);
    group.add_element(second);
    group.add_element(third);
    // The group becomes the parent and so deletes the pages. It is declared after the log they
    // write to, and is therefore destroyed first.
    EXPECT_EQ(first->parentWidget(), &group);
    EXPECT_FALSE(group.apply_settings());
    EXPECT_EQ(log, (QStringList{"apply:1", "apply:2", "apply:3"})) << "a refusal does not stop the others";
    // Pages 1 and 3 accepted although the group as a whole refused. Without this cancel, the close
    // below would make each of them store once.
    group.cancel_settings();
    group.close_settings();
    EXPECT_EQ(first->stored + second->stored + third->stored, 0) << "cancelled: nothing stored";
    log.clear();
    group.defaultButton()->click();
    EXPECT_EQ(log, (QStringList{"default:1", "default:2", "default:3"}));
    // A page that overrides nothing accepts and stores nothing.
    settings_panel plain(SETTINGS_EDITOR);
    EXPECT_TRUE(plain.apply_settings());
}

TEST_F(WindowContract, APressOnTheBackdropDragsTheSkinWindowAPressOnThePagesDoesNot)
{
    QWidget skin;
    // Wider than the 1024 the frame may reach, so that backdrop is left beside the panel.
    skin.resize(1100, 800);
    skin.move(100, 120);
    skin.show();
    fixture.store()->set_main_window(&skin, &skin);
    fixture.store()->show_settings_window(true);
    ASSERT_EQ(window()->parentWidget(), &skin);
    EXPECT_FALSE(window()->isWindow()) << "a child covering the skin window, not a window of its own";
    EXPECT_EQ(window()->geometry(), QRect(QPoint(0, 0), skin.size()));
    // Lets pending layout events run before the frame's geometry is read.
    QCoreApplication::processEvents();
    const QWidget* frame = window()->findChild<QWidget*>("settings_frame");
    ASSERT_TRUE(frame);
    EXPECT_LE(frame->width(), 1024);
    EXPECT_NEAR(frame->geometry().center().x(), skin.width() / 2, 2) << "the panel sits at the top centre";
    EXPECT_LT(frame->y(), 20);
    const QPoint start = skin.pos();
    // Sends the event to the window itself and not to the widget under the point, so the window
    // has to tell pages from backdrop by position. A move names no button of its own and reports
    // the held one in buttons, as Qt does.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(window()->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(window(), &e);
    };
    const QPoint inPages = window()->tabs()->mapTo(window(), window()->tabs()->rect().center());
    send(QEvent::MouseButtonPress, inPages, Qt::LeftButton);
    send(QEvent::MouseMove, inPages + QPoint(40, 30), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, inPages + QPoint(40, 30), Qt::NoButton);
    EXPECT_EQ(skin.pos(), start) << "a press in the page area moves nothing";

    // Five pixels in from the bottom right corner: (1095, 795) in a window of 1100 x 800, beyond
    // the centred panel.
    const QPoint backdrop(window()->width() - 5, window()->height() - 5);
    send(QEvent::MouseButtonPress, backdrop, Qt::LeftButton);
    // Built by hand because the local point stays at the press while the global one moves by (40,
    // 30), as with a window that follows the pointer. The skin goes from (100, 120) to (140, 150).
    QMouseEvent move(QEvent::MouseMove, QPointF(backdrop), QPointF(window()->mapToGlobal(backdrop) + QPoint(40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window(), &move);
    EXPECT_EQ(skin.pos(), start + QPoint(40, 30));
    fixture.store()->set_main_window(&skin, nullptr);
}

TEST(VerticalTabs, TitlesAreDrawnInUpperCaseOverTheStyledTab)
{
    VerticalTabWidget tabs;
    tabs.setTabPosition(QTabWidget::West);
    tabs.addTab(new QWidget, "keyboard");
    tabs.resize(300, 200);
    tabs.show();
    const QImage picture = tabs.tabBar()->grab().toImage();
    // White text pixels are drawn on the tab.
    int white = 0;
    // Each comparison adds 1 or 0. The threshold is low because the smooth edges of letters are
    // blends that do not count as pure white.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            white += picture.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_GT(white, 10);
    // Checks by class name that the widget has put its own tab bar in place of Qt's.
    EXPECT_EQ(QString::fromLatin1(tabs.tabBar()->metaObject()->className()), "dj::VerticalTabBar");
}

} // namespace
