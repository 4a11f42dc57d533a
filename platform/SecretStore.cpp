#include "platform/SecretStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// Starts the job and waits for it in a local event loop that lets timers and the keyring's
// replies through but no user input, so no other command starts meanwhile. On time-out the
// job is left to finish (and delete itself) on its own: the keyring library still holds it.
SecretStore::Result runJob(QKeychain::Job *job, std::chrono::milliseconds timeout,
                           const std::function<void(SecretStore::Result &)> &onSuccess)
{
    SecretStore::Result result;
    result.errorString =
        QStringLiteral("The keyring did not answer within %1 seconds.").arg(double(timeout.count()) / 1000.0);
    bool done = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto finished = QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        done = true;
        switch (j->error()) {
        case QKeychain::NoError:
            result.status = SecretStore::Status::Ok;
            result.errorString.clear();
            onSuccess(result);
            break;
        case QKeychain::EntryNotFound:
            result.status = SecretStore::Status::NotFound;
            result.errorString.clear();
            break;
        default:
            result.status = SecretStore::Status::Unreachable;
            result.errorString = j->errorString();
            break;
        }
        loop.quit();
    });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    timer.start(timeout);
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done)
        QObject::disconnect(finished);
    return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString &service, std::chrono::milliseconds timeout)
    : m_service(service), m_timeout(timeout)
{
}

SecretStore::Result KeychainSecretStore::read(const QString &name)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(name);
    return runJob(job, m_timeout, [job](Result &r) { r.secret = job->textData(); });
}

SecretStore::Result KeychainSecretStore::write(const QString &name, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(name);
    job->setTextData(secret);
    return runJob(job, m_timeout, [](Result &) {});
}
