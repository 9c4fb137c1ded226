#include "online/SoundCloudWidget.h"

#include "online/SoundCloudManager.h"
#include "online/SoundCloudProfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QUrlQuery>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Every request of the sign-in page: plain http and local files are never fetched.
class SecureOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("data") && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

class SignInPage : public QWebEnginePage {
public:
    SignInPage(QWebEngineProfile* profile, SoundCloudWidget* owner) : QWebEnginePage(profile, owner), m_owner(owner)
    {
        connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
            qDebug() << "---ERROR: sslErrorHandler: ";
            qDebug().noquote() << "ssl error: " << error.description();
            // Not accepted: the page does not load.
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        switch (SoundCloudWidget::navigationVerdict(url)) {
        case SoundCloudWidget::Redirect:
            m_owner->ReceivedCallBackLogin(url);
            return false; // the sign-in's answer is never loaded
        case SoundCloudWidget::Refuse: return false;
        case SoundCloudWidget::Load: return true;
        }
        return false;
    }

private:
    SoundCloudWidget* m_owner;
};

} // namespace

SoundCloudWidget::SoundCloudWidget(SoundCloudProfile* profile, QWidget* parent)
    : QWidget(parent), m_profile(profile)
{
    setObjectName(QStringLiteral("connect_SoundCloud"));
    resize(394, 558);
    setWindowTitle(QCoreApplication::translate("connect_SoundCloud", "KELVRA"));
    m_layout = new QGridLayout(this);
    m_manager = new SoundCloudManager(this, profile);
    setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_loading = new QLabel(this);
    m_loading->setGeometry(70, 80, 82, 26);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setText(tr("Loading..."));
    m_loading->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:11px; font-weight:bold;"
                                            "background-image: url(:/closeDialog/res/btn_normal.png);}"));
    m_loading->hide();
    connect(m_manager, &SoundCloudManager::ProfileUpdated, this, &SoundCloudWidget::ProfileUpdated);
}

SoundCloudWidget::~SoundCloudWidget()
{
    // The page before its profile, as the web engine requires.
    delete m_webView;
    delete m_page;
    delete m_webProfile;
}

void SoundCloudWidget::makeView()
{
    if (m_webView)
        return;
    // A profile of its own, kept in memory: no cookie or cache of the sign-in reaches disk.
    m_webProfile = new QWebEngineProfile(this);
    m_webProfile->setUrlRequestInterceptor(new SecureOnly(m_webProfile));
    m_webView = new QWebEngineView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_page = new SignInPage(m_webProfile, this);
    m_webView->setPage(m_page);
    m_webView->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_webView->setMinimumSize(325, 400);
    m_layout->addWidget(m_webView, 0, 0, 1, 1);
    connect(m_webView, &QWebEngineView::loadFinished, this, &SoundCloudWidget::loadFinished);
}

void SoundCloudWidget::SetCurrentProfile(SoundCloudProfile* profile)
{
    m_profile = profile;
    m_manager->SetCurrentProfile(profile);
}

void SoundCloudWidget::AuthenticateToSoundCloud()
{
    if (!m_profile || !m_manager)
        return;
    makeView();
    m_loading->show();
    m_loading->raise();
    m_webView->hide();
    m_webView->load(m_manager->GetAuthentificationUrl());
}

void SoundCloudWidget::SendRequestForAvatar(QUrl url)
{
    m_manager->SendRequestForAvatar(url);
}

void SoundCloudWidget::loadFinished(bool)
{
    m_loading->hide();
    if (m_webView)
        m_webView->show();
}

SoundCloudWidget::Verdict SoundCloudWidget::navigationVerdict(const QUrl& url)
{
    const QUrl redirect = SoundCloudManager::redirectUrl();
    if (url.scheme() == QLatin1String("https") && url.host().compare(redirect.host(), Qt::CaseInsensitive) == 0
        && url.port() == redirect.port() && url.path().compare(QLatin1String("/desktop"), Qt::CaseInsensitive) == 0)
        return Redirect;
    if (url.scheme() == QLatin1String("https") || url.toString() == QLatin1String("about:blank"))
        return Load;
    return Refuse;
}

bool SoundCloudWidget::ReceivedCallBackLogin(QUrl url)
{
    if (navigationVerdict(url) != Redirect)
        return false;
    const QUrlQuery query(url); // the part before the fragment
    for (const auto& pair : query.queryItems()) {
        if (pair.first.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
            SetCurrentProfile(nullptr);
            close();
        } else if (pair.first.contains(QLatin1String("code"), Qt::CaseInsensitive)) {
            m_manager->SendRequestForProfile(url);
            close();
        }
    }
    return true;
}
