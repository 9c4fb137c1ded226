// Prints gui_stall_ms: the longest gap between ticks of a 1 ms timer on the GUI thread
// while the network client uploads 100 MB (a multipart file part) and downloads 100 MB
// (into a file) over https on loopback; and the two transfer rates.
#include "online/NetworkClient.h"
#include "online_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using dj::online::NetReply;
using dj::online::NetRequest;
using dj::online::NetworkClient;

namespace {

// 104857600 bytes; the same count sizes the upload file, the service's reply body and both rates,
// so changing it keeps them in step.
constexpr qint64 kBytes = 100ll * 1024 * 1024;

// The timer's slot captures this, so a meter has to stay at one address while it ticks. start()
// clears last but leaves worst, which therefore covers the whole time since construction.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            // A gap is counted when the tick after it arrives: ticks at 3 ms and 10 ms give 7 ms,
            // which includes the timer's own 1 ms interval.
            worst = qMax(worst, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        timer.start();
    }
};

// Runs one request with the meter ticking; returns seconds, or -1 on failure.
double transfer(const NetRequest& request, StallMeter& meter)
{
    QObject owner;
    QElapsedTimer t;
    t.start();
    NetReply* reply = NetworkClient::send(request, &owner);
    if (!ot::waitFor([reply] { return reply->isFinished(); }, 600000) || reply->error() != NetReply::NoError) {
        std::fprintf(stderr, "transfer failed: %s\n", qPrintable(reply->errorString()));
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    // A value from the caller wins; the default is put in place before the application and the
    // service are created.
    if (qEnvironmentVariableIsEmpty("KELVRA_SOURCE_DIR"))
        qputenv("KELVRA_SOURCE_DIR", KELVRA_SOURCE_DIR_DEFAULT);
    QCoreApplication app(argc, argv);
    ot::FakeService& service = ot::sharedService();
    if (service.port() <= 0) {
        std::fprintf(stderr, "online_bench: the local service did not start\n");
        return 1;
    }
    QJsonObject big = ot::route("GET", "/big", 200, "");
    big["size"] = double(kBytes);
    QJsonObject sink = ot::route("POST", "/sink", 200, "{}");
    sink["log_body"] = false;
    service.setRoutes({big, sink});

    QTemporaryDir dir;
    const QString upload = dir.filePath("upload.bin");
    {
        // The block around f closes the file, so its last buffered bytes are written out before
        // the upload opens it.
        QFile f(upload);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray block(1 << 20, 'u');
        // 100 blocks of 1 MiB; kBytes has to remain a multiple of the block or the file comes out
        // short.
        for (qint64 i = 0; i < kBytes / block.size(); ++i)
            f.write(block);
    }

    StallMeter meter;
    // Warm-up: the first TLS handshake loads the certificate store.
    NetRequest warm;
    warm.url = QUrl(service.url("/sink"));
    warm.method = NetRequest::Post;
    // Runs before meter.start(), so the handshake counts in neither the stall nor the rates.
    transfer(warm, meter);

    meter.start();
    NetRequest post;
    post.method = NetRequest::Post;
    post.url = QUrl(service.url("/sink"));
    post.parts << NetRequest::Part{"track[asset_data]", {}, upload, QStringLiteral("upload.bin"), "application/octet-stream"};
    const double up = transfer(post, meter);
    NetRequest get;
    get.url = QUrl(service.url("/big"));
    get.outputPath = dir.filePath("download.bin");
    get.maxBodyBytes = 2 * kBytes;
    const double down = transfer(get, meter);
    meter.timer.stop();
    if (up < 0 || down < 0)
        return 1;
    std::printf("gui_stall_ms %.2f ms\n", meter.worst / 1e6);
    // kBytes / 1048576 is 100, so an upload of 2 s prints 50.0 MB/s.
    std::printf("upload_rate %.1f MB/s\n", kBytes / 1048576.0 / up);
    std::printf("download_rate %.1f MB/s\n", kBytes / 1048576.0 / down);
    return 0;
}
