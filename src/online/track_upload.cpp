/*
 * Posts the properties of a CommandLineInfo as one multipart form and turns the reply into a track
 * link. TrackUploader hands its calls to the UploadManager it creates and passes that object's two
 * signals on to its own listeners. UploadFile sends the request and holds it in m_reply;
 * finishedSlot takes it over when it ends and emits uploadFinished. The properties are read at the
 * start and the sharing value again at the end, so the CommandLineInfo must outlive the upload and
 * keep that value unchanged.
 */
#include "online/track_upload.h"

#include "app/qtjson.h"
#include "online/NetworkClient.h"
#include "online/online_settings.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

using dj::online::NetReply;
using dj::online::NetRequest;
using dj::online::NetworkClient;

UploadManager::UploadManager(QObject* parent, CommandLineInfo* info) : QObject(parent), m_info(info) {}

UploadManager::~UploadManager()
{
    delete m_reply.data();
}

QString UploadManager::serverUrl()
{
    // The identifier is encoded so that no character of it can end the query value: "a&b" goes as
    // "a%26b".
    return QStringLiteral("https://") + dj::online::soundCloudApiHost() + QStringLiteral("/tracks.json?client_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(dj::online::soundCloudClientId()));
}

void UploadManager::UploadFile()
{
    NetRequest r;
    r.method = NetRequest::Post;
    r.url = QUrl(serverUrl());
    r.stallTimeoutMs = 0; // runs until it ends or the user cancels it
    auto text = [this](const char* key) {
        return NetRequest::Part{QByteArray(key), m_info->getProperty(QLatin1String(key)).toUtf8(), {}, {}, {}};
    };
    auto file = [this](const char* key) {
        const QString path = m_info->getProperty(QLatin1String(key));
        // A file that is not there goes as a part without header and body: the service's
        // answer tells what becomes of the upload.
        if (!QFileInfo::exists(path))
            return NetRequest::Part{};
        // The form names the file by its name alone: no folder of the user's disk is sent.
        return NetRequest::Part{QByteArray(key), {}, path, QFileInfo(path).fileName(), "application/octet-stream"};
    };
    // getProperty gives an empty string for a key that was not set, so these text parts are sent
    // even when they have no value.
    r.parts << text(OAUTH_TOKEN) << text(TRACK_TAGS) << text(TRACK_SHARING) << text(TRACK_TITLE) << text(TRACK_LICENSE)
            << file(ASSET_DATA);
    // Artwork is optional: without a path its part is left out, while the audio part above is
    // added in any case.
    if (!m_info->getProperty(QLatin1String(ARTWORK_DATA)).isEmpty())
        r.parts << file(ARTWORK_DATA);
    // m_reply holds one upload at a time; a second call drops the one still running.
    delete m_reply.data();
    m_reply = NetworkClient::send(r, this);
    connect(m_reply.data(), &NetReply::uploadProgress, this, &UploadManager::uploadProgress);
    connect(m_reply.data(), &NetReply::finished, this, &UploadManager::finishedSlot);
}

QString UploadManager::linkOf(const QVariantMap& reply, bool isPrivate)
{
    if (!reply.contains(QStringLiteral("permalink_url")))
        return QStringLiteral("Link not found");
    QString link = reply.value(QStringLiteral("permalink_url")).toString();
    // A private track whose reply carries no secret token gets the plain permalink.
    if (isPrivate && reply.contains(QStringLiteral("secret_token")))
        link += QLatin1Char('/') + reply.value(QStringLiteral("secret_token")).toString();
    return link;
}

void UploadManager::finishedSlot()
{
    dj::online::NetReply* reply = dj::online::takeFinishedReply(sender(), m_reply);
    if (!reply)
        return;
    // This only logs the details; the general error branch below then reports the failure, so
    // listeners get one uploadFinished.
    if (reply->error() == NetReply::TlsFailed)
        sslErrorHandler(reply);
    if (reply->error() != NetReply::NoError) {
        qDebug() << "upload error:";
        qDebug() << reply->errorString();
        emit uploadFinished(false, QString());
        return;
    }
    bool ok = false;
    const QVariantMap map = QtJson::parse(reply->text(), ok).toMap();
    // The transfer itself succeeded, so an answer that cannot be parsed is still reported as ok,
    // with the placeholder text for the link.
    if (!ok) {
        qDebug() << "error parsing sjonResult";
        emit uploadFinished(true, QStringLiteral("Link not found"));
        return;
    }
    const bool isPrivate = m_info->getProperty(QLatin1String(TRACK_SHARING)).compare(QLatin1String(PRIVATE), Qt::CaseInsensitive) == 0;
    emit uploadFinished(true, linkOf(map, isPrivate));
}

void UploadManager::sslErrorHandler(NetReply* reply)
{
    qDebug() << "---ERROR in UploadManager: sslErrorHandler: ";
    for (const QString& error : reply->tlsErrors())
        qDebug().nospace() << "ssl error: " << error; // the description in double quotes
}

void UploadManager::CancelUpload()
{
    NetReply* reply = m_reply.data();
    // Before the first upload and after a finished one there is nothing to stop, and no signal is
    // emitted.
    if (!reply || reply->isFinished())
        return;
    reply->abort(); // reported as a failure before this returns
}

TrackUploader::TrackUploader(QObject* parent, CommandLineInfo* info)
    : QObject(parent), m_info(info), m_manager(new UploadManager(this, info))
{
    connect(m_manager, &UploadManager::uploadFinished, this, &TrackUploader::uploadFinished);
    connect(m_manager, &UploadManager::uploadProgress, this, &TrackUploader::uploadProgress);
}

TrackUploader::~TrackUploader() = default;

void TrackUploader::UploadTrack()
{
    if (m_manager)
        m_manager->UploadFile();
}

void TrackUploader::CancelUpload()
{
    if (m_manager)
        m_manager->CancelUpload();
}
