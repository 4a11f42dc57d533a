/*
 * Tests opening pages in the program's browser and saving the shown page as an MHT archive through
 * the main window's menu. Each test starts from a wiped data folder, with a Python HTTP server
 * serving one Latin-1 page from a temporary site folder, a separate output folder, and a newly
 * created program; cleanup destroys the program and then stops the server. File dialog answers are
 * queued in f.dialogs.fileNames before a menu action is triggered, and message boxes are collected
 * in f.dialogs.messages. Save tests then check the files under the output folder, the save
 * dialog's remembered folder and name, and the archive's URL, charset and body through
 * compareArchive.
 */
#include "browse/PageLoading.h"
#include "platform/WebBrowser.h"
#include "support/ArchiveReader.h"
#include "support/LocalSite.h"
#include "support/ProgramFixture.h"
#include "support/ServerProcess.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace {

// Milliseconds each QTRY wait polls for a page or document to appear before the test fails.
constexpr int kLoadTimeout = 15000;

// Latin-1 bytes with LF line ends: the archive must carry both unchanged.
const QByteArray kPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"iso-8859-1\"><title>Caf\xe9 page</title>"
    "</head>\n<body><p>Saved caf\xe9 text</p></body></html>\n";
// The title of kPage decoded as Latin-1, so a match shows that the page's charset was honoured
// rather than the bytes being read as UTF-8.
const QString kPageTitle = QStringLiteral("Caf\u00e9 page");
// The body paragraph of kPage as decoded text, compared with the engine's trimmed plain text of
// the opened archive.
const QString kPageText = QStringLiteral("Saved caf\u00e9 text");

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Collects full paths of files only, hidden and system ones included, in dir and all its
// subfolders; folders are not listed, so the empty "pages" and "v1.2" folders a test creates do
// not count as output.
QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestPageIo : public QObject
{
    Q_OBJECT
    ProgramFixture f;
    ServerProcess server;
    std::unique_ptr<QTemporaryDir> site; // served over HTTP
    std::unique_ptr<QTemporaryDir> out;  // where archives go

    // The port is chosen anew at each start, so this address is only valid after init has started
    // the server.
    QString pageUrl() const { return server.baseUrl() + QStringLiteral("/page.html"); }
    WebBrowser &mainBrowser() { return *f.form1().Webbrowser1; }
    // Returns false if the page does not finish loading at its own address within the wait.
    bool showWebPage()
    {
        return waitForComplete(
            mainBrowser(), [&] { mainBrowser().Navigate(pageUrl()); }, pageUrl());
    }
    // Chooses path in the save dialog of "Save Current Page as MHT File".
    void saveAs(const QString &path)
    {
        // The answer is queued first; the action takes it when it asks for a file name.
        f.dialogs.fileNames.push_back(path);
        f.form1().SavePageMHTMenuItem->trigger();
    }

private slots:
    void init()
    {
        // Removes the program's data folder so no state carries over from the previous test.
        ProgramFixture::wipe();
        // The program works in its data folder, which wipe() has just removed; the server
        // starts from here.
        QDir::setCurrent(TestEnvironment::root());
        // Replacing the pointers deletes the previous test's temporary folders along with their
        // contents.
        site = std::make_unique<QTemporaryDir>();
        out = std::make_unique<QTemporaryDir>();
        // The extension rule looks for a dot anywhere in the path, so the test folders have none.
        QVERIFY2(!out->path().contains(QLatin1Char('.')), qPrintable(out->path()));
        // The server serves these bytes as they are, so the archive body can be compared with
        // kPage byte for byte.
        ProgramFixture::writeFile(site->filePath(QStringLiteral("page.html")), kPage);
        // "-u" keeps the server's output unbuffered so the port line can be read at once, and port
        // "0" lets the system pick a free one; a failed start shows the server's error text.
        QVERIFY2(
            server.start(QStringLiteral("python3"),
                         {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site->path()},
                         QRegularExpression(QStringLiteral("port (\\d+)"))),
            qPrintable(server.errorString()));
        // The program is created last, once the server and folders it will use exist.
        f.create();
    }
    void cleanup()
    {
        // The program goes first so it is gone before its server address stops answering; stop is
        // also reached after a test has already stopped the server.
        f.destroy();
        server.stop();
    }

    void showHtmlNeedsADocumentAndTheLastCallWins();
    void openPageFromDiskShowsTheFile();
    void saveWritesAnArchiveOfThePageAtTheAddress_data();
    void saveWritesAnArchiveOfThePageAtTheAddress();
    void savedArchiveOpensInTheBrowser();
    void failedSaveLeavesNoFileAndKeepsTheFolder_data();
    void failedSaveLeavesNoFileAndKeepsTheFolder();
    void saveWithoutADocumentSaysSo();
};

