/*
 * Runs web and ftp transfers on detached threads and brings their results back to the thread that
 * owns the reply. send() checks the address, then gives a worker a Transfer and a Shared block
 * that it holds jointly with the reply. runTransfer() sets up libcurl, drives one transfer in a
 * polling loop, and posts counters and the outcome through Shared::post(), which queues progress()
 * and finish() on the reply. Cancelling goes the other way: abort() or the reply's destructor
 * calls stop(), which raises a flag and wakes the loop. A global count and set of live workers let
 * process exit stop them and wait a short while.
 */
#include "online/NetworkClient.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QRandomGenerator>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace dj::online {

namespace {

using Clock = std::chrono::steady_clock;

// Guards caFile(): workers read the path while setting up a transfer, and another thread may be
// changing it.
std::mutex& caMutex()
{
    static std::mutex m;
    return m;
}
QString& caFile()
{
    static QString path;
    return path;
}

// Atomic so that runningWorkers() can read it without the lock; changes are still made under
// g_workerMutex, or the wait at exit could miss the last notification.
std::atomic<int> g_workers{0};
std::mutex g_workerMutex;
std::condition_variable g_workerDone;
// Allocated once and not freed, so a worker that outlasts the wait at exit can still erase its
// entry.
std::set<std::shared_ptr<NetReply::Shared>>* g_live = nullptr; // guarded by g_workerMutex

void waitForWorkersAtExit();

// Test and CI runs set KELVRA_NETWORK_LOOPBACK_ONLY=1: nothing but this machine is reached
// (the start-up update check included).
bool loopbackOnly()
{
    // Read once per process, so changing the variable after the first request has no effect. An
    // unset or non-numeric value counts as 0, which is off.
    static const bool on = qEnvironmentVariableIntValue("KELVRA_NETWORK_LOOPBACK_ONLY") != 0;
    return on;
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Must run before a worker starts: send() relies on libcurl being initialised and on g_live being
// non-null afterwards. Concurrent first callers block until the one initialisation is done.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_live = new std::set<std::shared_ptr<NetReply::Shared>>();
        // Registered after the TLS library's own clean-up, so it runs first: no worker is
        // left inside a TLS call when that library tears itself down.
        std::atexit(waitForWorkersAtExit);
    });
}

} // namespace

struct NetReply::Shared {
    // Guards target and multi. cancel is atomic instead, because the worker polls it from its loop
    // and from the progress callback without taking the lock.
    std::mutex m;
    NetReply* target = nullptr; // cleared by the reply's destructor
    CURLM* multi = nullptr;     // set while the worker's transfer runs
    std::atomic<bool> cancel{false};

    // Runs f(reply) on the reply's thread, unless the reply is gone by then (a deleted
    // object's queued calls are dropped with it).
    template <typename F>
    void post(F f)
    {
        // The lock is held while the call is queued. The reply's destructor clears target under
        // the same lock, so the reply cannot disappear between the check and invokeMethod.
        std::lock_guard<std::mutex> lock(m);
        if (NetReply* reply = target)
            QMetaObject::invokeMethod(reply, [f = std::move(f), reply]() mutable { f(reply); },
                                      Qt::QueuedConnection);
    }
    void stop()
    {
        // The flag is set before the wake-up, so the woken loop sees it. With multi still null
        // there is nothing to wake, and a worker that starts later finds the flag on its first
        // pass.
        cancel = true;
        std::lock_guard<std::mutex> lock(m);
        // The worker clears multi under this lock before it destroys the handle, so a non-null
        // pointer here is still alive.
        if (multi)
            curl_multi_wakeup(multi);
    }
};

