#pragma once
// The online account record the runtime settings hold. Header-only.
// MINIMAL STAND-IN of the online services' record, to be replaced when they are built.

#include <QMetaType>
#include <QString>

namespace dj {

struct cfg_connect {
    QString value1;
    QString value2;
    QString value3;
    QString value4;
    bool connected = false;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_connect)
