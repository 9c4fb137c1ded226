/*
 * Gives the online tests a local HTTPS service, their own certificates and blocking forms of
 * asynchronous calls. makePki creates the certificates, sharedPki hands the authority to the
 * network client, and sharedService starts one Python process with them. The test and that process
 * talk through files in a temporary folder: routes go in, the port and a log of requests come out.
 * waitFor turns callbacks into plain return values by running the event loop, so the secret
 * helpers and waitForRequests rest on it. BoxRecorder and LogCapture each hook one process-wide
 * handler for as long as they live.
 */
#include "online_support.h"

#include "online/NetworkClient.h"
#include "online/online_messages.h"
#include "online/SecretStore.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

namespace ot {

namespace {
// Only an exit result of 0 counts as success, which lets makePki chain its steps with && and stop
// at the first that fails.
bool openssl(const QStringList& args)
{
    return kt::runTool(QStringLiteral("openssl"), args, 60000) == 0;
}
} // namespace

// Makes a self-signed authority, then a server key with a signing request, then the server
// certificate signed by that authority. The name prefixes every file, so two authorities can share
// a folder. If a step fails the result is a Pki with three empty paths.
Pki makePki(const QString& dir, const QString& name)
{
    Pki p;
    const QString caKey = dir + QLatin1Char('/') + name + QStringLiteral("-ca.key");
    p.caCert = dir + QLatin1Char('/') + name + QStringLiteral("-ca.pem");
    p.serverKey = dir + QLatin1Char('/') + name + QStringLiteral("-server.key");
    p.serverCert = dir + QLatin1Char('/') + name + QStringLiteral("-server.pem");
    const QString csr = dir + QLatin1Char('/') + name + QStringLiteral("-server.csr");
    const QString ext = dir + QLatin1Char('/') + name + QStringLiteral("-ext.cnf");
    QFile extFile(ext);
    extFile.open(QIODevice::WriteOnly);
    // TLS clients match the host they connect to against subjectAltName, so the address and
    // localhost must both stand here. The file is passed in the signing step because extensions
    // are added to the certificate there.
    extFile.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    extFile.close();
    // The -nodes option leaves the private keys without a passphrase, so neither openssl nor the
    // service stops to ask for one.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the last command reads the authority's key and certificate from the first
    // and the request from the second.
    const bool ok = openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                            + QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), p.caCert,
                                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                          QStringLiteral("/CN=%1 test authority").arg(name), QStringLiteral("-addext"),
                                          QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                          QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && openssl(QStringList{QStringLiteral("req")} + ec
                   + QStringList{QStringLiteral("-keyout"), p.serverKey, QStringLiteral("-out"), csr,
                                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                    p.caCert, QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    p.serverCert, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext});
    if (!ok)
        return Pki();
    return p;
}

QString FormPart::name() const
{
    // For form-data; name="title" this captures title. A missing header gives an empty string to
    // match, and so an empty name.
    static const QRegularExpression re(QStringLiteral("name=\"([^\"]*)\""));
    const auto m = re.match(headers.value(QStringLiteral("content-disposition")));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString FormPart::fileName() const
{
    static const QRegularExpression re(QStringLiteral("filename=\"([^\"]*)\""));
    const auto m = re.match(headers.value(QStringLiteral("content-disposition")));
    return m.hasMatch() ? m.captured(1) : QString();
}

QList<FormPart> parseMultipart(const Request& request)
{
    QList<FormPart> parts;
    // The quotes are optional: boundary=abc and boundary="abc" both give abc. A request without a
    // boundary gives an empty list.
    static const QRegularExpression re(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto m = re.match(request.headers.value(QStringLiteral("content-type")));
    if (!m.hasMatch())
        return parts;
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    const QByteArray& body = request.body;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole body, so no part follows.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        // A part without any header starts with its blank line.
        const qsizetype headerEnd = body.mid(pos, 2) == "\r\n" ? pos : body.indexOf("\r\n\r\n", pos);
        // With headers, the blank line is the four bytes CRLF CRLF found at headerEnd. Without
        // headers only one CRLF stands before the body, hence 2 instead of 4.
        const qsizetype bodyStart = headerEnd == pos ? pos + 2 : headerEnd + 4;
        // The CRLF before the next delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's body.
        const qsizetype next = headerEnd < 0 ? -1 : body.indexOf("\r\n" + delimiter, bodyStart);
        // A part cut off before its closing delimiter is dropped, while the complete parts before
        // it are still returned.
        if (headerEnd < 0 || next < 0)
            break;
        FormPart part;
        // Splitting at the line feed leaves a carriage return at the end of a line; trimming the
        // value removes it.
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                part.headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                                    QString::fromUtf8(line.mid(colon + 1)).trimmed());
        }
        part.body = body.mid(bodyStart, next - bodyStart);
        parts << part;
        // Skips only the CRLF, so pos stands on the delimiter again as the top of the loop
        // expects.
        pos = next + 2;
    }
    return parts;
}

