#pragma once
// The sign-in's web view lives in a module of its own (kelvra_signin_web), loaded the first
// time a sign-in opens: the program does not carry the web engine (and the graphics
// contexts it needs) until someone asks for it.

#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace dj::online {

// What the page may do with an address it is about to load.
enum class SignInNavigation { Load, Refuse, Handled };

// What the view asks and tells its host: `navigation` before every load; `certificateErrors`
// with the descriptions of the certificate or TLS errors of a request, which the view
// refuses whatever the host does (that request fails).
struct SignInHost {
    std::function<SignInNavigation(const QUrl&)> navigation;
    std::function<void(const QStringList&)> certificateErrors;
};

// The module's one entry: a web view child of `parent` that asks and tells `host`. The view
// is a QWebEngineView (its "url" property loads an address and names the current one, its
// loadFinished(bool) signal tells of the end); it owns its page and profile.
using SignInWebViewFactory = QWidget* (*)(QWidget* parent, SignInHost host);
inline constexpr const char* kSignInWebViewFactory = "kelvra_signin_web_view";

// The module's factory, loaded on first use; null when the module cannot be loaded (the
// reason in `why`).
SignInWebViewFactory signInWebViewFactory(QString* why = nullptr);

} // namespace dj::online
