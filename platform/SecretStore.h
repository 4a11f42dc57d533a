#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The desktop's keyring (the Secret Service on Linux) for the one credential the program keeps.
// Calls block until the keyring answers or the time-out passes; a keyring that never answers
// (a locked one whose password prompt nobody answers) counts as unreachable.
class SecretStore
{
public:
    enum class Status { Ok, NotFound, Unreachable };
    struct Result
    {
        Status status = Status::Unreachable;
        QString secret;      // with Ok from read()
        QString errorString; // with Unreachable
    };

    virtual ~SecretStore() = default;
    virtual Result read(const QString &name) = 0;
    virtual Result write(const QString &name, const QString &secret) = 0;
};

// Through QtKeychain; never falls back to a plain-text file.
class KeychainSecretStore : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};

    explicit KeychainSecretStore(const QString &service, std::chrono::milliseconds timeout = DefaultTimeout);
    Result read(const QString &name) override;
    Result write(const QString &name, const QString &secret) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