FakeService::FakeService(const Pki& pki) : pki_(pki) {}

FakeService::~FakeService()
{
    if (process_) {
        // Closing the write channel gives the script the end of its input, its chance to finish by
        // itself. It is killed only if it still runs after three seconds.
        process_->closeWriteChannel();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
}

bool FakeService::start()
{
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    // The route and log files are created before the process starts, because it gets their paths
    // on its command line.
    setRoutes(QJsonArray());
    clearLog();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                           : QStringLiteral("python3");
    process_->start(python, {kt::sourceDir() + QStringLiteral("/tests/online/fake_service.py"), QStringLiteral("--cert"),
                             pki_.serverCert, QStringLiteral("--key"), pki_.serverKey, QStringLiteral("--routes"),
                             dir_.filePath(QStringLiteral("routes.json")), QStringLiteral("--log"),
                             dir_.filePath(QStringLiteral("log.jsonl")), QStringLiteral("--port-file"), portFile});
    if (!process_->waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    // The service picks its port and reports it through the file. A file that is absent or still
    // empty reads as no port, or 0, and is tried again every 20 ms until the deadline.
    while (!deadline.hasExpired()) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            port_ = f.readAll().trimmed().toInt();
            if (port_ > 0)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

QString FakeService::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString FakeService::url(const QString& path) const
{
    return QStringLiteral("https://%1%2").arg(host(), path);
}

void FakeService::setRoutes(const QJsonArray& routes)
{
    // QSaveFile writes to a temporary file and renames it on commit, so the running service sees
    // either the old list or the new one, never half of one.
    QSaveFile f(dir_.filePath(QStringLiteral("routes.json")));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(routes).toJson());
    f.commit();
}

void FakeService::clearLog()
{
    QFile f(dir_.filePath(QStringLiteral("log.jsonl")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QList<Request> FakeService::requests() const
{
    // The whole log is read anew on each call, so the list holds the requests since the last
    // clearLog in the order they were logged.
    QList<Request> list;
    QFile f(dir_.filePath(QStringLiteral("log.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue; // a line still being written
        Request r;
        r.method = o.value(QStringLiteral("method")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        r.query = o.value(QStringLiteral("query")).toString();
        const QJsonObject h = o.value(QStringLiteral("headers")).toObject();
        for (auto it = h.begin(); it != h.end(); ++it)
            r.headers.insert(it.key().toLower(), it.value().toString());
        // The body travels as base64 because JSON text cannot carry arbitrary bytes.
        r.body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
        r.length = qint64(o.value(QStringLiteral("length")).toDouble());
        list << r;
    }
    return list;
}

bool FakeService::waitForRequests(int n, int timeoutMs) const
{
    return waitFor([&] { return requests().size() >= n; }, timeoutMs);
}

QJsonObject route(const QString& method, const QString& path, int status, const QByteArray& body)
{
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("body_b64"), QString::fromLatin1(body.toBase64())}};
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition gets one last look after the deadline, so something that came true during
        // the final round still counts.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents called outside a running event loop does not carry out deleteLater, so
        // those deletions are sent explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

QString readSecret(const QString& key, bool* available)
{
    using dj::online::SecretStore;
    QObject context;
    bool done = false;
    QString value;
    // The callback writes to locals by reference, so it must not run once this function has
    // returned.
    SecretStore::read(key, &context, [&](SecretStore::Result r, const QString& v) {
        done = true;
        value = v;
        if (available)
            *available = r != SecretStore::Unavailable;
    });
    // When the wait times out, the result is an empty string and *available keeps the value the
    // caller gave it.
    waitFor([&] { return done; });
    return value;
}

bool writeSecret(const QString& key, const QString& value)
{
    using dj::online::SecretStore;
    QObject context;
    bool done = false, ok = false;
    SecretStore::write(key, value, &context, [&](SecretStore::Result r) {
        done = true;
        ok = r == SecretStore::Ok;
    });
    waitFor([&] { return done; });
    return ok;
}

void removeSecret(const QString& key)
{
    using dj::online::SecretStore;
    QObject context;
    bool done = false;
    SecretStore::remove(key, &context, [&](SecretStore::Result) { done = true; });
    waitFor([&] { return done; });
}

BoxRecorder::BoxRecorder(QString a) : answer(std::move(a))
{
    // The runner is one for the whole process and holds this object's address, so the recorder
    // must not be copied or moved while installed. A recorder made later takes its place.
    dj::online::setBoxRunner([this](QMessageBox& box) {
        Box b{box.windowTitle(), box.text(), box.textFormat(), {}};
        QAbstractButton* pick = nullptr;
        for (QAbstractButton* button : box.buttons()) {
            b.buttons << button->text();
            // Button texts can carry a mnemonic mark, so "&Yes" has to match the answer "Yes".
            if (!answer.isEmpty() && button->text().remove(QLatin1Char('&')) == answer)
                pick = button;
        }
        boxes << b;
        // Without a matching button the default one is taken, then the first. A box with no
        // buttons leaves pick null, and nothing is clicked.
        if (!pick)
            pick = box.defaultButton() ? static_cast<QAbstractButton*>(box.defaultButton()) : box.buttons().value(0);
        if (pick)
            pick->click();
        return int(box.standardButton(pick));
    });
}

BoxRecorder::~BoxRecorder()
{
    // An empty runner is set, not the one that was there before, so recorders should not overlap
    // when the outer one is still needed.
    dj::online::setBoxRunner({});
}

namespace {
// Qt's message handler is a plain function pointer without user data, so the capture has to keep
// its state in globals. This allows one LogCapture at a time.
QStringList* g_logLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_logLines)
        *g_logLines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    // The list exists before the handler is installed, and the destructor goes the other way
    // round, so the handler does not write to a deleted list.
    g_logLines = new QStringList;
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previousHandler);
    delete g_logLines;
    g_logLines = nullptr;
}

QStringList LogCapture::lines() const
{
    return g_logLines ? *g_logLines : QStringList();
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : lines())
        if (line.contains(text))
            return true;
    return false;
}

namespace {
QTemporaryDir& pkiDir()
{
    // A static folder lasts until the program ends, which keeps the certificate files in place for
    // the service and the client that use them by path.
    static QTemporaryDir dir;
    return dir;
}
} // namespace

const Pki& sharedPki()
{
    static const Pki pki = [] {
        Pki p = makePki(pkiDir().path(), QStringLiteral("trusted"));
        dj::online::NetworkClient::setCaFileForTesting(p.caCert);
        return p;
    }();
    return pki;
}

FakeService& sharedService()
{
    // Ended while the application still runs (its process and folder go with it), so
    // nothing of the service outlives the test program.
    static FakeService* service = [] {
        auto* s = new FakeService(sharedPki());
        // The result is not passed on. A failed start shows as a port of 0, which is why tests
        // check port() first.
        s->start();
        // A post routine runs while the application object is being destroyed, when QProcess can
        // still end the script. After that sharedService must not be called, since the pointer is
        // null.
        qAddPostRoutine([] {
            delete service;
            service = nullptr;
        });
        return s;
    }();
    return *service;
}

} // namespace ot
