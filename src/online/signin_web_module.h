#pragma once
// The sign-in's web view lives in a module of its own (kelvra_signin_web), loaded the first
// time a sign-in opens: the program does not carry the web engine (and the graphics
// contexts it needs) until someone asks for it.

#include <QUrl>

#include <functional>

class QWidget;

namespace dj::online {

// What the page may do with an address it is about to load.
enum class SignInNavigation { Load, Refuse, Handled };

// The module's one entry: a web view child of `parent` whose page asks `navigation` before
// every load. The view is a QWebEngineView (its "url" property loads an address, its
// loadFinished(bool) signal tells of the end); it owns its page and profile.
using SignInWebViewFactory = QWidget* (*)(QWidget* parent, std::function<SignInNavigation(const QUrl&)> navigation);
inline constexpr const char* kSignInWebViewFactory = "kelvra_signin_web_view";

// The module's factory, loaded on first use; null when the module cannot be loaded (the
// reason in `why`).
SignInWebViewFactory signInWebViewFactory(QString* why = nullptr);

} // namespace dj::online
