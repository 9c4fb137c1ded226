/*
 * Lays out the settings window, a dark backdrop with a framed set of vertical tabs and the Ok and
 * Cancel buttons, and passes each user action on to the pages in the tabs. Opening calls
 * open_settings on the pages; Ok and Cancel call their apply or cancel step, then hide the window
 * and end in closePages, which lets the pages close and saves the settings manager. The pages are
 * borrowed: add_panel takes them in and remove_all_panels hands them back undeleted. applyStyles
 * picks the tab looks for touch or mouse use.
 */
#include "settings/settings_window.h"

#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/settings_manager.h"
#include "app/settings_panel.h"
#include "settings/vertical_tabs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj {

namespace {

// Set on the window, so it reaches the controls of the pages too; a sheet set on a page's own
// widget takes precedence over it.
const char* const kWindowStyle =
    "QSpinBox:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}"
    "QScrollArea QPushButton { background-color:#1F1F1D;border: 0px solid #333333;}"
    "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
    "QLabel{font-weight: bold;color:white}"
    "QComboBox{padding: 7px 5px 4px 10px;}"
    "QCheckBox::indicator {width: 15px;height: 15px;}"
    "QCheckBox::indicator:unchecked {image: url(:/sampler/checkbox_normal_settings.png);} "
    "QCheckBox::indicator:checked {image: url(:/sampler/checkbox_selected_settings.png);}"
    "QRadioButton::indicator {width: 15px;height: 15px;}"
    "QRadioButton::indicator:unchecked {image: url(:/sampler/checkbox_normal_settings.png);} "
    "QRadioButton::indicator:checked {image: url(:/sampler/checkbox_selected_settings.png);}"
    "QSlider::groove:horizontal {border: 0px solid #999999; height: 4px; background: "
    "qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,stop:0 #777873, stop:1 #43463d ); margin: 2px 0;}"
    "QSlider::handle:horizontal {background: #82E8FF; width: 10px; margin: -8px 0; }"
    "QLineEdit {background:qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #212121, "
    "stop:1 #121212 ); color:white; border: 1px solid #333333;}";

const char* const kTitleStyle =
    "QLabel{color:white;font-size:16px; font-weight:bold; border-bottom: 2px solid #333333;}";
const char* const kTouchTitleStyle =
    "QLabel{color:white;font-size:24px; font-weight:bold; border-bottom: 2px solid #333333;}";

const char* const kOkStyle =
    "QPushButton {border-image:url(:/sampler/btn_ok_nornal_settings.png) 10 10 10 10 ; border: 10 px transparent; "
    "border-radius: 75px;}QPushButton:normal {border-image:url(:/sampler/btn_ok_nornal_settings.png);}"
    "QPushButton:hover {border-image:url(:/sampler/btn_ok_over_settings.png);}"
    "QPushButton::menu-indicator{background: transparent;}QPushButton { height:85; width: 85;}";
const char* const kCancelStyle =
    "QPushButton {border-image:url(:/sampler/btn_cancel_nornal_settings.png) 10 10 10 10 ; border: 10 px "
    "transparent; border-radius: 65px;}QPushButton:normal {border-image:url(:/sampler/btn_cancel_nornal_settings.png);}"
    "QPushButton:hover {border-image:url(:/sampler/btn_cancel_over_settings.png);}"
    "QPushButton::menu-indicator{background: transparent;}QPushButton { height:75; width: 75;}";

// Style sheets write the :: of a namespace as --, so dj--VerticalTabBar matches the class
// dj::VerticalTabBar and has to follow any rename. The %1 is no Qt syntax: applyStyles must
// replace it before the sheet is used.
const char* const kTabsStyle =
    "QTabWidget{margin-top:100px;}QTabWidget::pane{background: #1F1F1D;border-left:1px solid #333333;"
    "border-top: 1px solid #333333;}QTabWidget::tab-bar {border-top: 1px solid #333333;}"
    "dj--VerticalTabBar::tab {margin-right:10px;background: #1F1F1D;  min-width: 100px;max-height:%1px;}"
    "dj--VerticalTabBar::tab:selected {background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1c1a1e, "
    "stop:1 #499eb5) ; color: white;}dj--VerticalTabBar::tab:selected {margin-left: -2px; margin-right: -2px;}"
    "dj--VerticalTabBar::tab:first:selected {margin-left: 0;}dj--VerticalTabBar::tab:last:selected "
    "{margin-right: 0;}dj--VerticalTabBar::tab:only-one { margin: 0;}";
// Has fixed tab heights and no placeholder, so applyStyles uses it as it stands.
const char* const kTouchTabsStyle =
    "QTabWidget{margin-top:100px;}QTabWidget::pane{background: #1F1F1D;border-left:1px solid #333333;"
    "border-top: 1px solid #333333;}QTabWidget::tab-bar {border-top: 1px solid #333333; top: 30px;}"
    "dj--VerticalTabBar::tab {margin-right:10px; margin-bottom:25px; background: #1F1F1D;  min-width: 120px;"
    "max-height:25px; min-height:25;}dj--VerticalTabBar::tab:selected {background:qlineargradient(x1:0,y1:1,"
    "x2:1, y2:1, stop:0 #1c1a1e, stop:1 #499eb5) ; color: white;}";
const char* const kTabBarLeft = "QTabWidget::tab-bar {subcontrol-position: left;}";

} // namespace

