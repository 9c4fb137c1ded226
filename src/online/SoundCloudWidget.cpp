/*
 * Shows the sign-in page and watches the addresses it reaches. AuthenticateToSoundCloud makes the
 * view on first use and gives it the sign-in address; navigationVerdict then judges each
 * navigation, and a redirect goes to ReceivedCallBackLogin, which passes it to the manager and
 * closes the panel. The manager's ProfileUpdated is passed on as this widget's own signal. The
 * view is known here only as a QWidget, so its address and load signal are reached by name.
 */
#include "online/SoundCloudWidget.h"

#include "online/SoundCloudManager.h"
#include "online/SoundCloudProfile.h"
#include "online/signin_web_module.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QUrlQuery>

SoundCloudWidget::SoundCloudWidget(SoundCloudProfile* profile, QWidget* parent)
    : QWidget(parent), m_profile(profile)
{
    setObjectName(QStringLiteral("connect_SoundCloud"));
    resize(394, 558);
    setWindowTitle(QCoreApplication::translate("connect_SoundCloud", "KELVRA"));
    m_layout = new QGridLayout(this);
    m_manager = new SoundCloudManager(this, profile);
    setStyleSheet(QStringLiteral("background-color: transparent;"));
    // Stands outside the layout at a fixed place, over the area the view takes.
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
    delete m_webView; // its page and profile go with it
}

bool SoundCloudWidget::makeView()
{
    if (m_webView)
        return true;
    // A missing module leaves m_webView null, so the next sign-in tries again.
    QString why;
    const dj::online::SignInWebViewFactory factory = dj::online::signInWebViewFactory(&why);
    if (!factory) {
        qWarning() << "sign-in: the web view cannot be loaded:" << why;
        return false;
    }
    // The callbacks are handed over to the factory, so they test this guard instead of relying on
    // the widget still being alive.
    QPointer<SoundCloudWidget> self(this);
    dj::online::SignInHost host;
    host.navigation = [self](const QUrl& url) {
        switch (navigationVerdict(url)) {
        case Redirect:
            if (self)
                self->ReceivedCallBackLogin(url);
            return dj::online::SignInNavigation::Handled; // the sign-in's answer is never loaded
        case Load: return dj::online::SignInNavigation::Load;
        case Refuse: break;
        }
        return dj::online::SignInNavigation::Refuse;
    };
    host.certificateErrors = [self](const QStringList& errors) {
        if (self)
            self->sslErrorHandler(errors);
    };
    m_webView = factory(this, std::move(host));
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_webView->setMinimumSize(325, 400);
    m_layout->addWidget(m_webView, 0, 0, 1, 1);
    connect(m_webView, SIGNAL(loadFinished(bool)), this, SLOT(loadFinished(bool)));
    return true;
}

// The widget and the manager each keep the profile and must change together, or the answers would
// fill another account.
void SoundCloudWidget::SetCurrentProfile(SoundCloudProfile* profile)
{
    m_profile = profile;
    m_manager->SetCurrentProfile(profile);
}

void SoundCloudWidget::AuthenticateToSoundCloud()
{
    if (!m_profile || !m_manager)
        return;
    if (!makeView()) {
        m_loading->setText(tr("The sign-in page is not available."));
        m_loading->show();
        return;
    }
    m_loading->show();
    // The view is created after the label and would otherwise cover it.
    m_loading->raise();
    // Stays hidden until loadFinished shows it.
    m_webView->hide();
    m_webView->setProperty("url", m_manager->GetAuthentificationUrl());
}

void SoundCloudWidget::SendRequestForAvatar(QUrl url)
{
    m_manager->SendRequestForAvatar(url);
}

void SoundCloudWidget::loadFinished(bool)
{
    // A load that failed ends the waiting too; the address the page ended on may be the
    // redirect (a page that rewrote its own address reached it without a navigation).
    m_loading->hide();
    if (!m_webView)
        return;
    m_webView->show();
    ReceivedCallBackLogin(m_webView->property("url").toUrl());
}

void SoundCloudWidget::sslErrorHandler(const QStringList& errors)
{
    // The view refuses the certificate whatever is said here: the request fails.
    qDebug() << "---ERROR: sslErrorHandler: ";
    for (const QString& error : errors)
        qDebug().noquote().nospace() << "ssl error: " << error;
}

// The redirect is tested first because its address is plain http and would otherwise be refused.
// Its scheme is not looked at and letter case is ignored: the connect host with "/Desktop" is a
// Redirect, while another http address is refused.
SoundCloudWidget::Verdict SoundCloudWidget::navigationVerdict(const QUrl& url)
{
    const QUrl redirect = SoundCloudManager::redirectUrl();
    if (url.host().compare(redirect.host(), Qt::CaseInsensitive) == 0
        && url.path().compare(QLatin1String("/desktop"), Qt::CaseInsensitive) == 0)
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
        // Tested before "code", so a name such as "error_code" counts as an error. The widget then
        // has no profile, and AuthenticateToSoundCloud does nothing until SetCurrentProfile gives
        // one.
        if (pair.first.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
            m_profile = nullptr;
            close();
        } else if (pair.first.contains(QLatin1String("code"), Qt::CaseInsensitive)) {
            // The whole address is passed, since the token is in the fragment, which this query
            // leaves out.
            m_manager->SendRequestForProfile(url);
            close();
        }
    }
    return true;
}
