/*
 * Fetches a version file, compares it with the program's own version, and on request downloads the
 * setup it names and checks its signature. Each step sends one request, held in m_reply, and goes
 * on in the slot connected to its finished signal: get_new_version leads to versionFetched and
 * readVersionFile, get_setup to setupFetched and then signatureFetched. get_setup needs the name
 * that readVersionFile stored on finding a newer version, and returns false without one. Because
 * the steps share m_reply, starting a check or a setup download drops the request still running.
 */
#include "online/updateChecker.h"

#include "app/version.h"
#include "online/NetworkClient.h"
#include "online/online_messages.h"
#include "online/online_settings.h"
#include "online/update_signing_key.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace dj::common {

namespace {

int g_timeoutMs = 60000;

// The key is created on first use and returned by reference, so setTrustedKeyForTesting replaces
// it for later checks by assigning to the result.
QByteArray& trustedKey()
{
    static QByteArray key = QByteArray(dj::online::kUpdateSigningKey);
    return key;
}

updateChecker::Opener& opener()
{
    static updateChecker::Opener o;
    return o;
}

// The settings shared by the version, setup and signature requests; callers add the output path
// and the size limit, and get_new_version switches the stall time-out off again.
dj::online::NetRequest updateRequest(const QUrl& url)
{
    dj::online::NetRequest r;
    r.url = url;
    r.allowFtp = true;
    r.ftpUser = dj::online::updateLoginUser();
    r.ftpPassword = dj::online::updateLoginPassword();
    r.stallTimeoutMs = g_timeoutMs; // 60 s without progress, the connection's wait included
    return r;
}

// The setup's address: the setup folder and the name's path segments, each encoded, so
// that the whole name, folders included, is fetched from the update folder.
QUrl setupUrlFor(const QString& name)
{
    QString base = dj::online::updateSetupBaseUrl();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList segments;
    // Encoding the segments one by one keeps the slashes: "a b/c.exe" becomes "a%20b/c.exe", while
    // encoding the whole name would turn "/" into "%2F".
    for (const QString& segment : name.split(QLatin1Char('/')))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    // Strict parsing leaves a malformed address invalid instead of repairing it, which get_setup
    // tests before it creates a file.
    return QUrl(base + segments.join(QLatin1Char('/')), QUrl::StrictMode);
}

// A new file in the Downloads folder named after the setup; an existing file is kept and
// the new one gets a number.
QString createDownloadFile(const QString& fileName, QFile* file)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(folder);
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName(), suffix = info.suffix();
    // For "tool-1.2.exe" the base is "tool-1.2" and the suffix "exe", so the names tried are
    // "tool-1.2.exe", "tool-1.2 (2).exe" and so on up to "tool-1.2 (999).exe".
    for (int n = 1; n < 1000; ++n) {
        QString name = n == 1 ? fileName
                              : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix.isEmpty() ? QString()
                                                                                                 : QLatin1Char('.') + suffix);
        const QString path = folder + QLatin1Char('/') + name;
        file->setFileName(path);
        // NewOnly tests and creates in one step, so a file that appears meanwhile is not
        // overwritten. The empty file left behind holds the name until the download writes to it.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file->close();
            return path;
        }
        if (!QFileInfo::exists(path))
            return QString(); // not writable for another reason
    }
    return QString();
}

} // namespace

updateChecker::updateChecker() : m_version(QString::fromLatin1(dj::kApplicationVersion))
{
    m_failTimer = new QTimer(this);
    m_failTimer->setSingleShot(true);
    connect(m_failTimer, &QTimer::timeout, this, &updateChecker::failedDownloadTimedOut);
}

updateChecker::~updateChecker()
{
    delete m_reply.data();
}

void updateChecker::setTrustedKeyForTesting(const QByteArray& pem) { trustedKey() = pem; }
void updateChecker::setTimeoutForTesting(int ms) { g_timeoutMs = ms; }
void updateChecker::setOpener(Opener o) { opener() = std::move(o); }

