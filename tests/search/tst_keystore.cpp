// The service key store against a real Secret Service: with-secret-service.sh starts a private
// D-Bus session with an unlocked keyring daemon and runs this program inside it.
#include "KeyStoreFixture.h"
#include "support/ServerProcess.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

#include <csignal>

using namespace KeyStoreFixture;

namespace {

// Stops the keyring daemon (as a locked keyring whose prompt nobody answers would) until destroyed.
struct FrozenKeyring
{
    // Process id of the keyring daemon, taken from QM_TEST_KEYRING_PID; it is cast to pid_t only
    // because kill() takes that type.
    qint64 pid;
    // SIGSTOP cannot be caught or ignored, so the daemon cannot run at all and no call the program
    // makes to it gets a reply while this object lives.
    explicit FrozenKeyring(qint64 p) : pid(p) { ::kill(pid_t(pid), SIGSTOP); }
    // Resuming in the destructor means the daemon runs again even when a QVERIFY inside the scope
    // returns early, so the next test's clearKeyring can be served.
    ~FrozenKeyring() { ::kill(pid_t(pid), SIGCONT); }
};

} // namespace

// Each test starts from a wiped data directory, no settings file and an emptied keyring, sets up a
// stored state with prepare, then creates the program with scripted dialog answers and checks what
// it asked, what it warned about and where the key ended up.
class TestKeyStore : public QObject
{
    Q_OBJECT
    ProgramFixture f;
    QString browserRecord;

    // The next program on the same settings file and keyring reads the key back, unasked.
    void verifyStoredKey(const QString &key)
    {
        // Destroying first lets the first instance finish with the settings file and keyring
        // before a second instance reads the same ones.
        f.destroy();
        f.create();
        // No input box and no message prove the second instance took the key from storage without
        // asking or creating anything.
        QCOMPARE(f.dialogs.inputCaptions, QStringList());
        QCOMPARE(f.dialogs.messages, QStringList());
        QCOMPARE(f.state().ServiceKey, key);
        // KeyAcquired must be true for a key that came back from storage, unlike the start-up row
        // where the key was typed in and KeyAcquired stays false.
        QVERIFY(f.state().KeyAcquired);
    }

private slots:
    // The same process id is later handed to FrozenKeyring, so it must name the daemon started by
    // the wrapper script.
    void initTestCase()
    {
        // Never the user's own keyring.
        QVERIFY2(!qEnvironmentVariableIsEmpty("QM_TEST_KEYRING_PID"),
                 "run through tests/support/with-secret-service.sh (ctest does)");
        // Installed once for the whole class; only its record file is reset per test.
        browserRecord = ProgramFixture::installBrowserStandIn(TestEnvironment::root());
    }
    void init()
    {
        // Order matters: the data directory is wiped before the settings path and the keyring are
        // cleared, so nothing from the last test is read back.
        ProgramFixture::wipe();
        // The Unwritable row leaves a directory at the settings file path (it is checked with
        // isDir at the end of startUp), so that directory is removed recursively here.
        QDir(DataPaths::settingsFile()).removeRecursively();
        // Without this, the signup test could match a record left by an earlier test instead of
        // waiting for its own.
        QFile::remove(browserRecord);
        // Also waits for a call abandoned by an earlier test: the keyring's jobs run in turn.
        clearKeyring();
    }
    // Runs after a failed test too, so the next init never finds a program still holding the
    // settings file.
    void cleanup() { f.destroy(); }

    void startUp_data();
    void startUp();
    void licenseKeyButton_data();
    void licenseKeyButton();
    void keyringThatNeverAnswers_data();
    void keyringThatNeverAnswers();
    void searchesCarryTheStoredKey_data();
    void searchesCarryTheStoredKey();
    void getKeyMenuItemOpensTheSignupPage();
};

