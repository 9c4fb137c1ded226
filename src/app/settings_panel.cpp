/*
 * Gives the base page its fixed category and the shared button look, and implements the page that
 * stacks other pages. The group's constructor lays out an empty column above a Default button;
 * add_element then puts each page into both the column and the member list. Calls from outside and
 * clicks on the button take the same route: a walk over the member list in insertion order.
 */
#include "app/settings_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj {

settings_panel::settings_panel(SettingsCategory_enum category, QWidget* parent)
    : QWidget(parent), m_category(category)
{
}

settings_panel::~settings_panel() = default;

QString settings_panel::defaultButtonStyle()
{
    return QStringLiteral(
        "QPushButton {border-image:url(:/sampler/btn_cancel2_nornal_settings.png)}"
        "QPushButton:normal {border-image:url(:/sampler/btn_cancel2_nornal_settings.png);}"
        "QPushButton:hover {border-image:url(:/sampler/btn_cancel2_over_settings.png);}"
        "QPushButton::menu-indicator{background: transparent;}"
        "QPushButton { height:65; width: 65;}"
        "QPushButton { height:125; width: 125;}");
}

settings_panel_group::settings_panel_group(QWidget* parent) : settings_panel(SETTINGS_GENERAL, parent)
{
    setObjectName(QStringLiteral("settings_panel_group"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(9, 0, 9, 0);
    // Created without a parent, as are the page column and the button row; the addLayout calls
    // below hand them to their enclosing layout, which then owns them.
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout0"));
    column->setSpacing(0);
    m_pages = new QVBoxLayout();
    m_pages->setObjectName(QStringLiteral("verticalLayout"));
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The expanding spacer takes the free width, which pushes the button to the right edge.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnDefault = new QPushButton(this);
    m_btnDefault->setObjectName(QStringLiteral("btnDefault"));
    m_btnDefault->setText(QCoreApplication::translate("settings_panel_group", "Default"));
    row->addWidget(m_btnDefault);
    // Stretch 1 gives the spare height to the pages, so the button row stays at the bottom.
    column->addLayout(m_pages, 1);
    column->addLayout(row);
    outer->addLayout(column);
    connect(m_btnDefault, &QPushButton::clicked, this, &settings_panel_group::default_settings);
    m_btnDefault->setStyleSheet(defaultButtonStyle());
}

settings_panel_group::~settings_panel_group() = default;

void settings_panel_group::add_element(settings_panel* page)
{
    // A page listed twice would receive each operation twice, so a repeated add is dropped, as is
    // null.
    if (!page || m_members.contains(page))
        return;
    m_members.append(page);
    m_pages->addWidget(page, 0);
}

// Each operation walks a copy of the member list taken when it starts.
void settings_panel_group::open_settings()
{
    // The copy keeps the loop's iterators valid even if a page adds another one to the group
    // meanwhile; the newcomer is first reached by the next operation.
    const QList<settings_panel*> members = m_members;
    for (settings_panel* p : members)
        p->open_settings();
}

void settings_panel_group::close_settings()
{
    const QList<settings_panel*> members = m_members;
    for (settings_panel* p : members)
        p->close_settings();
}

bool settings_panel_group::apply_settings()
{
    const QList<settings_panel*> members = m_members;
    bool accepted = true;
    // The call stands left of && so that it runs even after a refusal. With three pages of which
    // the second returns false, the third is still asked and the result stays false. An empty
    // group accepts.
    for (settings_panel* p : members)
        accepted = p->apply_settings() && accepted;
    return accepted;
}

void settings_panel_group::cancel_settings()
{
    const QList<settings_panel*> members = m_members;
    for (settings_panel* p : members)
        p->cancel_settings();
}

void settings_panel_group::default_settings()
{
    const QList<settings_panel*> members = m_members;
    for (settings_panel* p : members)
        p->default_settings();
}

} // namespace dj
