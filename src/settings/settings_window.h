#pragma once
// The settings window: a translucent backdrop over the whole skin window with a panel at
// its top centre (at most 1024 x 760): the title, every registered page as a tab on the
// left, and Ok and Cancel at the bottom right. The settings store fills and shows it
// through settings_window_host once install() gave the store its factory.
//
// Ok asks every page to accept and closes the pages only when all accepted; a refused Ok
// leaves every page open. Cancel cancels every page, then closes them; a close event closes
// them. Presses outside the page area drag the
// window the settings window lies in.

#include "app/settings_window_host.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dj {

class VerticalTabWidget;

class settings_window : public settings_window_host {
    Q_OBJECT
public:
    explicit settings_window(QWidget* parent = nullptr);
    ~settings_window() override;

    void add_panel(const QString& panelTitle, settings_panel* page) override;
    void remove_all_panels() override;
    int panelCount() const override;
    QString panelTitle(int i) const override;
    settings_panel* panel(int i) const override;
    void show_settings(bool open) override;
    void hide_settings(bool close) override;
    void applyStyles() override;
    void translateWidget() override;
    bool enableWindow(QWidget* page) override;

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    VerticalTabWidget* tabs() const { return m_tabs; }

    // Makes the store build this window when it first needs one.
    static void install();

public slots:
    void apply_settings();
    void cancel_settings();
    void receive_apply_button_enable(bool enable) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<settings_panel*> pages() const;
    void closePages();
    bool insidePages(const QPointF& position) const;

    QVBoxLayout* m_layout;
    QFrame* m_frame;
    QVBoxLayout* m_frameLayout;
    QLabel* m_title;
    VerticalTabWidget* m_tabs;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace dj
