// The sign-in's web view, built as a module that the program loads on first use. It shows
// https pages only (and data: and blob: parts of them) in a profile kept in memory, asks its
// host about every address before loading it, and refuses every certificate error, telling
// its host of it.

#include "online/signin_web_module.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

// The toolkit's global share context: the web engine draws through it. Set here, not
// before the application object, so that a program that never signs in never creates it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

using dj::online::SignInHost;
using dj::online::SignInNavigation;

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
    SignInPage(QWebEngineProfile* profile, QObject* parent, SignInHost host)
        : QWebEnginePage(profile, parent), m_host(std::move(host))
    {
        connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
            if (m_host.certificateErrors)
                m_host.certificateErrors({error.description()});
            // Never accepted: the request fails, and a page's own load ends as a failed load.
            error.rejectCertificate();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        return m_host.navigation && m_host.navigation(url) == SignInNavigation::Load;
    }

private:
    SignInHost m_host;
};

class SignInView : public QWebEngineView {
public:
    SignInView(QWidget* parent, SignInHost host) : QWebEngineView(parent)
    {
        // A profile of its own, kept in memory: no cookie or cache of the sign-in reaches disk.
        m_profile = new QWebEngineProfile(this);
        m_profile->setUrlRequestInterceptor(new SecureOnly(m_profile));
        m_page = new SignInPage(m_profile, this, std::move(host));
        setPage(m_page);
    }
    ~SignInView() override
    {
        // The page before its profile, as the web engine requires.
        setPage(nullptr);
        delete m_page;
        delete m_profile;
    }

private:
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
};

void prepareGraphics()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (QOpenGLContext::globalShareContext())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
    // As the application object does when the attribute is set before it: the context is
    // the share context even when it cannot be created (no graphics driver), and the web
    // engine then draws in software.
    auto* shared = new QOpenGLContext(QCoreApplication::instance());
    if (!shared->create())
        qDebug() << "sign-in: no graphics context; the page draws in software";
    qt_gl_set_global_share_context(shared);
}

} // namespace

extern "C" Q_DECL_EXPORT QWidget* kelvra_signin_web_view(QWidget* parent, SignInHost host)
{
    prepareGraphics();
    return new SignInView(parent, std::move(host));
}
