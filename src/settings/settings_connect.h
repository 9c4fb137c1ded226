#pragma once
// The settings page where the user connects the program to a SoundCloud account and
// disconnects it, and the keeper of that connection across runs: the access token in the
// desktop keychain, the account's name, id and avatar address enciphered in the settings
// document. The stored connection changes when the settings window is confirmed, and once
// at construction, which stores what it read again.

#include "app/bus/cfg_connect.h"
#include "app/settings_panel.h"
#include "online/SoundCloudAccountSource.h"

#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;
class SoundCloudProfile;
class SoundCloudWidget;

namespace dj {

class Ui_settings_connect {
public:
    void setupUi(QWidget* form);
    QPushButton* _connectPushButton = nullptr;
    QLabel* _userNameLabel = nullptr;
};

class settings_connect : public settings_panel, public SoundCloudAccountSource {
    Q_OBJECT
public:
    explicit settings_connect(QWidget* parent = nullptr);
    ~settings_connect() override;

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    void Connect();
    void Disconnect();
    void Update();
    bool isConnected() const override;
    SoundCloudProfile* getSoundCloudProfile() const override;
    SoundCloudWidget* getSoundCloudWidget() const override { return m_signIn; }
    const cfg_connect& connection() const { return m_connection; }
    const Ui_settings_connect& form() const { return ui; }
    // The stored connection has been read (the keychain answers asynchronously).
    bool loaded() const override { return m_loaded; }
    // The last store or removal has reached the keychain.
    bool storing() const { return m_pendingJobs > 0; }

public slots:
    void buttonConnectPressed();
    void receiveProfileUpdated();

signals:
    void setUpdateVisible(bool visible);
    // The stored connection has been read.
    void connectionLoaded();

private:
    void migrateLegacyValues();
    void tokenRead(int result, const QString& token);
    void store();
    void forgetToken();
    void ensureSignIn();
    void tellCannotRemember();

    Ui_settings_connect ui;
    QPointer<SoundCloudProfile> m_profile;
    cfg_connect m_connection;
    SoundCloudWidget* m_signIn = nullptr;
    bool m_savePending = false;
    bool m_loaded = false;
    bool m_storeAfterLoad = false;
    int m_pendingJobs = 0;
    int m_readGeneration = 0;
    // What the keychain holds of the account as far as this page knows (an empty text:
    // nothing), unknown while a job runs or after one failed. An Ok that would store what it
    // holds already leaves the keychain alone: asking it may start a session bus, a child
    // process of the whole program, which stalls its sound for a moment.
    std::optional<QString> m_keychainHolds;
};

} // namespace dj
