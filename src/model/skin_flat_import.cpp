// Turns a flat-layout skin (elements naming their panel and group by attributes) into
// the nested form: every element hangs below the panel or group its attributes name.

#include "model/panel.h"
#include "model/skin.h"

#include <QDebug>

namespace dj::model {

namespace {

QRect rectOf(const element_node_panel_info* r)
{
    return (r->node && r->node->model) ? r->node->model->get_geometry() : QRect(0, 0, 0, 0);
}

} // namespace

void skin::report_import_error(const element_node_panel_info& r) const
{
    const QString kind = r.node ? element_tag(r.node->type) : QString();
    qDebug().noquote() << QStringLiteral("Import error at: id= \"%1\" group= \"%2\" panel= \"%3\" type= %4 ")
                              .arg(r.id, r.group, r.pannel, kind);
}

void skin::flat_layout_import()
{
    QList<element_node_panel_info*>& members = panel_membership_list;

    auto findGroup = [this](const QString& name) -> element_node_panel_info* {
        for (element_node_panel_info* g : group_list)
            if (g->id == name)
                return g;
        return nullptr;
    };
    // The first namesake of r (a record whose id is r's panel) whose rectangle holds r's.
    auto containingNamesake = [&members](const element_node_panel_info* r) -> element_node_panel_info* {
        const QRect rect = rectOf(r);
        for (element_node_panel_info* n : members)
            if (n != r && n->node && n->id == r->pannel && rectOf(n).contains(rect, false))
                return n;
        return nullptr;
    };
    auto lastNamesake = [&members](const element_node_panel_info* r) -> element_node_panel_info* {
        element_node_panel_info* last = nullptr;
        for (element_node_panel_info* n : members)
            if (n != r && n->node && n->id == r->pannel)
                last = n;
        return last;
    };
    // Moves r's node to the end of target's children; a move into r's own subtree is
    // refused and reported, so that the tree stays a tree.
    auto moveInto = [this](element_node_panel_info* r, element_node* target) -> bool {
        if (!r->node || r->node->contains(target)) {
            report_import_error(*r);
            return false;
        }
        r->node = &move_node(*r->node, *target, true);
        return true;
    };

    // Steps for an element that names only a panel. Returns false when it must wait for
    // its namesake's group.
    auto placeOnPanel = [&](element_node_panel_info* r, bool second_pass) -> bool {
        if (element_node_panel_info* n = containingNamesake(r)) {
            moveInto(r, n->node);
            return true;
        }
        element_node_panel_info* last = lastNamesake(r);
        if (!last || last->group.isEmpty()) {
            report_import_error(*r);
            return true;
        }
        element_node_panel_info* g = findGroup(last->group);
        if (!g)
            return second_pass;  // deferred; in the second pass it stays without a report
        element_node* created = add_control(ELEMENT_panel, g->node);
        const QRect rect = rectOf(r);
        created->model->set_atribute(QStringLiteral("id"), r->pannel);
        created->model->set_atribute(QStringLiteral("size"), rect.size());
        created->model->set_atribute(QStringLiteral("pos"), rect.topLeft());
        bool visible = true;
        if (auto* p = dynamic_cast<const panel*>(last->node ? last->node->model : nullptr))
            visible = p->visible;
        created->model->set_atribute(QStringLiteral("visible"), visible);
        moveInto(r, created);
        return true;
    };

    QList<element_node_panel_info*> deferred;
    const QList<element_node_panel_info*> records = members;
    for (element_node_panel_info* r : records) {
        if (!r->node || (r->group.isEmpty() && r->pannel.isEmpty()))
            continue;
        if (!r->group.isEmpty()) {
            element_node* container = &root;
            if (!r->pannel.isEmpty()) {
                element_node_panel_info* n = containingNamesake(r);
                if (!n) {
                    report_import_error(*r);
                    continue;
                }
                container = n->node;
            }
            element_node_panel_info* g = findGroup(r->group);
            if (!g) {
                if (r->node->contains(container)) {
                    report_import_error(*r);
                    continue;
                }
                element_node* created = add_control(ELEMENT_group, container);
                created->model->set_atribute(QStringLiteral("id"), r->group);
                g = new element_node_panel_info{r->group, QString(), QString(), created};
                group_list.append(g);
            }
            moveInto(r, g->node);
            continue;
        }
        if (!placeOnPanel(r, false))
            deferred.append(r);
    }
    for (element_node_panel_info* r : deferred)
        placeOnPanel(r, true);
}

} // namespace dj::model
