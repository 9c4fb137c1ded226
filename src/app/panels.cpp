#include "app/panels.h"
#include "app/Virtual_panel.h"

#include <QLayout>
#include <QWidget>

namespace dj {

namespace {

QString panelId(QWidget* w)
{
    if (auto* p = qobject_cast<Virtual_panel*>(w))
        return p->get_id();
    return QString();
}

int panelGroup(QWidget* w)
{
    if (auto* p = qobject_cast<Virtual_panel*>(w))
        return p->get_group_id();
    return -1;
}

// The widgets stored under each ";"-separated piece of text, in order. The lookup
// goes through operator[] on purpose: an unknown identifier leaves an empty entry.
QList<QWidget*> widgetsNamed(const QString& text, QHash<QString, QList<QWidget*>>& widgets)
{
    QList<QWidget*> result;
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (const QString& piece : pieces)
        result += widgets[piece.trimmed()];
    return result;
}

} // namespace

QStringList operate_panels(QStringList& visible, const QString& operation,
                           QHash<QString, QList<QWidget*>>& widgets,
                           QHash<int, QList<QString>>& groups, bool apply)
{
    // 1. A toggle "first^second" names the second list when every panel of the first is
    // visible; any other number of parts names the first part.
    const QStringList parts = operation.split(QLatin1Char('^'));
    QString named = parts.first().trimmed();
    if (parts.size() == 2) {
        bool allVisible = true;
        for (const QString& piece : parts.at(0).trimmed().split(QLatin1Char(';'))) {
            if (!visible.contains(piece.trimmed())) {
                allVisible = false;
                break;
            }
        }
        named = allVisible ? parts.at(1).trimmed() : parts.at(0).trimmed();
    }

    // 2. The widgets to show.
    const QList<QWidget*> shown = widgetsNamed(named, widgets);

    // 3. Show them (with the parents' layouts frozen meanwhile) and record them.
    QList<QLayout*> frozen;
    bool grouped = false;
    for (QWidget* w : shown) {
        if (!w)
            continue;
        if (apply) {
            QWidget* parent = w->parentWidget();
            QLayout* layout = parent ? parent->layout() : nullptr;
            if (layout && layout->isEnabled() && !frozen.contains(layout)) {
                layout->setEnabled(false);
                frozen.append(layout);
            }
            w->setVisible(true);
        }
        const QString id = panelId(w);
        if (!visible.contains(id))
            visible.append(id);
        if (panelGroup(w) != -1)
            grouped = true;
    }

    // 4. Hide the other members of the groups the shown panels belong to.
    if (grouped) {
        QList<QString> others;
        for (QWidget* w : shown) {
            if (w)
                others += groups.value(panelGroup(w));
        }
        for (QWidget* w : shown) {
            if (w)
                others.removeAll(panelId(w));
        }
        for (const QString& id : others) {
            const QList<QWidget*> members = widgets.value(id);
            for (QWidget* m : members) {
                if (!m)
                    continue;
                if (apply)
                    m->setVisible(false);
                visible.removeOne(panelId(m));
            }
        }
    }

    // 5. Let the layouts work again, in the order they were frozen.
    for (QLayout* layout : frozen)
        layout->setEnabled(true);

    return visible;
}

} // namespace dj
