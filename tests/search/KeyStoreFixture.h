#pragma once

// What the key store tests share: the program's texts, settings files as earlier runs left
// them, and a look at the file.
#include "support/ProgramFixture.h"

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

namespace KeyStoreFixture {

inline const QString KeyWarning = QStringLiteral("Google Key not aquired.\nGet Key from Google via Help menu "
                                                 "item\n\nThen use License Key button to enter key");
inline const QString CreatingKey = QStringLiteral("Key not found, creating key..");
inline const QString OpenCreatedKeyFailed = QStringLiteral("Error in Opening Created Key");
inline const QString KeyringUnreachable = QStringLiteral("the keyring (Secret Service) is not reachable");
inline const QString GetKeyMessage =
    QStringLiteral("After clicking OK here you will be taken to a page\nat Google where you can get your "
                   "Google License key.\nThe key will be emailed to you after which you can \nenter it at "
                   "program startup or by clicking the\nbutton which says License Key.");
// The sign-up page as a setting; its host names the web site in the "License Key" prompt.
inline const QString SignupUrl =
    QStringLiteral("http://localhost:9/accounts/NewAccount?continue=http://localhost:9/"
                   "createkey&followup=http://localhost:9/createkey");
inline const QString KeyPrompt = QStringLiteral(
    "Here you can enter your Google Key for access\nto their automated services. Go to localhost\n and "
    "register and they will email you your key.\n\nIf you have your key, enter it here and press 'Okay'");

// What an earlier run left in the settings file, written as registry-style entries.
enum class Stored { Nothing, EmptyKeyPath, KeyPathWithOtherValue, PlainText, KeyringMarker, Unwritable };

inline void prepare(Stored stored, const QString &plainKey = QString())
{
    const QString file = DataPaths::settingsFile();
    if (stored == Stored::Unwritable) {
        QVERIFY(QDir().mkpath(file)); // a folder where the file should be
        return;
    }
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Service/KeySignupUrl"), SignupUrl);
    switch (stored) {
    case Stored::EmptyKeyPath:
        ini.setValue(QStringLiteral("software/quillmoor/KeyPathCreated"), true);
        break;
    case Stored::KeyPathWithOtherValue:
        ini.setValue(QStringLiteral("software/quillmoor/Google/Other"), QStringLiteral("x"));
        break;
    case Stored::PlainText:
        ini.setValue(QStringLiteral("software/quillmoor/Google/TheKey"), plainKey);
        break;
    case Stored::KeyringMarker:
        ini.setValue(QStringLiteral("software/quillmoor/Google/TheKeyInKeyring"), true);
        break;
    default:
        break;
    }
}

inline QByteArray settingsText()
{
    return ProgramFixture::readFile(DataPaths::settingsFile());
}

inline bool keyPathExists()
{
    QSettings ini(DataPaths::settingsFile(), QSettings::IniFormat);
    return ini.childGroups().contains(QStringLiteral("software"));
}

inline ScriptedDialogs answering(std::optional<QString> startupAnswer)
{
    ScriptedDialogs script;
    script.inputs.push_back(std::move(startupAnswer));
    return script;
}

// Removes the program's keyring entry, so a test starts without a stored key.
inline void clearKeyring()
{
    auto *job = new QKeychain::DeletePasswordJob(QStringLiteral("quillmoor"));
    job->setAutoDelete(false);
    job->setKey(QStringLiteral("software\\quillmoor\\Google\\TheKey"));
    QSignalSpy done(job, &QKeychain::Job::finished);
    job->start();
    QVERIFY(done.wait(10000)); // an unfinished job is left alive: the keyring library holds it
    const std::unique_ptr<QKeychain::Job> finished(job);
    QVERIFY2(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound,
             qPrintable(job->errorString()));
}

} // namespace KeyStoreFixture

Q_DECLARE_METATYPE(KeyStoreFixture::Stored)
