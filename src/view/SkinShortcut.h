#pragma once
// One keyboard shortcut of the main window: a key sequence with every keyboard mapping
// that uses it, in map order.

#include <QList>
#include <QShortcut>

#include "app/bus/settings_records.h"

namespace dj::view {

class SkinShortcut : public QShortcut {
public:
    SkinShortcut(const QKeySequence& key, QWidget* parent)
        : QShortcut(key, parent, nullptr, nullptr, Qt::WindowShortcut)
    {
        setAutoRepeat(false);
    }

    bool pressed = false;
    QList<dj::KeyboardShorcut> mappings;
};

} // namespace dj::view