// For example, "no key path, key entered" answers the prompt with "  first Key 1 " and expects
// that exact string, spaces and case kept, with KeyAcquired false, one CreatingKey message, and
// the key stored for the next start.
void TestKeyStore::startUp_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<std::optional<QString>>("answer"); // to the start-up prompt, if it comes
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("acquired");
    QTest::addColumn<QStringList>("messages"); // before the window is shown
    QTest::addColumn<bool>("storedAfter");     // the key is in the keyring, the file records it

    // Leading and trailing spaces and mixed case show the entered key is kept as typed, because
    // the expected key column takes *entered unchanged.
    const auto entered = std::optional<QString>(QStringLiteral("  first Key 1 "));
    const auto cancel = std::optional<QString>();
    QTest::newRow("no key path, key entered")
        << Stored::Nothing << entered << true << *entered << false << QStringList{CreatingKey} << true;
    QTest::newRow("no key path, prompt cancelled")
        << Stored::Nothing << cancel << true << "unassigned" << false << QStringList() << false;
    // In these three rows some key path is already in the settings, so start-up does not prompt
    // and leaves the key "unassigned", yet KeyAcquired is true.
    QTest::newRow("key path without subkey")
        << Stored::EmptyKeyPath << entered << false << "unassigned" << true << QStringList() << false;
    QTest::newRow("subkey without the value") << Stored::KeyPathWithOtherValue << entered << false
                                              << "unassigned" << true << QStringList() << false;
    QTest::newRow("marker but nothing in the keyring")
        << Stored::KeyringMarker << entered << false << "unassigned" << true << QStringList() << false;
    // The prompt still comes and the typed key is used in memory, but a second message follows
    // CreatingKey and nothing is stored.
    QTest::newRow("settings file cannot be written")
        << Stored::Unwritable << entered << true << *entered << false
        << QStringList{CreatingKey, OpenCreatedKeyFailed} << false;
}

void TestKeyStore::startUp()
{
    QFETCH(Stored, stored);
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, prompted);
    QFETCH(QString, key);
    QFETCH(bool, acquired);
    QFETCH(QStringList, messages);
    QFETCH(bool, storedAfter);
    prepare(stored);
    // Snapshot of the settings file bytes, compared at the end for rows that must leave it
    // untouched.
    const QByteArray before = settingsText();

    f.create(answering(answer));
    if (prompted) {
        // The start-up box shows "unassigned" as its default value and is not masked, unlike the
        // License Key box, which is masked.
        QCOMPARE(f.dialogs.inputCaptions, QStringList{"Google Key"});
        QCOMPARE(f.dialogs.inputPrompts, QStringList{"Enter your Google Key here: "});
        QCOMPARE(f.dialogs.inputValues, QStringList{"unassigned"});
        QCOMPARE(f.dialogs.inputMasked, QList<bool>{false});
    } else {
        QCOMPARE(f.dialogs.inputCaptions, QStringList());
    }
    QCOMPARE(f.state().ServiceKey, key);
    QCOMPARE(f.state().KeyAcquired, acquired);
    QCOMPARE(f.dialogs.messages, messages);

    // The warning comes at activation while no stored key was found at start-up, even when one
    // was entered since.
    QVERIFY(f.showActive());
    // With a key found at start-up, waiting 100 ms gives a late warning time to show and then
    // proves none came; otherwise QTRY_COMPARE polls until KeyWarning is appended.
    if (acquired) {
        QTest::qWait(100);
        QCOMPARE(f.dialogs.messages, messages);
    } else {
        QTRY_COMPARE(f.dialogs.messages, messages + QStringList{KeyWarning});
    }

    if (storedAfter) {
        // The settings file records the key path but not the key text itself, so the key must come
        // from the keyring when the next instance reads it back.
        QVERIFY(keyPathExists());
        QVERIFY(!settingsText().contains(key.toUtf8()));
        verifyStoredKey(key);
    } else if (stored != Stored::Unwritable) {
        QCOMPARE(settingsText(), before);
    }
    if (stored == Stored::Unwritable)
        QVERIFY(QFileInfo(DataPaths::settingsFile()).isDir());
}

