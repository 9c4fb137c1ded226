#include "online/signin_web_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace dj::online {

SignInWebViewFactory signInWebViewFactory(QString* why)
{
    static SignInWebViewFactory factory = nullptr;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Beside the program, as installed; the build's own copy for programs of the build
        // tree that live elsewhere (the tests).
        QStringList places{QCoreApplication::applicationDirPath() + QStringLiteral("/kelvra_signin_web")};
#ifdef KELVRA_SIGNIN_WEB_MODULE
        places << QStringLiteral(KELVRA_SIGNIN_WEB_MODULE);
#endif
        for (const QString& place : places) {
            QLibrary module(place);
            factory = reinterpret_cast<SignInWebViewFactory>(module.resolve(kSignInWebViewFactory));
            if (factory)
                break;
            failure = module.errorString();
        }
    }
    if (why && !factory)
        *why = failure;
    return factory;
}

} // namespace dj::online
