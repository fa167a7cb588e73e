/*
 * Fetches one URL into a local file and reports how it ended. DownloadFile checks the address,
 * copies the shared limits and time-out, and runs fetch either directly or, when called on the GUI
 * thread, on a thread beside it. In fetch a pace object and a waiter follow the reply: first until
 * a final status is known, then until the body ends, while pieces go to a save file that is
 * committed only after a whole transfer. SetLimits and SetTransferTimeout therefore affect later
 * downloads, not one already running.
 */
#include "maintenance/httpdownload.h"

#include "platform/ui/progresswindow.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

namespace httpdownload {

namespace {
int g_transferTimeout = 30000;
TransferLimits g_limits = DefaultLimits;
} // namespace

void SetLimits(const TransferLimits& Limits)
{
    g_limits = Limits;
}

void SetTransferTimeout(int Ms)
{
    g_transferTimeout = Ms;
}

namespace {

// The download itself, on a thread that is not the GUI's: its loop turns for this reply alone.
int fetch(const QUrl& url, const QString& FileName, QString* Why, const TransferLimits& limits, int transferTimeout)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sugestii"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(transferTimeout);
    QNetworkReply* reply = manager.get(request);
    // One byte beyond the bound is enough to prove a body too long, so 1048577 bytes is the most
    // that is buffered.
    reply->setReadBufferSize(MaxBody + 1);
    TransferPace pace;
    pace.Limits = limits;
    // Abort finishes the reply, which ends whichever wait is running; paceKept then tells this end
    // from an ordinary network error.
    QObject::connect(&pace, &TransferPace::Broken, reply, &QNetworkReply::abort);
    pace.Start();
    const auto paceKept = [&] {
        if (pace.Message().isEmpty())
            return true;
        if (Why)
            *Why = pace.Message();
        return false;
    };
    TAsideWait wait;
    // A redirect also sends headers: the status that counts is the final one.
    auto statusKnown = [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // 0 means no answer yet and 302 an answer still being followed; 200 or 404 ends the first
        // wait.
        return status != 0 && (status < 300 || status >= 400);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        if (statusKnown()) {
            pace.Flowing(true);
            wait.Wake();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] { wait.Wake(); });
    wait.Until([&] { return reply->isFinished() || statusKnown(); });
    pace.Flowing(true);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Judged before the local file is opened, so an error page or an announced oversize body never
    // touches it.
    if (!paceKept() || status < 200 || status > 299 || (reply->isFinished() && reply->error() != QNetworkReply::NoError)
        || (announced.isValid() && announced.toLongLong() > MaxBody)) {
        reply->abort();
        delete reply;
        return Failed;
    }

    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        reply->abort();
        delete reply;
        return NoLocalFile;
    }
    bool written = true;
    qint64 total = 0;
    auto take = [&] {
        // The read allowance shrinks with the total: after 1048000 bytes at most 577 more are
        // taken, and the last of them trips the check below.
        const QByteArray piece = reply->read(MaxBody + 1 - total);
        total += piece.size();
        pace.Count(piece.size());
        if (total > MaxBody) {
            reply->abort();
            return;
        }
        if (!piece.isEmpty() && file.write(piece) != piece.size())
            written = false;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    wait.Until([&] { return reply->isFinished(); });
    // Bytes that arrived before readyRead was connected, or together with the end, may have raised
    // no signal; this last call collects them.
    if (total <= MaxBody && reply->isOpen())
        take();
    pace.Stop();
    const bool whole = paceKept() && reply->error() == QNetworkReply::NoError && total <= MaxBody;
    delete reply;
    if (!whole) {
        file.cancelWriting();
        return Failed;
    }
    // A failed write does not stop the transfer; it surfaces here, and the uncommitted save file
    // leaves the old one in place.
    if (!written || !file.commit())
        return NoLocalFile;
    return Downloaded;
}

} // namespace

int DownloadFile(const QString& Url, const QString& FileName, QString* Why)
{
    if (Why)
        Why->clear();
    const QUrl url(Url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Failed;
    // Copied on the calling thread, so the worker never reads the globals.
    const TransferLimits limits = g_limits;
    const int timeout = g_transferTimeout;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return fetch(url, FileName, Why, limits, timeout);
    // On the GUI thread the download goes to a thread of its own, waited on through the progress window.
    int result = Failed;
    // The worker fills this local text; the caller's Why is written only once the wait is over.
    QString why;
    TContor::Instance().RunAside([&](TContorAside&) { result = fetch(url, FileName, &why, limits, timeout); });
    if (Why)
        *Why = why;
    return result;
}

QString WebUrl(const TForm1Settings& Settings, const QString& Path)
{
    QString base = Settings.ReadMachineSetting(QStringLiteral("ServerWeb")).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + Path;
}

} // namespace httpdownload