namespace {

void waitForWorkersAtExit()
{
    // The lock order is g_workerMutex first, then Shared::m inside stop(); taking them the other
    // way round elsewhere could deadlock. wait_for releases g_workerMutex while it sleeps, which
    // lets ending workers remove themselves. After three seconds exit goes on regardless.
    std::unique_lock<std::mutex> lock(g_workerMutex);
    if (g_live)
        for (const auto& s : *g_live)
            s->stop();
    g_workerDone.wait_for(lock, std::chrono::seconds(3), [] { return g_workers.load() == 0; });
}

// A multipart/form-data body framed here and streamed to libcurl: each part is its
// boundary line, its header lines, a blank line, its body and a line end; a part with no
// name, no data and no file has no header line at all (libcurl's own framing would give it
// a "form-data" disposition). File bodies are read from disk as the transfer goes, at the
// size they had when the request was framed.
class FormBody {
public:
    // False when a file part's file cannot be opened; failedPath names it.
    bool frame(const QList<NetRequest::Part>& parts)
    {
        // Builds three pieces per part (head, body, line end) and one closing piece. The boundary
        // is 24 dashes and 16 zero-padded hex digits, 40 characters. One text part named a with
        // the data xy gives 88 + 2 + 2 bytes and a 46-byte closing line, so total() is 138.
        const quint64 random = QRandomGenerator::global()->generate64();
        m_boundary = "------------------------" + QByteArray::number(random, 16).rightJustified(16, '0');
        for (const NetRequest::Part& p : parts) {
            QByteArray head = "--" + m_boundary + "\r\n";
            const bool bare = p.name.isEmpty() && p.filePath.isEmpty() && p.data.isEmpty();
            if (!bare) {
                if (!p.filePath.isEmpty() && !p.contentType.isEmpty())
                    head += "Content-Type: " + escaped(p.contentType) + "\r\n";
                head += "Content-Disposition: form-data; name=\"" + escaped(p.name) + '"';
                if (!p.filePath.isEmpty())
                    head += "; filename=\"" + escaped(p.fileName.toUtf8()) + '"';
                head += "\r\n";
            }
            head += "\r\n";
            m_pieces.push_back(Piece{head, {}});
            if (!p.filePath.isEmpty()) {
                // The file stays open until the FormBody goes, so the bytes sent come from the
                // file that was measured here. Piece holds it through a shared pointer because
                // pieces are copied into the vector.
                auto file = std::make_shared<QFile>(p.filePath);
                if (!file->open(QIODevice::ReadOnly)) {
                    failedPath = p.filePath;
                    return false;
                }
                m_pieces.push_back(Piece{{}, file, file->size()});
            } else {
                m_pieces.push_back(Piece{p.data, {}});
            }
            m_pieces.push_back(Piece{"\r\n", {}});
        }
        m_pieces.push_back(Piece{"--" + m_boundary + "--\r\n", {}});
        // File pieces already carry their size; in-memory pieces get theirs here. The sum is
        // announced to libcurl as the body length, so read() has to deliver exactly that many
        // bytes.
        for (Piece& piece : m_pieces) {
            if (!piece.file)
                piece.size = piece.bytes.size();
            m_total += piece.size;
        }
        return true;
    }
    QByteArray contentType() const { return "Content-Type: multipart/form-data; boundary=" + m_boundary; }
    qint64 total() const { return m_total; }
    // libcurl's read callback: the next bytes of the body; a file that ends early fails the
    // transfer.
    static size_t read(char* buffer, size_t size, size_t count, void* userp)
    {
        // Fills the buffer across piece boundaries and remembers where it stopped. For the
        // 138-byte body and a 100-byte buffer, the first call gives 88 + 2 + 2 + 8 bytes and
        // leaves m_offset at 8 in the closing piece; the second gives the other 38. The next
        // returns 0, which means the end of the body.
        auto* body = static_cast<FormBody*>(userp);
        const qint64 room = qint64(size * count);
        qint64 given = 0;
        while (given < room && size_t(body->m_at) < body->m_pieces.size()) {
            Piece& piece = body->m_pieces[body->m_at];
            // Limited by the framed size, so bytes appended to a file since then are not sent;
            // they would exceed the announced length.
            const qint64 want = std::min(room - given, piece.size - body->m_offset);
            if (want > 0) {
                if (piece.file) {
                    const qint64 got = piece.file->read(buffer + given, want);
                    if (got <= 0) {
                        // libcurl reports this abort with the same code as a cancelled transfer.
                        // The flag lets runTransfer() turn it into FileError.
                        body->readFailed = true;
                        return CURL_READFUNC_ABORT;
                    }
                    given += got;
                    body->m_offset += got;
                } else {
                    std::memcpy(buffer + given, piece.bytes.constData() + body->m_offset, size_t(want));
                    given += want;
                    body->m_offset += want;
                }
            }
            // Also steps over pieces of size 0, such as an empty text part; without that the loop
            // would not advance.
            if (body->m_offset >= piece.size) {
                ++body->m_at;
                body->m_offset = 0;
            }
        }
        return size_t(given);
    }

