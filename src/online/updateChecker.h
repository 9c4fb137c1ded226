#pragma once
// The update check.
// MINIMAL STAND-IN, to be replaced by the online services: it never contacts a server and
// never reports a new version.

#include <QObject>
#include <QString>

namespace dj::common {

class updateChecker : public QObject {
    Q_OBJECT
public:
    updateChecker();
    ~updateChecker() override;

    // Starts the check; the outcome arrives later as signals (this stand-in sends none).
    void get_new_version();
    // Starts the download of the offered setup (this stand-in does nothing).
    void download_setup(const QString& version);
    // How often a check was started (the start-up tests read it; keep it when replacing).
    int checksStarted() const { return m_checks; }

signals:
    void new_version_found(QString version);
    void setup_downloaded(QString path);
    void transfer_progress(qint64 done, qint64 total);
    void send_error(QString text);

private:
    int m_checks = 0;
};

} // namespace dj::common
