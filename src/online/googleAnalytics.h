#pragma once
// The usage analytics client.
// MINIMAL STAND-IN, to be replaced by the online services: it records the hits it is given
// and sends nothing anywhere.

#include <QObject>
#include <QStringList>

namespace dj {

class googleAnalytics : public QObject {
    Q_OBJECT
public:
    static googleAnalytics* getInstance();
    static void release();

    // The hits handed over so far (the start-up tests read it; keep it when replacing).
    const QStringList& hits() const { return m_hits; }

public slots:
    void setScreen(QString screen);
    void setNotification(QString action);
    void setNotificationWithLabel(QString action, QString label);

private:
    googleAnalytics() = default;
    static googleAnalytics* s_instance;
    QStringList m_hits;
};

} // namespace dj