// The initialisers build on each other: m_frame has to exist before the layout, title and tabs
// that take it as parent.
settings_window::settings_window(QWidget* parent)
    : settings_window_host(parent)
    , m_layout(new QVBoxLayout(this))
    , m_frame(new QFrame(this))
    , m_frameLayout(new QVBoxLayout(m_frame))
    , m_title(new QLabel(QStringLiteral("SETTINGS"), m_frame))
    , m_tabs(new VerticalTabWidget(m_frame))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("settings_window"));
    m_frame->setObjectName(QStringLiteral("settings_frame"));
    m_tabs->setObjectName(QStringLiteral("settings_tabs"));
    m_ok->setObjectName(QStringLiteral("settings_ok"));
    m_cancel->setObjectName(QStringLiteral("settings_cancel"));

    m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_frame->setLineWidth(0);
    m_frame->setGeometry(0, 0, 1024, 760);
    m_frame->setMaximumSize(1024, 760);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The frame grows up to its maximum size, at the top and centred: the space beside it
    // is shared by two equal stretches, the space below it by the spacer.
    auto* centred = new QHBoxLayout();
    // With 1000 parts against 1 and 1 the frame takes nearly the whole width until it reaches
    // 1024. In a window 1920 wide the remaining 896 are then split into about 448 on each side,
    // margins aside.
    centred->addStretch(1);
    centred->addWidget(m_frame, 1000);
    centred->addStretch(1);
    m_layout->addLayout(centred, 1);
    m_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));

    m_frameLayout->setContentsMargins(10, 10, 10, 10);
    m_frameLayout->addWidget(m_title, 0);
    m_frameLayout->addWidget(m_tabs, 10);
    auto* buttons = new QHBoxLayout();
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    m_frameLayout->addLayout(buttons, 0);
    m_tabs->setTabPosition(QTabWidget::West);

    setStyleSheet(QLatin1String(kWindowStyle));
    m_title->setStyleSheet(QLatin1String(kTitleStyle));
    m_ok->setStyleSheet(QLatin1String(kOkStyle));
    m_cancel->setStyleSheet(QLatin1String(kCancelStyle));

    // Both act on press, not on release.
    connect(m_ok, &QPushButton::pressed, this, &settings_window::apply_settings);
    // The window starts hidden; show_settings brings it up.
    connect(m_cancel, &QPushButton::pressed, this, &settings_window::cancel_settings);
    setGeometry(0, 0, 400, 300);
    hide();
}

settings_window::~settings_window() = default;

// Gives the manager a function that builds the window, rather than a window. It is built without a
// parent, the case in which showEvent centres it.
void settings_window::install()
{
    settings_manager::set_window_factory([] { return new settings_window(nullptr); });
}

// Replaces the plain texts set by the constructor. The tab titles are not touched; they stay as
// add_panel received them.
void settings_window::translateWidget()
{
    m_cancel->setText(QCoreApplication::translate("dj::settings_window", "Cancel"));
    m_ok->setText(QCoreApplication::translate("dj::settings_window", "Ok"));
    m_title->setText(QCoreApplication::translate("dj::settings_window", "SETTINGS"));
}

// The tab widget becomes the page's parent, which would delete the page along with the window;
// remove_all_panels undoes this. The order of the calls gives the index that panelTitle and panel
// take.
void settings_window::add_panel(const QString& panelTitle, settings_panel* page)
{
    m_tabs->addTab(page, panelTitle);
    m_tabs->setTabPosition(QTabWidget::West);
}

void settings_window::remove_all_panels()
{
    if (m_tabs->count() == 0)
        return;
    // Removing a tab moves the others down by one, so the loop takes index 0 until none is left.
    // removeTab leaves the page parented inside the tab widget, hence the explicit setParent
    // below.
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // The store owns the pages: a page leaves the window without being deleted.
        if (page)
            page->setParent(nullptr);
    }
}

int settings_window::panelCount() const
{
    return m_tabs->count();
}

QString settings_window::panelTitle(int i) const
{
    return m_tabs->tabText(i);
}

// Null for an index out of range and for a tab that is not a settings_panel.
settings_panel* settings_window::panel(int i) const
{
    return qobject_cast<settings_panel*>(m_tabs->widget(i));
}

// Skips tabs that are not settings panels, so a position in this list need not equal the tab
// index, and panelCount may be larger.
QList<settings_panel*> settings_window::pages() const
{
    QList<settings_panel*> list;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (settings_panel* p = panel(i))
            list << p;
    return list;
}

