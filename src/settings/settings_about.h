#pragma once
// The About page: the logo, the version, the legal notice and the licences link, and the
// place where the user checks for, confirms and follows the download of a newer version.
// The page drives the application's update checker; it does not talk to the server.
// While a download runs the window's Ok is disabled; Ok or Cancel abort the download.

#include "app/settings_panel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace dj::common {
class updateChecker;
}

namespace dj {

class settings_about : public settings_panel {
    Q_OBJECT
public:
    settings_about(dj::common::updateChecker* checker, QWidget* parent = nullptr);
    ~settings_about() override;

    bool apply_settings() override;
    void cancel_settings() override;

    // A modal box; kind 1 asks Yes or No (1 for Yes), kind 0 tells with one Ok (0).
    int show_message(const QString& title, const QString& text, int kind);

    dj::common::updateChecker* checker() const { return m_checker; }
    QString latestVersion() const { return m_latest; }
    QPushButton* checkButton() const { return m_checkButton; }
    QPushButton* updateButton() const { return m_updateButton; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* licencesLabel() const { return m_thirdParty; }

public slots:
    void show_update_button(QString version);
    void hide_update_button();
    void get_update();
    void check_update();
    void update_progress_bar(qint64 done, qint64 total);
    void error_received(QString text);
    void show_about_window();

signals:
    void set_apply_button_enable(bool enable);
    void logAction(QString action);

private:
    void resetControls();

    dj::common::updateChecker* m_checker;
    QString m_dialogStyle;
    QString m_latest;
    QLabel* m_image = nullptr;
    QLabel* m_version = nullptr;
    QWidget* m_logo = nullptr;
    QPushButton* m_checkButton = nullptr;
    QPushButton* m_updateButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_copyright = nullptr;
    QLabel* m_about = nullptr;
    QLabel* m_thirdParty = nullptr;
};

} // namespace dj
