#pragma once
// Panel states exchanged between the skin window and the audio engine, and the
// operation that applies a "show" request to them.
//
// A request text names panels separated by ";"; two such lists separated by "^" form a
// toggle (the second list when every panel of the first is visible, else the first).
// Blanks around identifiers and lists are ignored; identifiers are case-sensitive.

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QWidget;

namespace dj {

struct Panel_info {
    QString operation;                        // the panel text of the request
    QStringList visible;                      // panels shown, in the order they were shown
    QHash<QString, QList<QWidget*>> widgets;  // the widgets of each panel identifier
    QHash<int, QList<QString>> groups;        // the panel identifiers of each group
};

// Applies a show request to visible (in place) and returns a copy of the updated list.
// The widgets are dj::Virtual_panel objects; with apply true they are shown and hidden
// as well, with apply false only the list changes. Lookups of unknown identifiers leave
// an empty entry in widgets.
QStringList operate_panels(QStringList& visible, const QString& operation,
                           QHash<QString, QList<QWidget*>>& widgets,
                           QHash<int, QList<QString>>& groups, bool apply);

} // namespace dj

Q_DECLARE_METATYPE(dj::Panel_info)
