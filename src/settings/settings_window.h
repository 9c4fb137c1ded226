#pragma once
// The settings window: pages as tabs on the left, Ok and Cancel below. The settings store
// shows it through settings_window_host once install() gave the store its factory.
// MINIMAL STAND-IN of the settings window, to be replaced when it is built.

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "app/settings_panel.h"
#include "app/settings_manager.h"
#include "app/settings_window_host.h"

namespace dj {

class settings_window : public settings_window_host {
public:
    explicit settings_window(QWidget* parent = nullptr)
        : settings_window_host(parent)
        , m_outer(new QVBoxLayout(this))
        , m_frame(new QFrame(this))
        , m_inner(new QVBoxLayout(m_frame))
        , m_title(new QLabel(m_frame))
        , m_tabs(new QTabWidget(m_frame))
        , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_frame))
    {
        setObjectName(QStringLiteral("settings_window"));
        m_outer->addWidget(m_frame);
        m_inner->addWidget(m_title);
        m_inner->addWidget(m_tabs);
        m_inner->addWidget(m_buttons);
        m_tabs->setTabPosition(QTabWidget::West);
        QObject::connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { hide_settings(true); });
        QObject::connect(m_buttons, &QDialogButtonBox::rejected, this, [this] {
            for (int i = 0; i < m_tabs->count(); ++i)
                if (auto* p = dynamic_cast<settings_panel*>(m_tabs->widget(i)))
                    p->cancel_settings();
            hide_settings(false);
        });
        translateWidget();
        hide();
    }

    void add_panel(const QString& panelTitle, settings_panel* page) override { m_tabs->addTab(page, panelTitle); }
    void remove_all_panels() override
    {
        while (m_tabs->count() > 0) {
            QWidget* w = m_tabs->widget(0);
            m_tabs->removeTab(0);
            if (w)
                w->setParent(nullptr);
        }
    }
    int panelCount() const override { return m_tabs->count(); }
    QString panelTitle(int i) const override { return m_tabs->tabText(i); }
    settings_panel* panel(int i) const { return dynamic_cast<settings_panel*>(m_tabs->widget(i)); }

    void show_settings(bool open) override
    {
        if (open)
            for (int i = 0; i < m_tabs->count(); ++i)
                if (auto* p = panel(i))
                    p->open_settings();
        setVisible(true);
    }
    void hide_settings(bool close) override
    {
        setVisible(false);
        if (close)
            for (int i = 0; i < m_tabs->count(); ++i)
                if (auto* p = panel(i))
                    p->close_settings();
    }
    void applyStyles() override
    {
        setStyleSheet(QStringLiteral("QWidget#settings_window{background:#1F1F1D;} QLabel{color:#E6E6E6;font-weight:bold;}"));
    }
    void translateWidget() override
    {
        if (auto* b = m_buttons->button(QDialogButtonBox::Cancel))
            b->setText(QCoreApplication::translate("settings_window", "Cancel"));
        if (auto* b = m_buttons->button(QDialogButtonBox::Ok))
            b->setText(QCoreApplication::translate("settings_window", "Ok"));
        m_title->setText(QCoreApplication::translate("settings_window", "SETTINGS"));
    }
    void receive_apply_button_enable(bool enable) override
    {
        if (auto* b = m_buttons->button(QDialogButtonBox::Ok))
            b->setEnabled(enable);
    }

    // Makes the store build this window when it first needs one.
    static void install()
    {
        settings_manager::set_window_factory([] { return new settings_window(nullptr); });
    }

private:
    QVBoxLayout* m_outer;
    QFrame* m_frame;
    QVBoxLayout* m_inner;
    QLabel* m_title;
    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
};

} // namespace dj