// For example, "plain text replaced by the keyring" starts with "plain key 3" in clear, types
// "button key 3" in the box, expects that as the key with no messages, and afterwards neither
// string in the file.
void TestKeyStore::licenseKeyButton_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("plainKey"); // a plain-text value of an earlier write
    QTest::addColumn<QString>("before");   // ServiceKey after start-up
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("cancelled while the key path is missing")
        << Stored::Nothing << QString() << "unassigned" << std::optional<QString>() << "unassigned"
        << QStringList{CreatingKey};
    QTest::newRow("entered while the key path is missing")
        << Stored::Nothing << QString() << "unassigned" << std::optional<QString>("button key 2")
        << "button key 2" << QStringList{CreatingKey};
    QTest::newRow("plain text replaced by the keyring")
        << Stored::PlainText << "plain key 3"
        << "plain key 3" << std::optional<QString>("button key 3") << "button key 3" << QStringList();
    // Cancelling the box still moves the plain value into the keyring: the next instance reads
    // "plain key 4" back while the file no longer holds it.
    QTest::newRow("plain text written again on cancel")
        << Stored::PlainText << "plain key 4"
        << "plain key 4" << std::optional<QString>() << "plain key 4" << QStringList();
}

void TestKeyStore::licenseKeyButton()
{
    QFETCH(Stored, stored);
    QFETCH(QString, plainKey);
    QFETCH(QString, before);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, after);
    QFETCH(QStringList, messages);
    prepare(stored, plainKey);

    ScriptedDialogs script;
    // With no stored key a start-up prompt comes first; cancelling it makes sure the second
    // scripted answer goes to the button's box.
    if (stored == Stored::Nothing)
        script.inputs.push_back(std::nullopt); // the start-up prompt
    script.inputs.push_back(answer);
    f.create(std::move(script));
    QCOMPARE(f.state().ServiceKey, before);
    const bool acquired = f.state().KeyAcquired;
    // Number of input boxes shown before the click; mid(shown) then keeps only the button's box.
    const int shown = int(f.dialogs.inputCaptions.size());

    QPushButton *button = f.form1().findChild<QPushButton *>(QStringLiteral("KeyButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("License Key"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.dialogs.inputCaptions.mid(shown), QStringList{"Enter Google Key"});
    QCOMPARE(f.dialogs.inputPrompts.mid(shown), QStringList{KeyPrompt});
    // The box is filled in with the current key, so "plain key 4" is offered again and returned
    // unchanged on cancel.
    QCOMPARE(f.dialogs.inputValues.mid(shown), QStringList{before});
    QCOMPARE(f.dialogs.inputMasked.mid(shown), QList<bool>{true});
    QCOMPARE(f.dialogs.messages, messages);
    QCOMPARE(f.state().ServiceKey, after);
    // The button changes the key but not KeyAcquired, which keeps its start-up value.
    QCOMPARE(f.state().KeyAcquired, acquired);

    const QByteArray file = settingsText();
    // Neither the new key nor the earlier plain one may stay in the file; verifyStoredKey then
    // proves the new key is in the keyring.
    QVERIFY2(!file.contains(after.toUtf8()), file.constData());
    if (!plainKey.isEmpty())
        QVERIFY2(!file.contains(plainKey.toUtf8()), file.constData());
    verifyStoredKey(after);
}

void TestKeyStore::keyringThatNeverAnswers_data()
{
    QTest::addColumn<bool>("atStartUp");
    QTest::newRow("reading at start-up") << true;
    QTest::newRow("writing from the button") << false;
}

void TestKeyStore::keyringThatNeverAnswers()
{
    QFETCH(bool, atStartUp);
    // KeyringMarker makes start-up read from the keyring; with EmptyKeyPath start-up does not
    // prompt, so the keyring call under test is the button's write.
    prepare(atStartUp ? Stored::KeyringMarker : Stored::EmptyKeyPath);
    const QByteArray before = settingsText();
    QElapsedTimer clock;
    {
        // The daemon stays stopped for the whole block, including the click, and runs again at the
        // closing brace.
        FrozenKeyring frozen(qgetenv("QM_TEST_KEYRING_PID").toLongLong());
        clock.start();
        ScriptedDialogs script;
        // Used by the button's box; in the start-up row no prompt comes, so it goes unused.
        script.inputs.push_back(QStringLiteral("hung key 5"));
        f.create(std::move(script));
        if (!atStartUp)
            QTest::mouseClick(f.form1().KeyButton, Qt::LeftButton);
        // The program must give up on a silent keyring on its own within 20 s rather than hang the
        // interface.
        QVERIFY2(clock.elapsed() < 20000, "the program waited too long for the keyring");
    }
    // Exactly one message, naming the unreachable keyring; the typed key is kept in memory, and
    // the unchanged file shows no key path was recorded for a write the keyring never confirmed.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages[0].contains(KeyringUnreachable), qPrintable(f.dialogs.messages[0]));
    QVERIFY(f.state().KeyAcquired);
    QCOMPARE(f.state().ServiceKey, atStartUp ? QStringLiteral("unassigned") : QStringLiteral("hung key 5"));
    QCOMPARE(settingsText(), before);
}

void TestKeyStore::searchesCarryTheStoredKey_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<std::optional<QString>>("entered"); // at a first start
    QTest::addColumn<QString>("sent");

    QTest::newRow("key path without the value")
        << Stored::EmptyKeyPath << std::optional<QString>() << "unassigned";
    QTest::newRow("key from the keyring")
        << Stored::Nothing << std::optional<QString>("sent key 6") << "sent key 6";
}