    // libcurl's seek callback: the body can be sent again from its start.
    static int seek(void* userp, curl_off_t offset, int origin)
    {
        // Supports a rewind to the very start and nothing else. The files must be rewound along
        // with m_at and m_offset, because read() takes file bytes from the QFile's own position.
        auto* body = static_cast<FormBody*>(userp);
        if (offset != 0 || origin != SEEK_SET)
            return CURL_SEEKFUNC_CANTSEEK;
        for (Piece& piece : body->m_pieces)
            if (piece.file && !piece.file->seek(0))
                return CURL_SEEKFUNC_FAIL;
        body->m_at = 0;
        body->m_offset = 0;
        return CURL_SEEKFUNC_OK;
    }

    QString failedPath;
    bool readFailed = false;

private:
    // Quotes and line ends would end the header's value or line: they go percent-encoded, as
    // browsers send them.
    static QByteArray escaped(QByteArray text)
    {
        // For example, a"b becomes a%22b. A percent sign already in the text stays as it is.
        text.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return text;
    }
    struct Piece {
        QByteArray bytes;
        std::shared_ptr<QFile> file;
        qint64 size = 0;
    };
    QByteArray m_boundary;
    std::vector<Piece> m_pieces;
    // m_at is the index of the piece being sent and m_offset the bytes of it already given out;
    // m_at equal to the number of pieces means the body is finished.
    qsizetype m_at = 0;
    qint64 m_offset = 0;
    qint64 m_total = 0;
};

// Everything one worker needs. libcurl runs the callbacks inside curl_multi_perform on the
// worker's own thread, so these fields need no lock; what other threads touch lives in shared.
struct Transfer {
    NetRequest request;
    std::shared_ptr<NetReply::Shared> shared;
    QByteArray body;
    QFile* out = nullptr;
    bool tooLarge = false;
    bool writeFailed = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t dlNow = 0, dlTotal = 0, ulNow = 0, ulTotal = 0;
    // The counters as last posted. Starting at -1 makes the first comparison differ even when
    // nothing has moved yet.
    curl_off_t seenDl = -1, seenUl = -1;
    // Normally filled by libcurl. When a local file cannot be opened before the transfer,
    // runTransfer() puts its path here, and describe() shows it in the same place.
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

size_t writeBody(char* data, size_t size, size_t count, void* userp)
{
    auto* t = static_cast<Transfer*>(userp);
    // Returning less than n makes libcurl end the transfer with a write error; the flags tell a
    // reply over the limit from a failed disk write. The limit is tested before storing and may be
    // reached exactly: with 33554432 allowed and 33550000 held, a chunk of 4432 bytes passes and
    // one of 4433 does not.
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (t->out) {
        if (t->out->size() + qint64(n) > t->request.maxBodyBytes) {
            t->tooLarge = true;
            return 0;
        }
        if (t->out->write(data, qint64(n)) != qint64(n)) {
            t->writeFailed = true;
            return 0;
        }
        return n;
    }
    if (t->body.size() + qint64(n) > t->request.maxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, qsizetype(n));
    return n;
}

int onProgress(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(userp);
    // libcurl calls this while the transfer is idle too, so only changed counters count as
    // activity; otherwise the stall time-out would not fire.
    if (dlnow != t->dlNow || ulnow != t->ulNow)
        t->lastActivity = Clock::now();
    t->dlNow = dlnow;
    t->dlTotal = dltotal;
    t->ulNow = ulnow;
    t->ulTotal = ultotal;
    // A non-zero return aborts the transfer, which mapCurlError() reports as Cancelled.
    return t->shared->cancel ? 1 : 0;
}

NetReply::Error mapCurlError(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return NetReply::NoError;
    case CURLE_UNSUPPORTED_PROTOCOL: return NetReply::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return NetReply::ConnectFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return NetReply::TlsFailed;
    // The connect limit is the one libcurl time limit runTransfer() sets; stalls are timed by its
    // own loop and do not pass through here.
    case CURLE_OPERATION_TIMEDOUT: return NetReply::ConnectTimeout;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
        return NetReply::HttpError;
    case CURLE_ABORTED_BY_CALLBACK: return NetReply::Cancelled;
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
        return NetReply::FileError;
    default: return NetReply::OtherError;
    }
}

// Composes the sentence for the user. curlText is libcurl's error text, or for a file that would
// not open, its path. status is passed as 0 for ftp, which selects the wording without a status
// number.
QString describe(NetReply::Error error, const NetRequest& r, const char* curlText, int status)
{
    const QString host = r.url.host();
    switch (error) {
    case NetReply::NoError: return QString();
    case NetReply::Refused:
        return QStringLiteral("The address %1 does not use a secure connection; it is not used.")
            .arg(r.url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    case NetReply::ConnectFailed:
        // The two-argument form of arg() fills both places in one pass, so a percent sequence
        // inside the host is not mistaken for the second place.
        return QStringLiteral("Could not connect to %1 (%2).").arg(host, QString::fromUtf8(curlText));
    case NetReply::TlsFailed:
        return QStringLiteral("The secure connection to %1 failed: %2").arg(host, QString::fromUtf8(curlText));
    case NetReply::ConnectTimeout:
        return QStringLiteral("Connection to %1 timed out.").arg(host);
    case NetReply::Stalled:
        // A limit of 60000 ms reads as 60 seconds, one of 1500 ms as 1.5.
        return QStringLiteral("%1 did not answer for %2 seconds.").arg(host).arg(r.stallTimeoutMs / 1000.0);
    case NetReply::HttpError:
        if (status > 0)
            return QStringLiteral("%1 answered with the error status %2.").arg(host).arg(status);
        return QStringLiteral("%1 refused the request: %2").arg(host, QString::fromUtf8(curlText));
    case NetReply::Cancelled: return QStringLiteral("The transfer was cancelled.");
    case NetReply::FileError:
        return QStringLiteral("A local file could not be read or written (%1).").arg(QString::fromUtf8(curlText));
    case NetReply::TooLarge: return QStringLiteral("The answer of %1 is too large.").arg(host);
    case NetReply::OtherError:
        return QStringLiteral("The transfer with %1 failed: %2").arg(host, QString::fromUtf8(curlText));
    }
    return QString();
}

// The worker's whole job. A failure before the network is reached skips the loop but still passes
// through the clean-up and the final post, so the reply gets its end either way. Data handed to
// libcurl by pointer (r.body, form, the error buffer) must outlive the loop, which is why form and
// file are declared at function level.
void runTransfer(Transfer* t)
{
    NetRequest& r = t->request;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    NetReply::Error error = NetReply::NoError;
    int status = 0;
    // Ftp replies carry codes of their own, so the test for a status of 400 or more applies to web
    // addresses alone.
    const bool web = r.url.scheme() == QLatin1String("https") || r.url.scheme() == QLatin1String("http");

    // A login written into the address is dropped; credentials come from ftpUser and ftpPassword.
    const QByteArray url = r.url.toEncoded(QUrl::RemoveUserInfo);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // Repeats the check of send() inside libcurl, which answers another scheme with an
    // unsupported-protocol error, mapped to Refused. With allowFtp alone the list is https and
    // ftp.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                     r.allowFtp ? (r.allowHttp ? "https,http,ftp" : "https,ftp") : (r.allowHttp ? "https,http" : "https"));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are not followed. A 302 therefore ends as NoError with status 302 and the caller
    // has to look at httpStatus().
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(caMutex());
        if (!caFile().isEmpty()) {
            const QByteArray ca = QFile::encodeName(caFile());
            curl_easy_setopt(easy, CURLOPT_CAINFO, ca.constData()); // copied by libcurl
        }
    }
    // Keeps libcurl from using signals for time-outs, which does not work in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Without a limit of its own the connection waits as long as the system lets it (a day
    // stands for "no limit": libcurl reads 0 as its own 300 s).
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs > 0 ? long(r.connectTimeoutMs) : 86400000L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t);
    const QByteArray ftpUser = r.ftpUser.toUtf8(), ftpPassword = r.ftpPassword.toUtf8();
    // libcurl would use a user name for web authentication as well, so the login is set just for
    // requests that allow ftp.
    if (r.allowFtp && !r.ftpUser.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, ftpUser.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, ftpPassword.constData());
    }

    QList<QByteArray> headerLines;
    for (const auto& h : r.headers)
        headerLines << h.first + ": " + h.second;
    headerLines << QByteArrayLiteral("Expect:"); // no 100-continue round trip
    for (const QByteArray& line : headerLines)
        headers = curl_slist_append(headers, line.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    FormBody form;
    if (!r.parts.isEmpty()) {
        if (form.frame(r.parts)) {
            // The content type can be added only now, since the boundary exists once the form is
            // framed; it is appended to the caller's headers.
            headers = curl_slist_append(headers, form.contentType().constData());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            // Parts are sent as a POST even when the method was left at Get. For Put, the custom
            // request below replaces the method word and leaves the way the body is sent
            // unchanged.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &FormBody::read);
            curl_easy_setopt(easy, CURLOPT_READDATA, &form);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &FormBody::seek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, &form);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.total()));
        } else {
            error = NetReply::FileError;
            qstrncpy(t->errorBuffer, QFile::encodeName(form.failedPath).constData(), CURL_ERROR_SIZE);
        }
        if (r.method == NetRequest::Put)
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (r.method != NetRequest::Get) {
        // libcurl keeps this pointer without copying the data, so r.body must stay unchanged until
        // the transfer ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        if (r.method == NetRequest::Put)
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
    }

    QFile file;
    // Opening truncates the file, so it waits until the form was framed: a missing upload file
    // leaves an existing output file untouched.
    if (error == NetReply::NoError && !r.outputPath.isEmpty()) {
        file.setFileName(r.outputPath);
        // Unbuffered: what arrived is on disk as it arrives (libcurl hands over 16 KB chunks).
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            t->out = &file;
        } else {
            error = NetReply::FileError;
            qstrncpy(t->errorBuffer, QFile::encodeName(r.outputPath).constData(), CURL_ERROR_SIZE);
        }
    }

    if (error == NetReply::NoError) {
        {
            // From here on stop() can wake the loop; a cancel that came earlier is found through
            // the flag.
            std::lock_guard<std::mutex> lock(t->shared->m);
            t->shared->multi = multi;
        }
        curl_multi_add_handle(multi, easy);
        auto lastPost = Clock::now();
        CURLcode result = CURLE_OK;
        for (;;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            // Completion is looked at before the cancel flag and the stall clock, so a transfer
            // that finishes in this pass keeps its own result.
            if (!running) {
                int queued = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                    if (msg->msg == CURLMSG_DONE)
                        result = msg->data.result;
                error = mapCurlError(result);
                break;
            }
            if (t->shared->cancel) {
                error = NetReply::Cancelled;
                break;
            }
            const auto now = Clock::now();
            // The clock starts when the Transfer is built, so time spent connecting counts too.
            if (r.stallTimeoutMs > 0 && now - t->lastActivity > std::chrono::milliseconds(r.stallTimeoutMs)) {
                error = NetReply::Stalled;
                break;
            }
            // Posts when a counter changed and more than 50 ms passed since the last post: of
            // changes seen at 10, 40 and 60 ms, the one at 60 is sent. Values held back are
            // covered by the final report after the loop.
            if ((t->dlNow != t->seenDl || t->ulNow != t->seenUl) && now - lastPost > std::chrono::milliseconds(50)) {
                lastPost = now;
                t->seenDl = t->dlNow;
                t->seenUl = t->ulNow;
                const qint64 a = t->dlNow, b = t->dlTotal, c = t->ulNow, d = t->ulTotal;
                t->shared->post([a, b, c, d](NetReply* reply) { NetworkClient::progress(reply, a, b, c, d); });
            }
            // Sleeps until a socket is ready, stop() wakes it, or 50 ms pass. The upper limit
            // keeps the stall check running when no data comes.
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
        {
            // Must come before curl_multi_cleanup, or stop() could wake a handle that is already
            // freed.
            std::lock_guard<std::mutex> lock(t->shared->m);
            t->shared->multi = nullptr;
        }
        // The flags outrank the mapped code: a write callback that refused data gives libcurl's
        // write error, and an aborted read looks like a cancel.
        if (t->tooLarge)
            error = NetReply::TooLarge;
        else if (form.readFailed)
            error = NetReply::FileError;
        else if (t->writeFailed)
            error = NetReply::FileError;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        status = int(code);
        // libcurl is not told to fail on error statuses, so a 404 arrives here as a success and is
        // turned into HttpError.
        if (error == NetReply::NoError && web && status >= 400)
            error = NetReply::HttpError;
        curl_multi_remove_handle(multi, easy);
    }
    // An earlier error is kept over a failed flush. The file is closed but not removed, so after a
    // failure it holds whatever arrived, and after an HTTP error the server's error page.
    if (t->out) {
        if (!t->out->flush())
            error = error == NetReply::NoError ? NetReply::FileError : error;
        t->out->close();
    }

    const QString text = describe(error, r, t->errorBuffer, web ? status : 0);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    const qint64 a = t->dlNow, b = t->dlTotal, c = t->ulNow, d = t->ulTotal;
    QByteArray body = std::move(t->body);
    // An HTTP error keeps its body, so the caller can read what the server said.
    if (error != NetReply::NoError && error != NetReply::HttpError)
        body.clear(); // nothing of a broken transfer is handed on
    const int err = int(error);
    const QString detail = QString::fromUtf8(t->errorBuffer);
    // The last counters go ahead of the end in the same call, because progress() ignores a reply
    // that has finished.
    t->shared->post([a, b, c, d, err, text, status, detail, body = std::move(body)](NetReply* reply) mutable {
        NetworkClient::progress(reply, a, b, c, d);
        NetworkClient::finish(reply, err, text, status, std::move(body), detail);
    });
}

} // namespace

