/*
 * Turns an artist and album into a cover file name, and fetches such a cover in two chained
 * requests. startCoverDownload asks for the album data, onReplyFinished takes the picture's
 * address from the XML answer and passes it to setCover, and onFinishedCover hands the downloaded
 * bytes to saveCover. init has to come first, because the query and the target path are built from
 * the fields it sets. Both requests wait in a nested event loop, so other slots of the calling
 * thread can run meanwhile.
 */
#include "dbase/CoverImageFetcher.h"

#include "app/app_settings.h"

#include "dbase/TagsManagement.h"

#include "app/xml_reader.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QEventLoop>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace dj {

namespace {

// Code points up to 0xFF pass: "é" (U+00E9) does, "ł" (U+0142) does not. A single character
// outside switches the whole text to UTF-8, since Latin-1 could not represent it.
bool isLatin1(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

} // namespace

QString CoverImageFetcher::getCoverFilename(QString album, QString artist, QString)
{
    // Lower-casing gives "Blue" and "BLUE" the same file. Changing the order, the case rule or the
    // encoding would change the names, and covers already saved would no longer be found.
    const QString text = album.toLower() + artist.toLower();
    const QByteArray bytes = isLatin1(text) ? text.toLatin1() : text.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

CoverImageFetcher::CoverImageFetcher() = default;

CoverImageFetcher::~CoverImageFetcher() = default;

void CoverImageFetcher::init(QString artist, QString album, QString coverFolder, QString trackPath)
{
    m_artist = artist;
    m_album = album;
    m_coverFolder = coverFolder;
    m_trackPath = trackPath;
}

// A signal emitted before this call is missed, and the wait then lasts the full time.
bool CoverImageFetcher::waitForSignal(QObject* object, const char* signal, int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(object, signal, &loop, SLOT(quit()));
    timer.start(ms);
    loop.exec();
    // A single-shot timer turns inactive when it fires, so a timer still running means that the
    // signal ended the loop.
    return timer.isActive();
}

QNetworkReply* CoverImageFetcher::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    QNetworkReply* reply = m_manager->get(request);
    // The total is -1 while the server states no length, so the bytes received are checked as
    // well. An abort also emits finished, with an error set, and the handlers then drop the reply.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxReplyBytes || total > kMaxReplyBytes)
            reply->abort();
    });
    return reply;
}

bool CoverImageFetcher::startCoverDownload()
{
    const QUrl endpoint(cover_service_endpoint(), QUrl::StrictMode);
    const QString key = cover_service_key();
    if (endpoint.scheme() != QLatin1String("https") || !endpoint.isValid())
        return false;
    // Values are percent-encoded whole, so "&", "#", "+" and "=" stay inside them.
    auto encoded = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QString query = QStringLiteral("method=album.getinfo&api_key=") + encoded(key);
    if (!m_artist.isEmpty())
        query += QStringLiteral("&artist=") + encoded(m_artist);
    if (!m_album.isEmpty())
        query += QStringLiteral("&album=") + encoded(m_album);
    QUrl url = endpoint;
    url.setQuery(query, QUrl::TolerantMode);

    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = get(url);
    connect(reply, &QNetworkReply::errorOccurred, this, &CoverImageFetcher::onError);
    // Connected before waitForSignal adds its own connection: slots run in connection order, so
    // the handler, including the picture download it starts, runs before the wait is told to quit.
    connect(reply, &QNetworkReply::finished, this, &CoverImageFetcher::onReplyFinished);
    // A wait that ends first leaves the reply running: its handler takes it when it comes.
    return !waitForSignal(reply, SIGNAL(finished()), kTimeoutMs);
}

// Returns the first matching image in document order, not the biggest: with largeToo, a "large"
// entry listed before "extralarge" wins. Empty when the text can't be read or nothing matches.
QString CoverImageFetcher::pictureUrl(const QString& xml, bool largeToo) const
{
    // The answer comes from outside: read under the program's limits of size and nesting.
    QDomDocument document;
    if (!dj::xml::readDocument(xml.toUtf8(), dj::xml::DocumentKind::WebReply, document))
        return QString();
    const QDomNodeList nodes = document.documentElement().firstChildElement(QStringLiteral("album")).childNodes();
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement e = nodes.at(i).toElement();
        if (e.isNull() || e.tagName() != QLatin1String("image") || !e.hasAttributes())
            continue;
        const QString size = e.attribute(QStringLiteral("size"));
        if (size == QLatin1String("extralarge") || (largeToo && size == QLatin1String("large")))
            return e.text().trimmed();
    }
    return QString();
}

void CoverImageFetcher::onReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deferred because the reply is still emitting the signal that led here; it stays readable
    // until control returns to the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    m_replyText = QString::fromUtf8(reply->readAll());
    const QString url = pictureUrl(m_replyText, false);
    if (!url.isEmpty())
        setCover(url);
}

void CoverImageFetcher::onError(QNetworkReply::NetworkError code)
{
    m_lastError = int(code);
}

void CoverImageFetcher::setCover(QString address)
{
    m_picture.clear();
    const QUrl url(address, QUrl::StrictMode);
    // The address comes out of the service's answer, so it gets the same https requirement as the
    // endpoint. A refused address leaves m_picture empty.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return;
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = get(url);
    connect(reply, &QNetworkReply::finished, this, &CoverImageFetcher::onFinishedCover);
    waitForSignal(reply, SIGNAL(finished()), kTimeoutMs);
}

void CoverImageFetcher::onFinishedCover()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // The reply is a child of the manager and is still read below, hence no immediate delete. The
    // QPointer becomes null once the manager is gone, and the next request creates a new one.
    if (m_manager)
        m_manager->deleteLater();
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    // Asking for one byte above the limit tells a picture of exactly 5 MiB, which is kept, from a
    // longer one, which is not saved.
    m_picture = reply->read(kMaxReplyBytes + 1);
    if (m_picture.size() > kMaxReplyBytes)
        return;
    saveCover(m_picture);
}

// Adds to the text gathered so far and parses all of it again, where onReplyFinished starts
// afresh. It also accepts the "large" size and does not delete the reply.
void CoverImageFetcher::gotData(QNetworkReply* reply)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    m_replyText += QString::fromUtf8(reply->read(kMaxReplyBytes));
    const QString url = pictureUrl(m_replyText, true);
    if (!url.isEmpty())
        setCover(url);
}

void CoverImageFetcher::gotCover(QNetworkReply* reply)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    const QByteArray bytes = reply->read(kMaxReplyBytes + 1);
    if (bytes.size() <= kMaxReplyBytes)
        saveCover(bytes);
}

void CoverImageFetcher::saveCover(const QByteArray& bytes)
{
    const QImage image = dj::audio::TagsManagement::decodePicture(bytes);
    if (image.isNull())
        return;
    const QString target =
        m_coverFolder + QLatin1Char('/') + getCoverFilename(m_album, m_artist, m_trackPath) + QStringLiteral(".jpg");
    // The picture goes to a temporary file that replaces the target only on commit, so a failed
    // write leaves an earlier cover untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QImageWriter writer(&file, "jpg");
    if (!writer.write(image) || !file.commit())
        return;
    m_saved = target;
}

} // namespace dj
