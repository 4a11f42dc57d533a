/*
 * Tests MhtWriter::build on its own, with no browser: from an address, a Content-Type header, the
 * HTML bytes and a title it must make an archive holding the page as its only part. compareArchive
 * checks the recorded address, the charset chosen and the unchanged body, and every line of the
 * archive must end in CR LF.
 */
#include "platform/MhtWriter.h"
#include "support/ArchiveReader.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>

class TestMhtWriter : public QObject
{
    Q_OBJECT

private slots:
    void archiveHoldsThePageAlone_data();
    void archiveHoldsThePageAlone();
};

void TestMhtWriter::archiveHoldsThePageAlone_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("html");
    // The charset the archive must declare, always lowercase.
    QTest::addColumn<QString>("charset");

    // The header's charset is taken over the page's own meta tag.
    QTest::newRow("the server's charset wins")
        << QByteArray("text/html; charset=ISO-8859-1")
        << QByteArray("<meta charset=\"windows-1252\"><p>caf\xe9</p>") << "iso-8859-1";
    QTest::newRow("quoted server charset")
        << QByteArray("text/html; charset=\"koi8-r\"") << QByteArray("<p>\xf0\xd2\xc9</p>") << "koi8-r";
    QTest::newRow("meta charset") << QByteArray("text/html")
                                  << QByteArray("<html><head><META Charset='windows-1252'></head>"
                                                "<body>\x93quoted\x94</body></html>")
                                  << "windows-1252";
    QTest::newRow("meta http-equiv, no Content-Type")
        << QByteArray()
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">") << "koi8-r";
    QTest::newRow("no charset anywhere")
        << QByteArray("text/html") << QByteArray("<p>caf\xc3\xa9</p>") << "utf-8";
    // A meta tag after 5000 bytes of spaces is not seen, so the utf-8 default applies.
    QTest::newRow("meta far past the start is not read")
        << QByteArray("text/html") << QByteArray(5000, ' ') + "<meta charset=\"koi8-r\">"
        << "utf-8";
    // Bytes that look like MIME syntax, a long line, bare LF and a NUL byte must all come back
    // unchanged.
    QTest::newRow("bytes and line ends kept")
        << QByteArray("text/html; charset=utf-8")
        << QByteArray("<p>a=b \t\nc\r\n") + QByteArray(300, 'x') + "\n--boundary\nFrom x\n.\n" + '\0' + "end"
        << "utf-8";
    QTest::newRow("empty page") << QByteArray() << QByteArray() << "utf-8";
}

void TestMhtWriter::archiveHoldsThePageAlone()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, html);
    QFETCH(QString, charset);
    // A port, an encoded space and a query check that the address is recorded exactly as given.
    const QString url = QStringLiteral("http://127.0.0.1:8/dir/page%20one.html?q=1");

    const QByteArray archive = MhtWriter::build({url, contentType, html, QStringLiteral("Caf\u00e9 title")});

    compareArchive(archive, url, charset, html);
    if (QTest::currentTestFailed())
        return;
    // Matches an LF at the start or after any character but CR; because the pages' own bare LFs
    // must still decode unchanged, the body cannot be copied into the archive raw.
    static const QRegularExpression bareLineFeed(QStringLiteral("(^|[^\r])\n"));
    QVERIFY2(!bareLineFeed.match(QString::fromLatin1(archive)).hasMatch(),
             "a MIME line does not end in CR LF");
}

QM_TEST_CORE_MAIN(TestMhtWriter)
#include "tst_mhtwriter.moc"
