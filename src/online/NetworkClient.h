#pragma once
// The one network client of the online services, on libcurl.
//
// Every request runs on a worker thread of its own and reports to the thread that sent it
// (the GUI thread) through queued calls, so no transfer ever holds up the window. Only
// https is spoken, with the peer's certificate and host name checked against the
// system's certificate store; plain http and ftp are refused except where a request
// allows them (a picture the service names; the update files, which are checked by their
// signature before use). A request waits
// for its connection as long as the system does, unless it asks for a connect time-out; it
// has a stall time-out (no byte moved in either direction) unless it asks for none, can be
// cancelled, and its progress arrives thinned to a few reports a second.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace dj::online {

struct NetRequest {
    enum Method { Get, Put, Post };

    // One part of a multipart/form-data body: text (data) or a file streamed from disk; a
    // part with no name, no data and no file goes without any header and with an empty body.
    struct Part {
        QByteArray name;
        QByteArray data;          // text parts: the bytes as sent
        QString filePath;         // file parts: the file to stream
        QString fileName;         // file parts: the name the form shows (no folders)
        QByteArray contentType;   // file parts; empty for text parts
    };

    Method method = Get;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;              // the body of a PUT or POST, when no parts are given
    QList<Part> parts;            // a multipart/form-data body, in this order
    QString outputPath;           // the reply body goes into this file instead of memory
    int connectTimeoutMs = 0;     // 0: no limit of its own (the system's connect limit)
    int stallTimeoutMs = 60000;   // the request fails after this long without progress; 0: never
    bool allowFtp = false;        // ftp addresses are refused unless this is set
    bool allowHttp = false;       // plain http addresses are refused unless this is set
    QString ftpUser;              // an ftp login; anonymous when empty
    QString ftpPassword;
    qint64 maxBodyBytes = 32 * 1024 * 1024; // a longer reply (in memory or in a file) is refused
};

class NetReply : public QObject {
    Q_OBJECT
public:
    enum Error {
        NoError = 0,
        Refused,        // the address's scheme is not allowed
        ConnectFailed,  // host unknown or connection refused
        TlsFailed,      // the certificate or the secure connection failed
        ConnectTimeout, // no connection within the connect time-out
        Stalled,        // nothing moved for the stall time-out
        HttpError,      // the server answered with an error status, or the file is missing
        Cancelled,
        FileError,      // the local file could not be read or written
        TooLarge,       // a reply kept in memory grew beyond its limit
        OtherError,
    };
    Q_ENUM(Error)

    ~NetReply() override;

    bool isFinished() const { return m_finished; }
    Error error() const { return m_error; }
    // An English description of the failure, for the dialog that reports it.
    QString errorString() const { return m_errorString; }
    // The certificate and secure-connection errors that failed the request (TlsFailed), as
    // the TLS layer describes them.
    QStringList tlsErrors() const { return m_tlsErrors; }
    int httpStatus() const { return m_status; }
    // The reply body (empty when it went to a file).
    const QByteArray& body() const { return m_body; }
    // The body as text: UTF-8, up to its first zero byte.
    QString text() const;
    QUrl url() const { return m_url; }

    // Stops the request. A request still running finishes at once, with Cancelled,
    // before this returns; later reports of its worker are dropped.
    void abort();

    struct Shared; // what the reply and its worker share

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void downloadProgress(qint64 received, qint64 total);
    void finished();

private:
    friend class NetworkClient;
    explicit NetReply(QObject* parent);

    std::shared_ptr<Shared> m_shared;
    QUrl m_url;
    bool m_finished = false;
    Error m_error = NoError;
    QString m_errorString;
    QStringList m_tlsErrors;
    int m_status = 0;
    QByteArray m_body;
    qint64 m_lastDl = -1, m_lastUl = -1;
};

class NetworkClient {
public:
    // Starts the request; the reply (a child of parent) reports its progress and its end.
    static NetReply* send(const NetRequest& request, QObject* parent);

    // Trusts the certificates of this file in place of the system's store. For tests and
    // benchmarks against a local server only: no page or settings key reaches it.
    static void setCaFileForTesting(const QString& path);
    static QString caFileForTesting();

    // Requests whose worker has not ended yet (tests wait for 0).
    static int runningWorkers();

    // The worker's reports, run on the reply's thread.
    static void progress(NetReply* reply, qint64 dlNow, qint64 dlTotal, qint64 ulNow, qint64 ulTotal);
    static void finish(NetReply* reply, int error, const QString& errorString, int status, QByteArray body,
                       const QString& detail = QString());
};

// The body of a reply as text: UTF-8, up to the first zero byte.
QString replyText(const QByteArray& body);

// In a slot on NetReply::finished: the finished reply when it is the current one, which is
// then cleared and the reply deleted later; null for a reply that is no longer current.
NetReply* takeFinishedReply(QObject* sender, QPointer<NetReply>& current);

} // namespace dj::online