void updateChecker::get_new_version()
{
    ++m_checks;
    m_status = NotRun;
    m_progressCount = 0;
    // The old request goes first, as it may still be writing to the version file replaced below.
    delete m_reply.data();
    // A private file of our own: no other user can plant or redirect it.
    m_versionFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kelvra-version-XXXXXX.txt"));
    m_status = FetchingVersion;
    if (!m_versionFile->open()) {
        m_versionFile.reset();
        m_status = Failed;
        return;
    }
    m_versionFilePath = m_versionFile->fileName();
    // Closing does not remove a QTemporaryFile; it stays until the object is destroyed, so the
    // request can write to it by path while m_versionFile is kept.
    m_versionFile->close();
    auto request = updateRequest(QUrl(dj::online::updateVersionUrl(), QUrl::StrictMode));
    request.outputPath = m_versionFilePath;
    request.maxBodyBytes = 64 * 1024; // a version file is a line of words
    // The start-up check waits for its answer however long it takes: its time-out only
    // ends the waiting, silently, and a late answer is still read.
    request.stallTimeoutMs = 0;
    m_reply = dj::online::NetworkClient::send(request, this);
    connect(m_reply.data(), &dj::online::NetReply::downloadProgress, this, &updateChecker::data_transfer_progress);
    connect(m_reply.data(), &dj::online::NetReply::finished, this, &updateChecker::versionFetched);
}

void updateChecker::versionFetched()
{
    dj::online::NetReply* reply = dj::online::takeFinishedReply(sender(), m_reply);
    if (!reply)
        return;
    // No signal is emitted here, so a check that cannot reach the server ends silently.
    if (reply->error() != dj::online::NetReply::NoError) {
        qDebug() << "***Error";
        qDebug() << "***Could not connect to download update text!";
        m_versionFile.reset();
        return;
    }
    readVersionFile();
}

