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
        , outer(new QVBoxLayout(this))
        , frame(new QFrame(this))
        , inner(new QVBoxLayout(frame))
        , title(new QLabel(frame))
        , tabs(new QTabWidget(frame))
        , buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frame))
    {
        setObjectName(QStringLiteral("settings_window"));
        outer->addWidget(frame);
        inner->addWidget(title);
        inner->addWidget(tabs);
        inner->addWidget(buttons);
        tabs->setTabPosition(QTabWidget::West);
        QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { hide_settings(true); });
        QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] {
            for (int i = 0; i < tabs->count(); ++i)
                if (auto* p = dynamic_cast<settings_panel*>(tabs->widget(i)))
                    p->cancel_settings();
            hide_settings(false);
        });
        translateWidget();
        hide();
    }

    void add_panel(const QString& panelTitle, settings_panel* page) override { tabs->addTab(page, panelTitle); }
    void remove_all_panels() override
    {
        while (tabs->count() > 0) {
            QWidget* w = tabs->widget(0);
            tabs->removeTab(0);
            if (w)
                w->setParent(nullptr);
        }
    }
    int panelCount() const override { return tabs->count(); }
    QString panelTitle(int i) const override { return tabs->tabText(i); }
    settings_panel* panel(int i) const { return dynamic_cast<settings_panel*>(tabs->widget(i)); }

    void show_settings(bool open) override
    {
        if (open)
            for (int i = 0; i < tabs->count(); ++i)
                if (auto* p = panel(i))
                    p->open_settings();
        setVisible(true);
    }
    void hide_settings(bool close) override
    {
        setVisible(false);
        if (close)
            for (int i = 0; i < tabs->count(); ++i)
                if (auto* p = panel(i))
                    p->close_settings();
    }
    void applyStyles() override
    {
        setStyleSheet(QStringLiteral("QWidget#settings_window{background:#1F1F1D;} QLabel{color:#E6E6E6;font-weight:bold;}"));
    }
    void translateWidget() override
    {
        if (auto* b = buttons->button(QDialogButtonBox::Cancel))
            b->setText(QCoreApplication::translate("settings_window", "Cancel"));
        if (auto* b = buttons->button(QDialogButtonBox::Ok))
            b->setText(QCoreApplication::translate("settings_window", "Ok"));
        title->setText(QCoreApplication::translate("settings_window", "SETTINGS"));
    }
    void receive_apply_button_enable(bool enable) override
    {
        if (auto* b = buttons->button(QDialogButtonBox::Ok))
            b->setEnabled(enable);
    }

    // Makes the store build this window when it first needs one.
    static void install()
    {
        settings_manager::set_window_factory([] { return new settings_window(nullptr); });
    }

private:
    QVBoxLayout* outer;
    QFrame* frame;
    QVBoxLayout* inner;
    QLabel* title;
    QTabWidget* tabs;
    QDialogButtonBox* buttons;
};

} // namespace dj