NetReply::NetReply(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->target = this;
}

NetReply::~NetReply()
{
    {
        // Taking the lock waits for a post() in progress; later ones find no target. The
        // destructor does not wait for the worker, which keeps the Shared block alive through its
        // own pointer.
        std::lock_guard<std::mutex> lock(m_shared->m);
        m_shared->target = nullptr;
    }
    m_shared->stop();
}

QString NetReply::text() const
{
    return replyText(m_body);
}

void NetReply::abort()
{
    if (m_finished)
        return;
    // finish() emits finished() directly, and this object is used again afterwards, so a slot must
    // release the reply with deleteLater() and not delete it. Reports already queued by the worker
    // are dropped because m_finished is set.
    m_shared->stop();
    NetworkClient::finish(this, Cancelled, QStringLiteral("The transfer was cancelled."), 0, QByteArray());
    std::lock_guard<std::mutex> lock(m_shared->m);
    m_shared->target = nullptr; // the worker's own end is not reported again
}

void NetworkClient::progress(NetReply* reply, qint64 dlNow, qint64 dlTotal, qint64 ulNow, qint64 ulTotal)
{
    if (reply->m_finished)
        return;
    // Repeated values are not reported, and neither is 0 of an unknown total; 0 of 5000 is, since
    // the last value starts at -1.
    if (ulNow != reply->m_lastUl && (ulTotal > 0 || ulNow > 0)) {
        reply->m_lastUl = ulNow;
        emit reply->uploadProgress(ulNow, ulTotal);
    }
    if (dlNow != reply->m_lastDl && (dlTotal > 0 || dlNow > 0)) {
        reply->m_lastDl = dlNow;
        emit reply->downloadProgress(dlNow, dlTotal);
    }
}