// The pages close first, so that whatever they store in close_settings is part of the save that
// follows.
void settings_window::closePages()
{
    for (settings_panel* p : pages())
        p->close_settings();
    // What the pages stored reaches the disk now, not only at exit.
    if (settings_manager::exists())
        settings_manager::instance()->save();
}

// With open false the window only comes to the front, and the pages keep what they show instead of
// running open_settings again.
void settings_window::show_settings(bool open)
{
    show();
    raise();
    if (open)
        for (settings_panel* p : pages())
            p->open_settings();
}

// With close false the pages are neither closed nor saved; the window just disappears.
void settings_window::hide_settings(bool close)
{
    hide();
    if (close)
        closePages();
}

void settings_window::apply_settings()
{
    const QList<settings_panel*> all = pages();
    bool accepted = true;
    // The call stands left of && on purpose: the other way round, one refusal would skip the pages
    // after it. If the second of three pages refuses, the third is still applied and accepted
    // stays false. Pages that accepted keep their applied values although the window stays open.
    for (settings_panel* p : all)
        accepted = p->apply_settings() && accepted;
    // The refusing page told the user why; every page stays open.
    if (!accepted)
        return;
    hide();
    closePages();
}

// The pages restore their old values before closePages saves, so the restored values are what gets
// written.
void settings_window::cancel_settings()
{
    for (settings_panel* p : pages())
        p->cancel_settings();
    hide();
    closePages();
}

void settings_window::receive_apply_button_enable(bool enable)
{
    m_ok->setEnabled(enable);
}

// Brings the page's tab to the front without showing the window itself. A null page, or one that
// is not in the tabs, gives false and leaves the current tab as it is.
bool settings_window::enableWindow(QWidget* page)
{
    const int index = page ? m_tabs->indexOf(page) : -1;
    if (index < 0)
        return false;
    m_tabs->setCurrentIndex(index);
    return true;
}

void settings_window::applyStyles()
{
    if (global_settings.touch_input_used) {
        m_tabs->setStyleSheet(QLatin1String(kTouchTabsStyle) + QLatin1String(kTabBarLeft));
        m_title->setStyleSheet(QLatin1String(kTouchTitleStyle));
        return;
    }
    QString sheet = QLatin1String(kTabsStyle) + QLatin1String(kTabBarLeft);
    // Scales the tab height limit down as the vertical DPI ratio grows: a ratio of 1 gives 15px,
    // 1.25 gives 12px and 1.5 gives 10px.
    sheet.replace(QStringLiteral("%1"), QString::number(15.0 / getDpiYRatio(), 'g', 6));
    m_tabs->setStyleSheet(sheet);
}

// Closing the window by other means than the buttons neither applies nor cancels: the pages are
// just closed and saved with what they have stored so far. accept() comes last, so the close goes
// through whatever the base class decided.
void settings_window::closeEvent(QCloseEvent* event)
{
    hide();
    closePages();
    settings_window_host::closeEvent(event);
    event->accept();
}

void settings_window::showEvent(QShowEvent* event)
{
    // Only a window without a parent is centred, and again on each show event. availableGeometry
    // leaves out task bars and docks, and frameGeometry counts the window's own border where there
    // is one.
    if (!parentWidget()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    settings_window_host::showEvent(event);
}

// Black at alpha 220 of 255, about 86 percent opaque. The frame and the buttons are children and
// paint on top of it.
void settings_window::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 220));
}

// The tabs sit inside the frame, so their corner is first mapped to window coordinates.
// QRect::right() is left + width - 1, and the + 1 takes in one more pixel: an area starting at 10
// and 100 wide accepts x from 10 to 110. The same holds for the height.
bool settings_window::insidePages(const QPointF& position) const
{
    const QRect area(m_tabs->mapTo(this, QPoint(0, 0)), m_tabs->size());
    const QPoint p = position.toPoint();
    return p.x() >= area.left() && p.x() <= area.right() + 1 && p.y() >= area.top() && p.y() <= area.bottom() + 1;
}

// A press that a page's widget ignores travels up to this window. Returning here ends it, so the
// base class does not see clicks made within the tabs.
void settings_window::mousePressEvent(QMouseEvent* event)
{
    if (insidePages(event->position()))
        return;
    settings_window_host::mousePressEvent(event);
}

// Each event is judged by its own position, not by where the press began: a drag that starts
// outside the tabs stops reaching the base class while it is over them.
void settings_window::mouseMoveEvent(QMouseEvent* event)
{
    if (insidePages(event->position()))
        return;
    settings_window_host::mouseMoveEvent(event);
}

// Follows the same rule, so a button pressed outside the tabs and released over them gives the
// base class the press without the release.
void settings_window::mouseReleaseEvent(QMouseEvent* event)
{
    if (insidePages(event->position()))
        return;
    settings_window_host::mouseReleaseEvent(event);
}

} // namespace dj
