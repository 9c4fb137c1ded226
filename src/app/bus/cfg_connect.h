#pragma once
// The connected SoundCloud account as the runtime settings hold it. Header-only. The
// access token lives in memory and in the desktop keychain only.

#include <QMetaType>
#include <QString>

namespace dj {

struct cfg_connect {
    QString token;      // empty when not connected
    QString id;         // the account's identifier, in decimal
    QString userName;
    QString avatarUrl;
    bool connected = false;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_connect)
