#include "platform/keyring/desktopkeyring.h"

#ifndef _WIN32

#include "platform/ui/progresswindow.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace keyring {

namespace {

// A secret service that has not answered by then is taken as absent; a desktop without one
// must not hold the program up.
constexpr int kAnswerLimitMs = 5000;

class DesktopKeyring : public Keyring {
public:
    std::optional<QString> read(const QString& key) override
    {
        if (m_absent)
            return std::nullopt;
        auto* job = new QKeychain::ReadPasswordJob(service());
        job->setKey(key);
        auto text = std::make_shared<QString>();
        const QKeychain::Error error = run(job, [text](QKeychain::Job* done) {
            *text = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
        });
        if (error != QKeychain::NoError)
            return std::nullopt;
        return *text;
    }

    bool write(const QString& key, const QString& secret) override
    {
        if (m_absent)
            return false;
        auto* job = new QKeychain::WritePasswordJob(service());
        job->setKey(key);
        job->setTextData(secret);
        return run(job, {}) == QKeychain::NoError;
    }

    bool remove(const QString& key) override
    {
        if (m_absent)
            return true;
        auto* job = new QKeychain::DeletePasswordJob(service());
        job->setKey(key);
        const QKeychain::Error error = run(job, {});
        return error == QKeychain::NoError || error == QKeychain::EntryNotFound || error == QKeychain::NoBackendAvailable;
    }

private:
    static QString service()
    {
        return QCoreApplication::applicationName();
    }

    // Runs the job on a thread of its own and waits for that thread. The GUI thread only
    // blocks, no event loop turns on it: keys and clicks wait in the queue meanwhile.
    QKeychain::Error run(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& take)
    {
        // Never the library's fallback to a plain settings file.
        job->setInsecureFallback(false);
        job->setAutoDelete(false);
        std::unique_ptr<QKeychain::Job> owned(job);
        QKeychain::Error error = QKeychain::OtherError;
        bool answered = false;
        std::unique_ptr<QThread> aside(QThread::create([&] {
            TAsideWait wait;
            bool late = false;
            QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job* done) {
                answered = true;
                error = done->error();
                if (take && error == QKeychain::NoError)
                    take(done);
                wait.Wake();
            });
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, [&] {
                late = true;
                wait.Wake();
            });
            limit.start(kAnswerLimitMs);
            job->start();
            wait.Until([&] { return answered || late; });
            // Gone with the thread's loop: an answer coming later finds no job.
            owned.reset();
        }));
        job->moveToThread(aside.get());
        aside->start();
        aside->wait();
        if (!answered || error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
            m_absent = true;
        // Unanswered: whether it holds the secret is not known.
        return answered ? error : QKeychain::OtherError;
    }

    bool m_absent = false;  // once found missing, not asked again during the run
};

} // namespace

Keyring& desktopKeyring()
{
    static DesktopKeyring desktop;
    return desktop;
}

} // namespace keyring

#endif
