// The service key store with no Secret Service reachable: the session bus address points at
// nothing, as on a desktop without a keyring daemon.
#include "KeyStoreFixture.h"
#include "support/TestEnvironment.h"

#include <QPushButton>

using namespace KeyStoreFixture;

class TestKeyStoreWithoutKeyring : public QObject
{
    Q_OBJECT
    ProgramFixture f;

private slots:
    void initTestCase()
    {
        // Before anything in this process talks to D-Bus; no bus listens there.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + TestEnvironment::root().toUtf8() + "/no-bus");
    }
    void init() { ProgramFixture::wipe(); }
    void cleanup() { f.destroy(); }

    void keyKeptInMemoryOnly_data();
    void keyKeptInMemoryOnly();
};

void TestKeyStoreWithoutKeyring::keyKeptInMemoryOnly_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("plainKey");
    QTest::addColumn<std::optional<QString>>("startupAnswer");
    QTest::addColumn<QString>("startupKey");
    QTest::addColumn<int>("startupMessages"); // of which the last says the keyring is not reachable

    QTest::newRow("first start, key entered")
        << Stored::Nothing << QString() << std::optional<QString>("memory key 1") << "memory key 1" << 2;
    QTest::newRow("stored in the keyring by an earlier run")
        << Stored::KeyringMarker << QString() << std::optional<QString>() << "unassigned" << 1;
    QTest::newRow("plain text from an earlier write")
        << Stored::PlainText << "plain key 2" << std::optional<QString>() << "plain key 2" << 0;
}

void TestKeyStoreWithoutKeyring::keyKeptInMemoryOnly()
{
    QFETCH(Stored, stored);
    QFETCH(QString, plainKey);
    QFETCH(std::optional<QString>, startupAnswer);
    QFETCH(QString, startupKey);
    QFETCH(int, startupMessages);
    prepare(stored, plainKey);

    ScriptedDialogs script;
    if (startupAnswer)
        script.inputs.push_back(startupAnswer);
    script.inputs.push_back(QStringLiteral("memory key 3")); // the "License Key" box
    f.create(std::move(script));
    QCOMPARE(f.state().ServiceKey, startupKey);
    QCOMPARE(f.dialogs.messages.size(), startupMessages);
    if (stored == Stored::Nothing)
        QCOMPARE(f.dialogs.messages.first(), CreatingKey);
    if (startupMessages > 0)
        QVERIFY2(f.dialogs.messages.last().contains(KeyringUnreachable),
                 qPrintable(f.dialogs.messages.last()));

    // A path made for a key the keyring refused was taken back: the button makes it again.
    QTest::mouseClick(f.form1().KeyButton, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages.size(), startupMessages + (stored == Stored::Nothing ? 2 : 1));
    QVERIFY2(f.dialogs.messages.last().contains(KeyringUnreachable), qPrintable(f.dialogs.messages.last()));
    QCOMPARE(f.state().ServiceKey, QStringLiteral("memory key 3"));

    // Nothing in clear, and no claim that the keyring holds a key; an earlier plain value stays.
    const QByteArray file = settingsText();
    QVERIFY2(!file.contains("memory key"), file.constData());
    QCOMPARE(file.contains("TheKeyInKeyring"), stored == Stored::KeyringMarker);
    if (!plainKey.isEmpty())
        QVERIFY(file.contains(plainKey.toUtf8()));

    // The next start still has no key, so it asks again rather than taking "unassigned".
    f.destroy();
    f.create();
    QCOMPARE(f.dialogs.inputCaptions.contains(QStringLiteral("Google Key")), stored == Stored::Nothing);
}

QM_TEST_MAIN(TestKeyStoreWithoutKeyring)
#include "tst_keystore_nokeyring.moc"
