#pragma once
// The panel in which the user signs in to SoundCloud in an embedded web view. The view
// goes to https addresses only; the redirect to the application's address is caught
// before it is loaded (and, should a page reach it otherwise, at the end of the load) and
// handed to the API client, which takes the token out of it. Certificate errors are logged
// and refused.

#include <QStringList>
#include <QUrl>
#include <QWidget>

class QGridLayout;
class QLabel;
class SoundCloudManager;
class SoundCloudProfile;

class SoundCloudWidget : public QWidget {
    Q_OBJECT
public:
    SoundCloudWidget(SoundCloudProfile* profile, QWidget* parent);
    ~SoundCloudWidget() override;

    void SetCurrentProfile(SoundCloudProfile* profile);
    SoundCloudProfile* getCurrentProfile() const { return m_profile; }
    SoundCloudManager* manager() const { return m_manager; }

    // Starts the sign-in: the view (made on first use) loads the sign-in address.
    void AuthenticateToSoundCloud();
    void SendRequestForAvatar(QUrl url);
    // Examines one address the page reached; true when it was the redirect.
    bool ReceivedCallBackLogin(QUrl url);

    // What the web view may do with an address it is about to load.
    enum Verdict { Load, Refuse, Redirect };
    static Verdict navigationVerdict(const QUrl& url);

signals:
    void ProfileUpdated();

private slots:
    // The web view finished a load, whether it succeeded or failed: the view is shown and the
    // address it ended on is examined as any other.
    void loadFinished(bool ok);
    // Certificate and TLS errors of a request of the page: logged; the view refuses them.
    void sslErrorHandler(const QStringList& errors);

private:
    // The web view, from the sign-in module on first use; false when the module is missing.
    bool makeView();

    QGridLayout* m_layout = nullptr;
    QWidget* m_webView = nullptr; // a QWebEngineView of the sign-in module
    SoundCloudManager* m_manager = nullptr;
    SoundCloudProfile* m_profile = nullptr;
    QLabel* m_loading = nullptr;
};
