#pragma once
// The page interface every settings page implements, and a page that holds other pages.
// Header-only, so the settings store (which owns registered pages) needs no link to this
// area. MINIMAL STAND-IN of the settings window's page interface, to be replaced when the
// settings window and its pages are built.

#include <QList>
#include <QVBoxLayout>
#include <QWidget>

namespace dj {

class settings_panel : public QWidget {
public:
    explicit settings_panel(QWidget* parent = nullptr) : QWidget(parent) {}
    ~settings_panel() override = default;

    // The settings window calls these when it opens and when it closes with the flag set.
    virtual void open_settings() {}
    virtual void close_settings() {}
    virtual void apply_settings() {}
    virtual void cancel_settings() {}
    virtual void default_settings() {}
};

// Passes every page operation on to the pages it holds, in the order they were added.
class settings_panel_group : public settings_panel {
public:
    explicit settings_panel_group(QWidget* parent = nullptr)
        : settings_panel(parent), m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
    }

    void add_element(settings_panel* page)
    {
        if (!page || m_pages.contains(page))
            return;
        m_pages.append(page);
        page->setParent(this);
        m_layout->addWidget(page);
    }
    const QList<settings_panel*>& elements() const { return m_pages; }

    void open_settings() override { for (auto* p : m_pages) p->open_settings(); }
    void close_settings() override { for (auto* p : m_pages) p->close_settings(); }
    void apply_settings() override { for (auto* p : m_pages) p->apply_settings(); }
    void cancel_settings() override { for (auto* p : m_pages) p->cancel_settings(); }
    void default_settings() override { for (auto* p : m_pages) p->default_settings(); }

private:
    QVBoxLayout* m_layout;
    QList<settings_panel*> m_pages;
};

} // namespace dj
