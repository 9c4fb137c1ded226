#pragma once
// Helpers of the online tests: a certificate authority of the test's own, a scripted
// HTTPS service on 127.0.0.1 (fake_service.py) that logs every request, and waiting on
// conditions while the event loop runs.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace ot {

// Keys and certificates made with the openssl tool: a CA and a server certificate for
// 127.0.0.1 and localhost that it signed.
struct Pki {
    QString caCert;
    QString serverCert;
    QString serverKey;
};
// A fresh authority named name in dir (dir must exist).
Pki makePki(const QString& dir, const QString& name);

struct Request {
    QString method, path, query;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;
    qint64 length = 0;
};

// One part of a multipart/form-data body.
struct FormPart {
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;
    QString name() const;           // the Content-Disposition name
    QString fileName() const;       // its filename, empty when none
};
QList<FormPart> parseMultipart(const Request& request);

class FakeService {
public:
    explicit FakeService(const Pki& pki);
    ~FakeService();
    bool start();
    int port() const { return port_; }
    QString host() const; // "127.0.0.1:<port>"
    QString url(const QString& path) const;

    // Each route: method, path (a trailing "*" matches a prefix), status, body or
    // body_b64 or body_file or size (bytes of filler), headers, stall (never answer),
    // stall_after (bytes, then never more), stall_reading, log_body.
    void setRoutes(const QJsonArray& routes);
    void clearLog();
    QList<Request> requests() const;
    // Waits (running events) until at least n requests arrived.
    bool waitForRequests(int n, int timeoutMs = 20000) const;

private:
    Pki pki_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

QJsonObject route(const QString& method, const QString& path, int status, const QByteArray& body);

// Runs events until condition holds or the time-out passes; returns condition().
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// The keychain, waited on: the value of key (empty when missing or unavailable) and
// whether the keychain answered at all.
QString readSecret(const QString& key, bool* available = nullptr);
bool writeSecret(const QString& key, const QString& value);
void removeSecret(const QString& key);

// Records every box of the online dialogs and answers it with the button of the given
// text (or the default button); the recorder ends with the object.
struct Box {
    QString title, text;
    Qt::TextFormat format;
    QStringList buttons;
};
class BoxRecorder {
public:
    explicit BoxRecorder(QString answer = QString());
    ~BoxRecorder();
    QList<Box> boxes;
    QString answer;
};

// Keeps every debug and warning line written while it lives (and lets them through).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
};

// The shared authority and service of a test program, made on first use, trusted by the
// network client. Tests reset its routes and log.
const Pki& sharedPki();
FakeService& sharedService();

} // namespace ot
