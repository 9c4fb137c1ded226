#pragma once
// Controller identities, the per-controller map and the mapping records that the runtime
// settings hold for the controller engine and its editors.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>

namespace dj {

// The identity of a controller.
struct console_id {
    QStringList names;   // device (port) names; the first is the port name
    quint16 vid = 0;     // USB vendor id, 0 for none
    quint16 pid = 0;     // USB product id, 0 for none
    QString sysex;       // identity reply as hex text, "?" matches any character
    bool hid = false;
    QString serial;      // HID serial number (not part of matching or the text form)

    // Matching rule: SysEx decides when both replies are known and equally long; else
    // the USB ids when any is set; else a shared device name. Symmetric.
    bool operator==(const console_id& other) const;
    bool operator!=(const console_id& other) const { return !(*this == other); }
    // "names@joined&vid&pid&sysex&hid" with lower-case hexadecimal ids.
    QString toString() const;
    // Reads the text form; on failure the identity is left unchanged.
    bool loadFromString(const QString& text);
};

// A small map keyed by controller identity: a list searched from the front with the
// identity's matching rule; a miss appends a value-initialised element.
template <typename K, typename V>
class SlowMap {
public:
    struct data_elem {
        K key;
        V value{};
    };
    QList<data_elem> elements;

    V& operator[](const K& key)
    {
        for (auto& element : elements)
            if (element.key == key)
                return element.value;
        elements.append(data_elem{key, V{}});
        return elements.last().value;
    }

    int remove(const K& key)
    {
        int removed = 0;
        for (qsizetype i = elements.size() - 1; i >= 0; --i) {
            if (elements.at(i).key == key) {
                elements.removeAt(i);
                ++removed;
            }
        }
        return removed;
    }
};

// The mapped control of a map entry. Only its name is held here; the controller
// engine's mapping reader fills the rest of its mapping data itself.
struct ConsoleControl {
    QString name;
};

// One entry of a controller mapping.
struct ConsoleAction {
    UIActionEnum action = UI_nothing;
    qint32 channel = CHANNEL_default;
    control_value value;
    std::array<int, 4> conditions{{-1, -1, -1, -1}};
    bool takeover = false;
    ConsoleControl control;
    int last_output_value = -1;
    bool output_enabled = true;
};

// The header of one controller mapping.
struct ConsoleMapping {
    QString path = QStringLiteral("error");
    console_id id;
    QString map_name;
    QString description;
    QString version;
};

// The working set of one mapping being edited (owned by the mapping editors).
class MappingData;

} // namespace dj

Q_DECLARE_METATYPE(dj::console_id)