// Splits the text at whitespace: the first word is skipped, the second is the version, and the
// rest, joined by single spaces, is the setup name. "app 1.2 my  setup.exe" gives "1.2" and "my
// setup.exe". The outputs are written only on success.
bool updateChecker::parseVersionFile(const QByteArray& text, QString* remoteVersion, QString* setupName)
{
    const QString all = QString::fromLatin1(text);
    QStringList words;
    int i = 0;
    const int n = int(all.size());
    int secondEnd = -1;
    while (i < n) {
        while (i < n && all.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        const int start = i;
        while (i < n && !all.at(i).isSpace())
            ++i;
        // A word of 100 or more characters rejects the whole file.
        if (i - start > 99)
            return false;
        words << all.mid(start, i - start);
        if (words.size() == 2)
            secondEnd = i;
    }
    // At least one character must follow the version: "app 1.2" is refused, while "app 1.2" with a
    // line end is accepted and gives an empty setup name.
    if (words.size() < 2 || secondEnd >= n)
        return false;
    *remoteVersion = words.at(1);
    *setupName = words.mid(2).join(QLatin1Char(' ')).trimmed();
    return true;
}

// Compares number by number, not as text, so 1.10 is above 1.9. A local "1.2build7" is read as
// 1.2.7, and a remote 1.2.8 is then Newer.
updateChecker::Comparison updateChecker::compareVersions(const QString& local, const QString& remote)
{
    QString localText = local;
    localText.replace(QLatin1String("build"), QLatin1String("."));
    QStringList a = localText.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList b = remote.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The shorter version is filled up with zeros, so 1.2 and 1.2.0 are equal.
    while (a.size() < b.size())
        a << QStringLiteral("0");
    while (b.size() < a.size())
        b << QStringLiteral("0");
    for (int i = 0; i < a.size(); ++i) {
        bool okA = false, okB = false;
        const qlonglong x = a.at(i).trimmed().toLongLong(&okA, 10);
        const qlonglong y = b.at(i).trimmed().toLongLong(&okB, 10);
        // Only the parts reached are tested: "1.x" against "1.0" is Malformed, but "2.x" against
        // "1.0" is already decided by its first part.
        if (!okA || !okB)
            return Malformed;
        if (x > y)
            return UpToDate;
        if (x < y)
            return Newer;
    }
    return UpToDate;
}

void updateChecker::readVersionFile()
{
    QFile file(m_versionFilePath);
    if (!file.exists()) {
        m_status = Failed;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_status = Failed;
        return;
    }
    // The same limit as the request's maxBodyBytes.
    const QByteArray text = file.read(64 * 1024);
    file.close();
    m_versionFile.reset(); // removes the file
    QString remote, name;
    if (!parseVersionFile(text, &remote, &name)) {
        m_status = Failed;
        return;
    }
    m_version.replace(QLatin1String("build"), QLatin1String("."));
    switch (compareVersions(m_version, remote)) {
    case UpToDate:
        qDebug().noquote() << "***Version up to date." << QStringLiteral("\"%1\"").arg(m_version);
        m_status = Checked;
        break;
    case Newer:
        qDebug().noquote() << "***New version available" << QStringLiteral("\"%1\"").arg(remote);
        // From here on m_version is the remote version, so a later check that finds the same one
        // again ends as UpToDate and emits nothing.
        m_version = remote;
        m_status = Checked;
        // Stored before the signal, so that a slot calling get_setup directly finds the name.
        m_setupName = name;
        emit new_version_found(m_version);
        break;
    case Malformed:
        m_status = Failed;
        emit send_error(QString());
        break;
    }
}

bool updateChecker::get_setup()
{
    // A time-out still pending from an earlier failed download would otherwise fire during this
    // one and delete the file m_setupPath names by then.
    m_failTimer->stop();
    delete m_reply.data();
    m_reply = nullptr;
    m_progressCount = 0;
    m_status = Checked;
    if (m_setupName.isEmpty())
        return false;
    // The setup is stored under the name's last path component; one that names a folder
    // ("", "." or "..") gives no file to write.
    const QUrl url = setupUrlFor(m_setupName);
    const QString fileName = m_setupName.mid(m_setupName.lastIndexOf(QLatin1Char('/')) + 1);
    if (!url.isValid() || fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    // Without this reuse, cancelling and starting again would leave "setup.exe" behind and go on
    // with "setup (2).exe".
    if (!m_partialSetupPath.isEmpty() && m_partialSetupFor == fileName && QFileInfo(m_partialSetupPath).isFile()) {
        // The partial file a cancelled download of this setup left is emptied and used again.
        m_setupPath = m_partialSetupPath;
        QFile partial(m_setupPath);
        if (!partial.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    } else {
        QFile file;
        m_setupPath = createDownloadFile(fileName, &file);
        if (m_setupPath.isEmpty())
            return false;
    }
    // The file now belongs to the running download; keepPartialSetup records it again if that is
    // cancelled.
    m_partialSetupPath.clear();
    m_partialSetupFor = fileName;
    // Kept in encoded form, because setupFetched appends ".sig" to this text to get the
    // signature's address.
    m_setupUrl = url.toString(QUrl::FullyEncoded);
    auto request = updateRequest(url);
    request.outputPath = m_setupPath;
    // The limit is 8 GiB; the cast comes first because the product does not fit a 32-bit int.
    request.maxBodyBytes = qint64(8) * 1024 * 1024 * 1024;
    m_reply = dj::online::NetworkClient::send(request, this);
    connect(m_reply.data(), &dj::online::NetReply::downloadProgress, this, &updateChecker::data_transfer_progress);
    connect(m_reply.data(), &dj::online::NetReply::finished, this, &updateChecker::setupFetched);
    m_status = FetchingSetup;
    return true;
}

void updateChecker::removeSetupFile()
{
    if (!m_setupPath.isEmpty())
        QFile::remove(m_setupPath);
}

void updateChecker::keepPartialSetup()
{
    // A cancelled download is no failure: it is only logged, and its file stays on disk
    // until the next get_setup of this setup empties it.
    qDebug() << "***Error";
    m_partialSetupPath = m_setupPath;
}

// The file is gone and the status set before the signal, so a slot that asks get_status sees the
// new value.
void updateChecker::failSetup(const QString& text, int newStatus)
{
    removeSetupFile();
    m_status = newStatus;
    emit send_error(text);
}

void updateChecker::setupFetched()
{
    dj::online::NetReply* reply = dj::online::takeFinishedReply(sender(), m_reply);
    if (!reply)
        return;
    switch (reply->error()) {
    case dj::online::NetReply::NoError: break;
    case dj::online::NetReply::Cancelled: keepPartialSetup(); return; // asked for: only logged
    case dj::online::NetReply::Stalled: failSetup(tr("Connection to host timeout!"), TimedOut); return;
    default:
        // Told as the time-out once it expires, as a download that stopped moving is.
        qDebug() << "***Error";
        // Until the timer fires the status stays FetchingSetup; get_setup and cancel_commands stop
        // it, and then this failure is not told.
        m_failTimer->start(g_timeoutMs);
        return;
    }
    // No output path is set, so signatureFetched takes the signature from the reply's body. The
    // setup is not announced until that check has passed.
    auto request = updateRequest(QUrl(m_setupUrl + QStringLiteral(".sig")));
    request.maxBodyBytes = 64 * 1024;
    m_reply = dj::online::NetworkClient::send(request, this);
    connect(m_reply.data(), &dj::online::NetReply::finished, this, &updateChecker::signatureFetched);
}

void updateChecker::signatureFetched()
{
    dj::online::NetReply* reply = dj::online::takeFinishedReply(sender(), m_reply);
    if (!reply)
        return;
    // Cancelling at this point also keeps the setup as a partial file, though its download had
    // ended; the next get_setup empties it and fetches it anew.
    if (reply->error() == dj::online::NetReply::Cancelled) {
        keepPartialSetup();
        return;
    }
    // A signature that cannot be fetched, a stalled request included, counts like one that does
    // not match: the setup is deleted.
    if (reply->error() != dj::online::NetReply::NoError || !verifySignature(m_setupPath, reply->body(), trustedKey())) {
        failSetup(tr("The downloaded update failed verification and was deleted."), Failed);
        return;
    }
    m_status = SetupReady;
    emit setup_downloaded(m_setupPath);
}

// Feeds the file through SHA-256 and checks the signature against the result. Whatever goes wrong
// on the way, such as an unreadable key or file, gives false.
bool updateChecker::verifySignature(const QString& path, const QByteArray& signature, const QByteArray& publicKeyPem)
{
    if (signature.isEmpty() || publicKeyPem.isEmpty())
        return false;
    // The BIO reads the caller's bytes in place without a copy, so publicKeyPem must stay alive
    // until the key is parsed.
    BIO* bio = BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key)
        return false;
    bool ok = false;
    QFile file(path);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && file.open(QIODevice::ReadOnly) && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1) {
        ok = true;
        QByteArray block;
        // Read in blocks of 1 MiB, so that a large setup is not held in memory whole.
        while (ok && !(block = file.read(1 << 20)).isEmpty())
            ok = EVP_DigestVerifyUpdate(ctx, block.constData(), size_t(block.size())) == 1;
        // An empty block means the end of the file or a read error, and file.error() tells them
        // apart. The final call can return a negative value on an error, so only exactly 1 counts
        // as verified.
        ok = ok && file.error() == QFile::NoError
            && EVP_DigestVerifyFinal(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                     size_t(signature.size())) == 1;
    }
    // Both free calls accept null, so this also serves the case where no context could be created.
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// Thins out the progress reports: 20 calls are counted silently and the next one is emitted. The
// halfway point and the end are emitted at once, if a call hits them exactly; for a total of 1001
// halfway is 500.
void updateChecker::data_transfer_progress(qint64 done, qint64 total)
{
    if (m_progressCount >= 20 || done == total || done == total / 2) {
        emit transfer_progress(done, total);
        m_progressCount = 0;
    } else {
        ++m_progressCount;
    }
}

void updateChecker::failedDownloadTimedOut()
{
    failSetup(tr("Connection to host timeout!"), TimedOut);
}

void updateChecker::cancel_commands()
{
    // A failed download waiting to be told is dropped too, so no time-out error follows a cancel.
    m_failTimer->stop();
    if (m_reply)
        m_reply->abort(); // only logged; a setup's partial file stays
}

// Tests only that the path exists, so it should be given the path setup_downloaded reported, which
// has passed the signature check. An opener set with setOpener takes the place of the desktop's.
bool updateChecker::installSetup(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace dj::common
