#pragma once

#include <QString>

#include <functional>

class SecretStore;

// The user's access key for the search service, kept between runs.
//
// The settings file stands in for a registry: the key path "software\quillmoor" is the group
// "software/quillmoor", its subkey "Google" the group below it, and "TheKey" a value there. An
// INI file cannot hold an empty group, so a created key path carries one entry of its own.
// The key itself lives in the desktop keyring; the settings file only records that it is
// there. A plain-text "TheKey" from an earlier write is still read, and is replaced by the
// keyring entry (and removed from the file) the next time the key is written.
class KeyStore
{
public:
    static inline const QString Unassigned = QStringLiteral("unassigned");
    static inline const QString KeyPath = QStringLiteral("software/quillmoor");
    // Its entries in the settings file.
    static inline const QString KeyPathEntry = QStringLiteral("software/quillmoor/KeyPathCreated");
    static inline const QString PlainValueEntry = QStringLiteral("software/quillmoor/Google/TheKey");
    static inline const QString KeyringMarkerEntry =
        QStringLiteral("software/quillmoor/Google/TheKeyInKeyring");
    // The keyring entry: service and name.
    static inline const QString KeyringService = QStringLiteral("quillmoor");
    static inline const QString KeyringName = QStringLiteral("software\\quillmoor\\Google\\TheKey");

    static inline const QString CreatingKeyMessage = QStringLiteral("Key not found, creating key..");
    static inline const QString OpenCreatedKeyFailedMessage = QStringLiteral("Error in Opening Created Key");

    using ShowMessage = std::function<void(const QString &)>;

    KeyStore(QString settingsFile, SecretStore &secrets, ShowMessage showMessage);

    // True when the key path exists; then key becomes the stored key, or "unassigned" when the
    // subkey or the value is missing (or the keyring cannot give it). Otherwise key stays as it was.
    bool GetGoogleKey(QString &key);
    // Stores key, creating the key path when it is missing.
    void RegisterKey(const QString &key);

    // The messages for a keyring that cannot be reached, with its own error text.
    static QString keyringReadFailedMessage(const QString &error);
    static QString keyringWriteFailedMessage(const QString &error);

private:
    bool keyPathExists() const;
    bool writeValue(const QString &key); // false when the keyring did not take it

    QString m_settingsFile;
    SecretStore &m_secrets;
    ShowMessage m_showMessage;
};
