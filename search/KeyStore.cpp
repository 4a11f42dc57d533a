#include "search/KeyStore.h"

#include "platform/SecretStore.h"

#include <QSettings>

#include <utility>

KeyStore::KeyStore(QString settingsFile, SecretStore &secrets, ShowMessage showMessage)
    : m_settingsFile(std::move(settingsFile)), m_secrets(secrets), m_showMessage(std::move(showMessage))
{
}

QString KeyStore::keyringReadFailedMessage(const QString &error)
{
    return QStringLiteral("The stored Google Key could not be read: the keyring (Secret Service) is not "
                          "reachable.\n%1")
        .arg(error);
}

QString KeyStore::keyringWriteFailedMessage(const QString &error)
{
    return QStringLiteral("The Google Key could not be stored: the keyring (Secret Service) is not "
                          "reachable.\n%1\n\nThe key is kept for this run only.")
        .arg(error);
}

bool KeyStore::keyPathExists() const
{
    QSettings ini(m_settingsFile, QSettings::IniFormat);
    ini.beginGroup(KeyPath);
    return !ini.childKeys().isEmpty() || !ini.childGroups().isEmpty();
}

bool KeyStore::GetGoogleKey(QString &key)
{
    if (!keyPathExists())
        return false;
    QSettings ini(m_settingsFile, QSettings::IniFormat);
    key = Unassigned;
    if (ini.value(KeyringMarkerEntry).toBool()) {
        const SecretStore::Result stored = m_secrets.read(KeyringName);
        if (stored.status == SecretStore::Status::Ok)
            key = stored.secret;
        else if (stored.status == SecretStore::Status::Unreachable)
            m_showMessage(keyringReadFailedMessage(stored.errorString));
    } else if (ini.contains(PlainValueEntry)) {
        key = ini.value(PlainValueEntry).toString();
    }
    return true;
}

void KeyStore::RegisterKey(const QString &key)
{
    if (keyPathExists()) {
        writeValue(key);
        return;
    }
    m_showMessage(CreatingKeyMessage);
    bool created = false;
    {
        QSettings ini(m_settingsFile, QSettings::IniFormat);
        ini.setValue(KeyPathEntry, true);
        ini.sync();
        created = ini.status() == QSettings::NoError;
        // QSettings keeps a failed write pending for the rest of the run; the path was not made.
        if (!created)
            ini.remove(KeyPathEntry);
    }
    if (!created || !keyPathExists()) {
        m_showMessage(OpenCreatedKeyFailedMessage);
        return;
    }
    // A path without the key would make the next start take "unassigned" without asking; so a
    // path made for a key the keyring refused is taken back, and the next start asks again.
    if (!writeValue(key)) {
        QSettings ini(m_settingsFile, QSettings::IniFormat);
        ini.remove(KeyPathEntry);
    }
}

bool KeyStore::writeValue(const QString &key)
{
    const SecretStore::Result stored = m_secrets.write(KeyringName, key);
    if (stored.status != SecretStore::Status::Ok) {
        // Nothing goes to the file in clear; the key stays in memory for this run.
        m_showMessage(keyringWriteFailedMessage(stored.errorString));
        return false;
    }
    QSettings ini(m_settingsFile, QSettings::IniFormat);
    ini.setValue(KeyringMarkerEntry, true);
    ini.remove(PlainValueEntry);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        m_showMessage(QStringLiteral("The settings file %1 could not be written.").arg(m_settingsFile));
    return true;
}