void TestPageIo::showHtmlNeedsADocumentAndTheLastCallWins()
{
    // A browser of its own with the program's profile, which has never navigated anywhere.
    WebBrowser browser(WebBrowser::programProfile(ProgramFixture::dataDir()));
    const QStringList first = {"<html><head><title>First</title></head>",
                               "<body><p>first text</p></body></html>"};
    const QStringList second = {"<html><head><title>Second</title></head>",
                                "<body><p>second text</p></body></html>"};

    QVERIFY(!ShowHtml(&browser, &first)); // never showed a page: no document yet
    // Even the call that failed leaves the browser with a document shortly after.
    QTRY_VERIFY_WITH_TIMEOUT(browser.Document(), kLoadTimeout);

    QVERIFY(ShowHtml(&browser, &first));
    // Two calls in a row: only the second page's title and text may remain once loading ends.
    QVERIFY(ShowHtml(&browser, &second));
    QTRY_VERIFY_WITH_TIMEOUT(browser.Document() && !browser.Busy() && browser.Document()->title == u"Second",
                             kLoadTimeout);
    QVERIFY2(browser.Document()->innerText.contains(QStringLiteral("second text")),
             qPrintable(browser.Document()->innerText));
    // HTML shown from memory does not change the address, which stays about:blank.
    QCOMPARE(browser.LocationURL(), QStringLiteral("about:blank"));
}

void TestPageIo::openPageFromDiskShowsTheFile()
{
    // The space in the name checks that the opened address is reported encoded.
    const QString path = out->filePath(QStringLiteral("saved page.html"));
    ProgramFixture::writeFile(path, kPage);
    f.dialogs.fileNames.push_back(path);

    QVERIFY(waitForComplete(
        mainBrowser(), [&] { f.form1().OpenPageMenuItem->trigger(); }, fileUrl(path)));
    QCOMPARE(mainBrowser().Document()->title, kPageTitle);
    QVERIFY(f.dialogs.messages.isEmpty());
}

// The rows cover the extension rule and the three kinds of page: ".mht" is appended only when no
// dot appears anywhere in the chosen path, so a dot in a folder name such as "v1.2" also leaves
// the name as chosen.
void TestPageIo::saveWritesAnArchiveOfThePageAtTheAddress_data()
{
    QTest::addColumn<QString>("source"); // what the main browser shows: "web", "disk" or "memory"
    QTest::addColumn<QString>("chosen"); // in the save dialog, relative to the output folder
    QTest::addColumn<QString>("saved");

    QTest::newRow("no dot: .mht appended") << "web"
                                           << "pages/page"
                                           << "pages/page.mht";
    QTest::newRow("dot only in a folder: nothing appended") << "web"
                                                            << "v1.2/page"
                                                            << "v1.2/page";
    QTest::newRow("another extension kept") << "web"
                                            << "pages/page.html"
                                            << "pages/page.html";
    QTest::newRow("page opened from disk") << "disk"
                                           << "pages/disk"
                                           << "pages/disk.mht";
    // The archive holds the page at the browser's address, not the HTML shown from memory, so
    // about:blank with an empty body and utf-8 is expected.
    QTest::newRow("page shown from memory: about:blank is saved") << "memory"
                                                                  << "pages/memory"
                                                                  << "pages/memory.mht";
}

void TestPageIo::saveWritesAnArchiveOfThePageAtTheAddress()
{
    QFETCH(QString, source);
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    // Both folders are made for every row so each chosen path has an existing folder and only the
    // archive appears as a file.
    QVERIFY(QDir(out->path()).mkpath(QStringLiteral("pages")));
    QVERIFY(QDir(out->path()).mkpath(QStringLiteral("v1.2")));

    // Expected archive contents for the "web" row; the other rows overwrite them below.
    QString url = pageUrl();
    QByteArray body = kPage;
    QString charset = QStringLiteral("iso-8859-1");
    // The web page is always shown first, so the "disk" and "memory" rows replace a page that is
    // already loaded.
    QVERIFY(showWebPage());
    if (source == u"disk") {
        const QString path = site->filePath(QStringLiteral("page.html"));
        url = fileUrl(path);
        QVERIFY(waitForComplete(
            mainBrowser(), [&] { mainBrowser().Navigate("file://" + path); }, url));
    } else if (source == u"memory") {
        const QStringList lines = {"<html><head><title>Memory page</title></head>",
                                   "<body>in memory</body></html>"};
        // This call succeeds because the web page left a document.
        QVERIFY(ShowHtml(&mainBrowser(), &lines));
        QTRY_VERIFY_WITH_TIMEOUT(mainBrowser().Document()->title == u"Memory page", kLoadTimeout);
        url = QStringLiteral("about:blank");
        body.clear();
        charset = QStringLiteral("utf-8");
    }

    saveAs(out->filePath(chosen));

    // Any message box means the save failed; its text is printed.
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(" | ")));
    const QString savedPath = out->filePath(saved);
    // Exactly one file, at the expected name, under the whole output tree.
    QCOMPARE(filesUnder(out->path()), QStringList{savedPath});
    // After a save the dialog starts next time in the saved file's folder, given with a trailing
    // slash, and with its full path as the file name.
    QCOMPARE(f.form1().SaveDialog1InitialDir, QFileInfo(savedPath).path() + QLatin1Char('/'));
    QCOMPARE(f.form1().SaveDialog1FileName, savedPath);

    compareArchive(ProgramFixture::readFile(savedPath), url, charset, body);
    if (QTest::currentTestFailed())
        return;
}

