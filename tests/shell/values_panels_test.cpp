// Showing panels: lists, toggles, groups, unknown names and the bookkeeping-only mode.
#include "app/panels.h"
#include "app/Virtual_panel.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <memory>

namespace {

class TestPanel : public dj::Virtual_panel {
public:
    TestPanel(QString id, int group, QWidget* parent)
        : dj::Virtual_panel(parent), id_(std::move(id)), group_(group) {}
    QString get_id() const override { return id_; }
    int get_group_id() const override { return group_; }
    void setVisible(bool visible) override
    {
        // The parent's layout is frozen while panels are switched.
        if (parentWidget() && parentWidget()->layout())
            layoutEnabledDuringChange = parentWidget()->layout()->isEnabled();
        dj::Virtual_panel::setVisible(visible);
    }
    bool layoutEnabledDuringChange = true;

private:
    QString id_;
    int group_;
};

// A window with panels A and B in group 3 (A listed twice there), C in no group and
// D in group 5; every panel starts hidden.
struct Skin {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QHash<QString, QList<QWidget*>> widgets;
    QHash<int, QList<QString>> groups;
    QStringList visible;

    Skin()
    {
        add("A", 3);
        add("B", 3);
        add("C", -1);
        add("D", 5);
        groups[3] = {"A", "B", "A"};
        groups[5] = {"D"};
        window.show();
        for (const auto& list : widgets)
            for (QWidget* w : list)
                w->setVisible(false);
    }
    void add(const QString& id, int group)
    {
        auto* panel = new TestPanel(id, group, &window);
        layout->addWidget(panel);
        widgets[id].append(panel);
    }
    TestPanel* panel(const QString& id) { return static_cast<TestPanel*>(widgets[id].first()); }
    QStringList show(const QString& op, bool apply = true)
    {
        return dj::operate_panels(visible, op, widgets, groups, apply);
    }
};

TEST(OperatePanels, ShowsAndRecordsOnce)
{
    Skin s;
    EXPECT_EQ(s.show("C"), QStringList{"C"});
    EXPECT_TRUE(s.panel("C")->isVisible());
    EXPECT_FALSE(s.panel("C")->layoutEnabledDuringChange);
    EXPECT_TRUE(s.layout->isEnabled());

    s.panel("C")->setVisible(false);
    EXPECT_EQ(s.show(" C "), QStringList{"C"});  // shown again, not listed twice
    EXPECT_TRUE(s.panel("C")->isVisible());
}

TEST(OperatePanels, GroupHidesTheOtherMembers)
{
    Skin s;
    s.show("B");
    s.show("C");
    EXPECT_EQ(s.visible, (QStringList{"B", "C"}));

    // A is listed twice in its group, yet stays visible.
    EXPECT_EQ(s.show("A"), (QStringList{"C", "A"}));
    EXPECT_TRUE(s.panel("A")->isVisible());
    EXPECT_FALSE(s.panel("B")->isVisible());
    EXPECT_TRUE(s.panel("C")->isVisible());
}

TEST(OperatePanels, Toggle)
{
    Skin s;
    EXPECT_EQ(s.show("A^B"), QStringList{"A"});
    EXPECT_EQ(s.show("A ^ B"), QStringList{"B"});
    EXPECT_FALSE(s.panel("A")->isVisible());
    EXPECT_EQ(s.show("A^B"), QStringList{"A"});
    EXPECT_TRUE(s.panel("A")->isVisible());
    EXPECT_FALSE(s.panel("B")->isVisible());

    // The toggle tests every panel of the first list.
    s.show("C");
    EXPECT_EQ(s.show("A;C^D"), (QStringList{"A", "C", "D"}));
    // B is hidden, so the first list is meant; A and B share a group and both stay.
    EXPECT_EQ(s.show("A;B^D"), (QStringList{"A", "C", "D", "B"}));
}

TEST(OperatePanels, ListsUnknownNamesAndExtraParts)
{
    Skin s;
    // Two panels of one group named together do not hide each other.
    EXPECT_EQ(s.show("A;B"), (QStringList{"A", "B"}));
    EXPECT_TRUE(s.panel("A")->isVisible());
    EXPECT_TRUE(s.panel("B")->isVisible());

    const QStringList before = s.visible;
    EXPECT_EQ(s.show("Nowhere"), before);
    EXPECT_TRUE(s.widgets.contains("Nowhere"));  // the lookup leaves an empty entry
    EXPECT_TRUE(s.widgets.value("Nowhere").isEmpty());

    // Three or more parts act as the first part alone.
    EXPECT_EQ(s.show("C^D^A"), (QStringList{"A", "B", "C"}));
}

TEST(OperatePanels, BookkeepingOnlyMatchesTheRealCall)
{
    const QStringList requests = {"B", "C", "A^B", "D", "A;C", "B^D", "Nowhere", "A"};
    Skin real;
    Skin books;
    for (const QString& op : requests) {
        const QStringList applied = real.show(op, true);
        const QStringList counted = books.show(op, false);
        EXPECT_EQ(applied, counted) << op.toStdString();
    }
    for (const QString& id : QStringList{"A", "B", "C", "D"})
        EXPECT_FALSE(books.panel(id)->isVisible()) << id.toStdString();
}

TEST(OperatePanels, TravelsInsideAVariant)
{
    dj::Panel_info info;
    info.operation = QStringLiteral("A^B");
    info.visible = {"A"};
    info.groups[3] = {"A", "B"};
    const dj::Panel_info back = QVariant::fromValue(info).value<dj::Panel_info>();
    EXPECT_EQ(back.operation, info.operation);
    EXPECT_EQ(back.visible, info.visible);
    EXPECT_EQ(back.groups.value(3), info.groups.value(3));
}

} // namespace
