#pragma once
// The desktop keychain (the Secret Service, through QtKeychain) for the secrets of the
// online services: the account's access token and the party credential. Every operation
// is asynchronous and reports on the GUI thread to a context object; nothing is ever
// written elsewhere when the keychain is missing.

#include <QObject>
#include <QString>

#include <functional>

namespace dj::online {

class SecretStore {
public:
    enum Result {
        Ok,          // read: the value is there; write, remove: done
        NotFound,    // read: no such entry; remove: nothing to remove
        Unavailable, // no keychain service answers, or it refused
    };

    // The keychain entry names.
    static constexpr const char* kToken = "SC-token";
    static constexpr const char* kPartyUid = "party-uid";

    using ReadDone = std::function<void(Result result, const QString& value)>;
    using WriteDone = std::function<void(Result result)>;

    static void read(const QString& key, QObject* context, ReadDone done);
    static void write(const QString& key, const QString& value, QObject* context, WriteDone done);
    static void remove(const QString& key, QObject* context, WriteDone done);

    // The keychain's service name of this program's entries.
    static QString serviceName();
};

} // namespace dj::online