void TestPageIo::savedArchiveOpensInTheBrowser()
{
    // The archive is made from the served page, with no name extension, so ".mht" is appended.
    QVERIFY(showWebPage());
    saveAs(out->filePath(QStringLiteral("page")));
    const QString archive = out->filePath(QStringLiteral("page.mht"));
    QVERIFY2(QFile::exists(archive), qPrintable(f.dialogs.messages.join(" | ")));

    // A second browser with the same profile opens the archive, as the user would.
    WebBrowser viewer(WebBrowser::programProfile(ProgramFixture::dataDir()));
    QVERIFY(waitForComplete(
        viewer, [&] { viewer.Navigate("file://" + archive); }, fileUrl(archive)));
    QCOMPARE(viewer.LocationName(), kPageTitle);
    // The engine's own text of the page: archives are shown with scripts off, so this does not
    // depend on the snapshot script.
    QString text;
    // The text arrives later through the callback, so the next line polls until it is set.
    viewer.view()->page()->toPlainText([&text](const QString &t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), kLoadTimeout);
    QCOMPARE(text.trimmed(), kPageText);
}

void TestPageIo::failedSaveLeavesNoFileAndKeepsTheFolder_data()
{
    // failure names what is broken before saving: the server stopped, the page file deleted so the
    // server answers 404, or empty for the "folder missing" row, whose chosen folder does not
    // exist.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("message"); // a part of the error box's text

    QTest::newRow("server gone") << "stop server"
                                 << "page"
                                 << "Cannot reach";
    QTest::newRow("HTTP error status") << "remove page"
                                       << "page"
                                       << "HTTP status 404";
    QTest::newRow("folder missing") << ""
                                    << "missing/page"
                                    << "Cannot write";
}

void TestPageIo::failedSaveLeavesNoFileAndKeepsTheFolder()
{
    QFETCH(QString, failure);
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QVERIFY(showWebPage());
    // The fetch errors must name this address; the write error row is let off that check.
    const QString url = pageUrl();
    if (failure == u"stop server")
        server.stop();
    else if (failure == u"remove page")
        QVERIFY(QFile::remove(site->filePath(QStringLiteral("page.html"))));

    saveAs(out->filePath(chosen));

    // Exactly one error box, whose text holds the row's part.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(message), qPrintable(f.dialogs.messages.first()));
    QVERIFY2(f.dialogs.messages.first().contains(url) || failure.isEmpty(),
             qPrintable(f.dialogs.messages.first()));
    // No archive is left behind, not even a partial one.
    QCOMPARE(filesUnder(out->path()), QStringList());
    // After a failure the dialog's folder stays at the program's folder instead of moving to the
    // chosen one.
    QCOMPARE(f.form1().SaveDialog1InitialDir, f.state().ProgramDir);
    // What failed was the fetch or the write: the page is still on screen.
    QCOMPARE(mainBrowser().Document()->title, kPageTitle);
}

void TestPageIo::saveWithoutADocumentSaysSo()
{
    // A newly created program has not navigated, so the main browser has no document.
    QVERIFY(!mainBrowser().Document());
    saveAs(out->filePath(QStringLiteral("page")));

    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Document not loaded")});
    QCOMPARE(filesUnder(out->path()), QStringList());
    // No error stopped the command, so the dialog moves to the chosen folder as after a save.
    QCOMPARE(f.form1().SaveDialog1InitialDir, out->path() + QLatin1Char('/'));
    // The chosen name still gets ".mht", as for a saved page.
    QCOMPARE(f.form1().SaveDialog1FileName, out->filePath(QStringLiteral("page.mht")));
}

QM_TEST_MAIN(TestPageIo)
#include "tst_pageio.moc"
