#pragma once
// Usage analytics: screen, event and exception hits of the measurement protocol, posted
// over https one at a time in the order they were asked for; each call of a hit slot sends
// one. The hits carry an identifier of their own, unrelated to any other credential of the
// program.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace dj::online {
class NetReply;
}

namespace dj {

class googleAnalytics : public QObject {
    Q_OBJECT
public:
    static googleAnalytics* getInstance();
    // Ends the singleton (tests; the program keeps it to the end).
    static void release();

    // Tests: called with each hit as it is asked for, as "screen:<name>",
    // "notification:<action>[:<label>]" or "exception:<description>"; an empty function
    // ends the observing. Nothing is kept.
    using HitObserver = std::function<void(const QString& hit)>;
    static void setHitObserver(HitObserver observer);
    int pendingCount() const { return int(m_pendingBodies.size()); }
    bool busy() const;

    QString getUserAgent() const;
    QString clientId() const { return m_clientId; }

    // The three hit bodies.
    QString screenBody(const QString& screen) const;
    QString eventBody(const QString& category, const QString& action, const QString& label, int value) const;
    QString exceptionBody(const QString& description, bool fatal) const;

public slots:
    void setScreen(QString screen);
    void setNotification(QString action);
    void setNotificationWithLabel(QString action, QString label);
    void setException(QString description, bool fatal);
    void trackEvent(QString category, QString action, QString label, int value);

private slots:
    void finishedSlot();

private:
    googleAnalytics();
    ~googleAnalytics() override;
    void sendRequest(const QString& path, const QString& body);
    static void observe(const QString& hit);

    static googleAnalytics* m_instance;
    QString m_currentScreen;
    QString m_userAgent;
    QPointer<dj::online::NetReply> m_reply;
    QString m_clientId;
    QStringList m_pendingPaths;
    QStringList m_pendingBodies;
};

} // namespace dj