void TestKeyStore::searchesCarryTheStoredKey()
{
    QFETCH(Stored, stored);
    QFETCH(std::optional<QString>, entered);
    QFETCH(QString, sent);
    prepare(stored);
    // A first run stores the entered key and exits, so the run under test starts with the key only
    // in the keyring.
    if (entered) {
        f.create(answering(entered));
        f.destroy();
    }
    QTemporaryDir log;
    ServerProcess responder;
    QVERIFY2(responder.start(ServerProcess::responderPath(), {"--log", log.path()}),
             qPrintable(responder.errorString()));
    // Set after that first run, so only the run under test talks to the responder.
    ProgramFixture::setService(QStringLiteral("SearchEndpointUrl"), responder.baseUrl() + "/search/beta2");
    f.create();
    QCOMPARE(f.dialogs.inputCaptions, QStringList());
    f.form1().SearchEdit1->setEditText(QStringLiteral("fish"));
    // Twenty results are fetched ten per call, at starts 0 and 10, which is why exactly two POST
    // calls are expected.
    f.form1().NumResultsEdit2->setValue(20);
    QTest::mouseClick(f.form1().DoSearchButton2, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages, QStringList());

    int calls = 0;
    // The responder logs request-1, request-2 and so on; the first missing or empty file ends the
    // scan, and requests that are not POSTs are skipped.
    for (int n = 1;; ++n) {
        const QByteArray raw =
            ProgramFixture::readFile(log.filePath(QStringLiteral("request-%1.http").arg(n)));
        if (raw.isEmpty())
            break;
        if (!raw.startsWith("POST "))
            continue;
        ++calls;
        // Every search call must carry the key as the SOAP key element, exactly as stored, or
        // "unassigned" when no key was read.
        QVERIFY(raw.contains("<key xsi:type=\"xsd:string\">" + sent.toUtf8() + "</key>"));
    }
    QCOMPARE(calls, 2);
}

void TestKeyStore::getKeyMenuItemOpensTheSignupPage()
{
    prepare(Stored::EmptyKeyPath);
    f.create();
    QAction *item = f.form1().findChild<QAction *>(QStringLiteral("GetKeyMenuItem"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Get Google Licence Key"));
    // The item must be reachable from the Help menu, and that menu from the menu bar, not only
    // exist as a child of the form.
    QVERIFY(f.form1().HelpMenu->actions().contains(item));
    QVERIFY(f.form1().menuBar()->actions().contains(f.form1().HelpMenu->menuAction()));
    item->trigger();
    QCOMPARE(f.dialogs.messages, QStringList{GetKeyMessage});
    QTRY_COMPARE(ProgramFixture::readFile(browserRecord), (SignupUrl + "\n").toUtf8());
}

QM_TEST_MAIN(TestKeyStore)
#include "tst_keystore.moc"
