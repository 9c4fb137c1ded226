#pragma once
// The page interface every settings page implements, and a page that stacks other pages in
// one tab under a Default button. It lives in the foundation because the settings store
// owns the registered pages and deletes them through this base.
//
// The contract with the settings window:
//   open_settings     every full opening of the window, on every page in tab order;
//   apply_settings    Ok, on every page (also after one refused); false refuses and keeps
//                     the window open: the page has told the user why;
//   close_settings    after an Ok every page accepted, after Cancel and on a close event;
//                     a page that remembered an acceptance stores and publishes now;
//   cancel_settings   Cancel, on every page before any close: forget the acceptance and
//                     undo what was changed live while the window was open;
//   default_settings  only from a Default button: back to the factory values on the page.

#include "app/bus/settings_categories.h"

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace dj {

class settings_panel : public QWidget {
    Q_OBJECT
public:
    explicit settings_panel(SettingsCategory_enum category, QWidget* parent = nullptr);
    ~settings_panel() override;

    SettingsCategory_enum category() const { return m_category; }

    virtual void open_settings() {}
    virtual void close_settings() {}
    virtual bool apply_settings() { return true; }
    virtual void cancel_settings() {}
    virtual void default_settings() {}

    // The look of the Default buttons of groups and pages.
    static QString defaultButtonStyle();

private:
    const SettingsCategory_enum m_category;
};

// Stacks pages one below the other and passes every page operation on to them, in the
// order they were added. Its category is always general. The pages become its children.
class settings_panel_group : public settings_panel {
    Q_OBJECT
public:
    explicit settings_panel_group(QWidget* parent = nullptr);
    ~settings_panel_group() override;

    void add_element(settings_panel* page);
    const QList<settings_panel*>& elements() const { return m_members; }
    QPushButton* defaultButton() const { return m_btnDefault; }

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

public slots:
    void default_settings() override;

private:
    QVBoxLayout* m_pages = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QList<settings_panel*> m_members;
};

} // namespace dj
