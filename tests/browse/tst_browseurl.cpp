/*
 * Tests BrowseURL against a recording xdg-open script placed first in PATH. initTestCase writes
 * the script once, init clears the old record and puts the script's folder at the front of PATH,
 * and cleanup restores PATH. Each address must reach the script unchanged as its single argument.
 * A file named pwned in the current folder would show that shell syntax inside the address had
 * run.
 */
#include "platform/ExternalBrowser.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

// BrowseURL hands the address to the desktop's opener as one argument, never through a shell.
// A stand-in opener first in PATH writes each argument it gets on a line of its own.
class TestBrowseUrl : public QObject
{
    Q_OBJECT
    QString bin;
    QString record;
    // PATH as it was at start, restored after every test.
    QByteArray originalPath;

    // Splits the record into lines and drops the empty piece after the final newline, so
    // "1\nurl\n" gives {"1", url}.
    QStringList recordedArguments()
    {
        const QString text = QString::fromUtf8(ProgramFixture::readFile(record));
        QStringList lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        originalPath = qgetenv("PATH");
        bin = TestEnvironment::root() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        // The script writes to this path plus ".part" and then renames the file, so the test never
        // reads a half-written record.
        record = TestEnvironment::root() + "/arguments.txt";
        // The count first, then each argument: an address split in two would show as two.
        ProgramFixture::writeFile(
            bin + "/xdg-open", "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + record.toUtf8() +
                                   ".part'\nmv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
        // The script needs execute permission, or the PATH lookup finds nothing to run.
        QVERIFY(
            QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void init()
    {
        QFile::remove(record);
        // The script's folder goes first, so it is found before any other opener.
        qputenv("PATH", bin.toUtf8() + ":" + originalPath);
    }
    void cleanup() { qputenv("PATH", originalPath); }

    void passesTheAddressAsItsOnlyArgument_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "http://127.0.0.1:47731/pub/quillmoor/Quillmoor.htm";
        QTest::newRow("query") << "http://example.org/search?q=a&start=10";
        QTest::newRow("spaces and quotes") << "http://example.org/a b/\"quoted\" 'single'";
        QTest::newRow("shell syntax")
            << "http://example.org/;touch${IFS}pwned;$(touch pwned)`touch pwned`|x>y";
    }
    void passesTheAddressAsItsOnlyArgument()
    {
        QFETCH(QString, url);
        // pwned is looked for in the current folder, where any command run from the address would
        // create it.
        const QString pwned = QDir::current().filePath("pwned");
        QFile::remove(pwned);
        QVERIFY(BrowseURL(url));
        // The opener may run after BrowseURL returns, so the test waits for the record.
        QTRY_VERIFY(QFileInfo::exists(record));
        QCOMPARE(recordedArguments(), QStringList({"1", url}));
        QVERIFY(!QFileInfo::exists(pwned));
    }

    void falseWithoutAnOpener()
    {
        // PATH names only a folder that does not exist, so there is no opener: BrowseURL must
        // return false and nothing gets recorded.
        qputenv("PATH", (TestEnvironment::root() + "/no-such-folder").toUtf8());
        QVERIFY(!BrowseURL("http://example.org/"));
        QVERIFY(!QFileInfo::exists(record));
    }
};

QM_TEST_CORE_MAIN(TestBrowseUrl)
#include "tst_browseurl.moc"
