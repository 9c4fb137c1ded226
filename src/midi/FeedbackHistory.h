#pragma once
// The engine's last report of every property the controller feedback serves, in the order in
// which they last changed. An output device replays it whenever it builds its output tables
// (at connection and after every "midi" settings change), so that the controller's LEDs show
// the engine's current state rather than all off.
//
// Threads: GUI thread (the controller manager records, its output devices replay).

#include "app/bus/audio_enum.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>

namespace dj::midi {

class FeedbackHistory {
public:
    static constexpr int kMaxEntries = 2048;

    void record(AUDIOEnum property, int channel, const QVariant& payload);
    // Calls fn for every recorded report, oldest change first.
    void replay(const std::function<void(AUDIOEnum, int, const QVariant&)>& fn) const;
    int size() const { return int(m_order.size()); }
    void clear();

private:
    struct Key {
        qint32 property;
        qint32 channel;
        qint32 detail;   // a cue's number for cue reports, else 0
        bool operator==(const Key& o) const
        {
            return property == o.property && channel == o.channel && detail == o.detail;
        }
    };
    struct Report {
        AUDIOEnum property;
        int channel;
        QVariant payload;
    };
    friend size_t qHash(const Key& k, size_t seed) noexcept
    {
        return qHashMulti(seed, k.property, k.channel, k.detail);
    }

    QList<Key> m_order;
    QHash<Key, Report> m_reports;
};

} // namespace dj::midi