void NetworkClient::finish(NetReply* reply, int error, const QString& errorString, int status, QByteArray body,
                           const QString& detail)
{
    // The first end wins, whether it came from abort() or from the worker. All results are stored
    // before the signal, so slots can read them.
    if (reply->m_finished)
        return;
    reply->m_finished = true;
    reply->m_error = NetReply::Error(error);
    reply->m_errorString = errorString;
    if (reply->m_error == NetReply::TlsFailed)
        reply->m_tlsErrors = QStringList{detail.isEmpty() ? errorString : detail};
    reply->m_status = status;
    reply->m_body = std::move(body);
    emit reply->finished();
}

NetReply* NetworkClient::send(const NetRequest& request, QObject* parent)
{
    initCurlOnce();
    auto* reply = new NetReply(parent);
    reply->m_url = request.url;
    const QString scheme = request.url.scheme().toLower();
    // An address needs a host as well as a permitted scheme, so file addresses and relative ones
    // are refused here.
    const bool allowed = request.url.isValid() && !request.url.host().isEmpty()
        && (scheme == QLatin1String("https") || (request.allowFtp && scheme == QLatin1String("ftp"))
            || (request.allowHttp && scheme == QLatin1String("http")));
    if (allowed && loopbackOnly() && !isLoopback(request.url.host())) {
        const QString text = QStringLiteral("Only local addresses are reached in this run; %1 is not.").arg(request.url.host());
        // Refusals are queued as well, not emitted here: the caller has the returned pointer and
        // can connect to finished() before it arrives. This needs an event loop on the calling
        // thread.
        reply->m_shared->post([text](NetReply* r) { finish(r, NetReply::Refused, text, 0, QByteArray()); });
        return reply;
    }
    if (!allowed) {
        const QString text = describe(NetReply::Refused, request, "", 0);
        reply->m_shared->post([text](NetReply* r) { finish(r, NetReply::Refused, text, 0, QByteArray()); });
        return reply;
    }
    auto* transfer = new Transfer;
    transfer->request = request;
    transfer->shared = reply->m_shared;
    {
        // Registered before the thread starts, so runningWorkers() counts the request as soon as
        // send() returns, and an exit right after it still waits.
        std::lock_guard<std::mutex> lock(g_workerMutex);
        ++g_workers;
        g_live->insert(transfer->shared);
    }
    std::thread([transfer] {
        runTransfer(transfer);
        // The pointer is moved out because it is the key for g_live, while the Transfer is deleted
        // before the worker is counted as ended.
        std::shared_ptr<NetReply::Shared> shared = std::move(transfer->shared);
        delete transfer;
        std::lock_guard<std::mutex> lock(g_workerMutex);
        g_live->erase(shared);
        --g_workers;
        g_workerDone.notify_all();
    }).detach();
    return reply;
}

void NetworkClient::setCaFileForTesting(const QString& path)
{
    // Takes effect for transfers that set up their handle from now on; one already running keeps
    // the certificates it began with.
    std::lock_guard<std::mutex> lock(caMutex());
    caFile() = path;
}

QString NetworkClient::caFileForTesting()
{
    std::lock_guard<std::mutex> lock(caMutex());
    return caFile();
}

int NetworkClient::runningWorkers()
{
    // The count drops after the final report was posted, so a reply can be finished while its
    // worker is still counted.
    return g_workers.load();
}

NetReply* takeFinishedReply(QObject* sender, QPointer<NetReply>& current)
{
    auto* reply = qobject_cast<NetReply*>(sender);
    // A reply that was replaced by a newer one is left alone and not deleted here; it remains with
    // its owner.
    if (!reply || reply != current)
        return nullptr;
    current = nullptr;
    // The caller is inside a signal of this very object, so deletion has to wait for the event
    // loop; the returned pointer can be used until the slot ends.
    reply->deleteLater();
    return reply;
}

QString replyText(const QByteArray& body)
{
    // The bytes ab, zero, cd give the text ab; a body that begins with a zero gives an empty text.
    const qsizetype zero = body.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? body : body.left(zero));
}

} // namespace dj::online
