/*
 * Tests WebBrowser, a widget built on Qt WebEngine, against pages that a local python3 http.server
 * serves from a temporary folder. initTestCase writes kPages to that folder and starts the server,
 * and cleanupTestCase stops it. Each test makes its own WebBrowser on the one shared profile. It
 * then drives the browser through Navigate, LoadHtml, Refresh2, history steps or page scripts. It
 * checks the events the browser emits, its Busy flag and the DocumentSnapshot from Document().
 * Most loads go through load(), which passes a navigation step and the address expected at
 * completion to waitForComplete.
 */
#include "platform/ServiceSettings.h"
#include "platform/WebBrowser.h"
#include "support/LocalSite.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <functional>

namespace {

// Milliseconds that each load, signal wait or polled condition is given before the test fails:
// 15000 ms is 15 s.
constexpr int kLoadTimeout = 15000;

// Scripts that change the selection, each with the selection type expected once it has run.
using SelectionSteps = QList<QPair<QString, QString>>;

} // namespace

class TestWebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void documentIsNullBeforeFirstLoad();
    void navigateRaisesEventsInOrder();
    void navigateTakesEveryAddressForm_data();
    void navigateTakesEveryAddressForm();
    void refreshTakesAFreshSnapshot();
    void loadHtmlShowsTheGivenDocument();
    void hoveringALinkShowsItsAddress();
    void snapshotReadsTheDocument();
    void staleSnapshotIsDropped();
    void stopEndsALoadThatNeverFinishes();
    void historySteps();
    void subframeNavigationsAreReported_data();
    void subframeNavigationsAreReported();
    void frameNavigationCompletesOnItsOwn();
    void errorPageCompletesTheNavigation();
    void newWindow_data();
    void newWindow();
    void selectionTypeFollowsTheSelection_data();
    void selectionTypeFollowsTheSelection();
    void profileKeepsStorageUnderDataDir();

private:
    QString url(const QString &path) const { return m_base + QLatin1Char('/') + path; }
    // Succeeds only if the load completes at the same url(path) it was sent to. The navigation is
    // handed to waitForComplete as a callable rather than run here.
    bool load(WebBrowser &browser, const QString &path)
    {
        return waitForComplete(
            browser, [&] { browser.Navigate(url(path)); }, url(path));
    }

    // Holds the served files; the folder and everything in it are removed when the test object
    // goes.
    QTemporaryDir m_site;
    // The python3 http.server process that serves m_site for the whole run.
    QProcess m_server;
    QString m_base;
    // The program's data folder, which ends in a separator because the checks append "webengine/"
    // directly.
    QString m_dataDir;
    // Shared by every browser made in the tests; the test object does not delete it, since its
    // parent is qApp.
    QWebEngineProfile *m_profile = nullptr;
};

namespace {

// Kept below the test class: moc misreads some of these raw strings and would miss the class.
// Pages served by the local server. The script in links.html tries to fool the snapshot the way
// a page's own scripts could, by shadowing the title and the link list.
const QList<QPair<QString, QByteArray>> kPages = {
    {"dir/links.html", R"(<!DOCTYPE html><html><head><title>Link list</title>
<script>
  Object.defineProperty(document, 'title', {get: () => 'spoofed'});
  Object.defineProperty(document, 'links', {get: () => []});
</script></head>
<body><p>Hello <b>link</b> world</p>
<a href="second.html">second</a>
<a name="no-href">not a link</a>
<a href="/sub/deep.html?q=a%20b#part">deep</a>
<a href="../up.html">up</a>
<img src="dot.png" id="logo" title="Dot title" alt="">
<a href="http://127.0.0.1:9/elsewhere.html">elsewhere</a>
<map name="m"><area href="area.html" shape="rect" coords="0,0,1,1"></map>
</body></html>)"},
    {"dir/odd #1?.html", "<!DOCTYPE html><title>Odd file</title><p>odd</p>"},
    {"dir/second.html", "<!DOCTYPE html><title>Second</title><p>two</p>"},
    {"dir/third.html", "<!DOCTYPE html><title>Third</title><p>three</p>"},
    {"dir/inner.html", "<!DOCTYPE html><title>Inner</title><p>inner</p>"},
    {"dir/left.html", "<!DOCTYPE html><title>Left</title><p>left</p>"},
    {"dir/iframe.html",
     R"(<!DOCTYPE html><title>Iframe</title><p>outer</p><iframe src="inner.html"></iframe>)"},
    {"dir/frameset.html", R"(<html><head><title>Frames</title></head>
<frameset cols="50%,50%"><frame src="left.html"><frame src="inner.html"></frameset></html>)"},
    {"dir/popup.html", R"(<!DOCTYPE html><title>Opener</title><p>opener</p>
<script>window.addEventListener('load', () => { window.open('second.html'); });</script>)"},
};

} // namespace

// Sets up the site once for all tests. It writes each kPages entry, creating its subfolder, and
// adds the 1×1 image that links.html refers to as dot.png. Then it starts the server and learns
// its port.
void TestWebBrowser::initTestCase()
{
    QVERIFY(m_site.isValid());
    for (const auto &[path, html] : kPages) {
        QFile file(m_site.filePath(path));
        // QFile does not create folders, so "dir/" has to exist before the first page can be
        // written.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html);
    }
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QVERIFY(dot.save(m_site.filePath("dir/dot.png")));

    // http.server logs every request to stderr; that output is dropped so that only the startup
    // banner is read from stdout.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the OS pick a free port, so parallel runs cannot clash. -u turns off Python's
    // output buffering, so the banner reaches the pipe as soon as it is printed.
    m_server.start("python3",
                   {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", m_site.path()});
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    // canReadLine is true only once a whole line, newline included, has arrived; the wait lasts up
    // to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 10000);
    const QString banner = QString::fromUtf8(m_server.readLine());
    // Takes the digits after "port " in the banner. A banner without them fails here, and the
    // banner is printed as the message.
    const auto match = QRegularExpression(R"(port (\d+))").match(banner);
    QVERIFY2(match.hasMatch(), qPrintable(banner));
    m_base = "http://127.0.0.1:" + match.captured(1);

    m_dataDir = DataPaths::programDir();
    // The profile is fetched once here. profileKeepsStorageUnderDataDir checks that a later call
    // returns this same object.
    m_profile = WebBrowser::programProfile(m_dataDir);
    QVERIFY(m_profile);
}

void TestWebBrowser::cleanupTestCase()
{
    // Skipped if the server never started or has already exited. Otherwise it sends SIGTERM to the
    // process id and waits up to 10 s for the exit.
    if (m_server.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_server.processId()), SIGTERM);
        m_server.waitForFinished(10000);
    }
}

// A fresh browser has no snapshot and is not busy. The snapshot stays null after DownloadBegin and
// appears only once the load has finished, so it is polled rather than read right away.
void TestWebBrowser::documentIsNullBeforeFirstLoad()
{
    WebBrowser browser(m_profile);
    QCOMPARE(browser.Document(), nullptr);
    QVERIFY(!browser.Busy());

    QSignalSpy begun(&browser, &WebBrowser::DownloadBegin);
    browser.Navigate(url("dir/second.html"));
    QVERIFY(begun.wait(kLoadTimeout));
    QCOMPARE(browser.Document(), nullptr); // started is not loaded
    QTRY_VERIFY_WITH_TIMEOUT(browser.Document(), kLoadTimeout);
    QCOMPARE(browser.Document()->url, url("dir/second.html"));
}

// Records every event in arrival order and checks them against one fixed sequence. It also checks
// that Busy() holds while the load runs, and that the snapshot already exists when
// NavigateComplete2 fires.
void TestWebBrowser::navigateRaisesEventsInOrder()
{
    WebBrowser browser(m_profile);
    QStringList events;
    QList<int> progress;
    // Starts true and is ANDed with Busy() at DownloadBegin and at each progress step below 100. A
    // single idle reading during the load makes it false for good.
    bool busyWhileLoading = true;
    QString documentAtComplete;
    connect(&browser, &WebBrowser::BeforeNavigate2, this,
            [&](const QString &u) { events << "BeforeNavigate2 " + u; });
    connect(&browser, &WebBrowser::DownloadBegin, this, [&] {
        events << "DownloadBegin";
        busyWhileLoading = busyWhileLoading && browser.Busy();
    });
    connect(&browser, &WebBrowser::ProgressChange, this, [&](int p, int max) {
        // A run of consecutive progress events is logged as one entry, so the number of steps the
        // engine reports does not matter. For example, 10, 60, 100 give one "ProgressChange".
        if (events.isEmpty() || events.last() != "ProgressChange")
            events << "ProgressChange";
        QCOMPARE(max, 100);
        progress << p;
        // The step at 100 is left out of the Busy check because the load may already count as
        // ended when it arrives.
        if (p < 100)
            busyWhileLoading = busyWhileLoading && browser.Busy();
    });
    connect(&browser, &WebBrowser::DownloadComplete, this, [&] { events << "DownloadComplete"; });
    connect(&browser, &WebBrowser::NavigateComplete2, this, [&](const QString &u) {
        events << "NavigateComplete2 " + u;
        // Records what the snapshot holds at the moment of completion. "(none)" would show that
        // the event came before the snapshot existed.
        documentAtComplete = browser.Document() ? browser.Document()->url : QString("(none)");
    });

    const QString target = url("dir/second.html");
    QVERIFY(load(browser, "dir/second.html"));
    // The expected order: the BeforeNavigate2 request, then the download starts, progress runs,
    // the download ends, and the navigation completes at the same address.
    const QStringList expected = {"BeforeNavigate2 " + target, "DownloadBegin", "ProgressChange",
                                  "DownloadComplete", "NavigateComplete2 " + target};
    QCOMPARE(events, expected);
    QVERIFY(busyWhileLoading);
    QVERIFY(!browser.Busy());
    QCOMPARE(progress.last(), 100);
    QCOMPARE(documentAtComplete, target);
    QCOMPARE(browser.LocationURL(), target);
    QCOMPARE(browser.LocationName(), QString("Second"));
}

// Each row gives an address as typed, the URL the browser should report and the title the snapshot
// should hold.
void TestWebBrowser::navigateTakesEveryAddressForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expectedUrl");
    QTest::addColumn<QString>("expectedTitle");
    QTest::newRow("http") << url("dir/second.html") << url("dir/second.html") << "Second";
    // The file name holds a space, "#" and "?", which would be read as a fragment and a query if
    // the text were parsed as a URL.
    const QString odd = m_site.filePath("dir/odd #1?.html");
    QTest::newRow("file path with # ? and space")
        << "file://" + odd << QUrl::fromLocalFile(odd).toString(QUrl::FullyEncoded) << "Odd file";
    // about:blank has no title element, so the snapshot's title is expected to be empty.
    QTest::newRow("about:blank") << "about:blank"
                                 << "about:blank"
                                 << "";
}

void TestWebBrowser::navigateTakesEveryAddressForm()
{
    QFETCH(QString, address);
    QFETCH(QString, expectedUrl);
    QFETCH(QString, expectedTitle);
    WebBrowser browser(m_profile);
    // Waits for completion at the encoded form, so an address that was mangled on the way in never
    // completes as expected.
    QVERIFY(waitForComplete(
        browser, [&] { browser.Navigate(address); }, expectedUrl));
    QCOMPARE(browser.LocationURL(), expectedUrl);
    QCOMPARE(browser.Document()->url, expectedUrl);
    QCOMPARE(browser.Document()->title, expectedTitle);
}

// LoadHtml replaces an http page with given markup and completes at about:blank. The title and the
// "é" must both come through, which also checks that the text keeps its encoding.
void TestWebBrowser::loadHtmlShowsTheGivenDocument()
{
    WebBrowser browser(m_profile);
    QVERIFY(load(browser, "dir/second.html"));
    QVERIFY(waitForComplete(
        browser, [&] { browser.LoadHtml("<title>Made here</title><p>made \u00e9 here</p>"); },
        "about:blank"));
    QCOMPARE(browser.LocationName(), QString("Made here"));
    QCOMPARE(browser.Document()->title, QString("Made here"));
    QVERIFY2(browser.Document()->innerText.contains("made \u00e9 here"),
             qPrintable(browser.Document()->innerText));
}

// The page file is rewritten between loads, so Refresh2 only passes if it fetches the file again
// rather than reusing the first snapshot.
void TestWebBrowser::refreshTakesAFreshSnapshot()
{
    // The server's Last-Modified has whole seconds; each version gets its own so a reload
    // cannot be answered with "not modified".
    const auto writePage = [&](const QByteArray &text, int age) {
        QFile file(m_site.filePath("dir/changing.html"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<!DOCTYPE html><title>Changing</title><p>" + text + "</p>");
        // The data is written out before the time is set. If buffered bytes were written later, at
        // close, they would reset the modification time to the present.
        QVERIFY(file.flush());
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
    };
    writePage("first version", 60);
    WebBrowser browser(m_profile);
    QVERIFY(load(browser, "dir/changing.html"));
    // Confirms the first version was really served, so that the text after Refresh2 proves the
    // page was fetched again.
    QVERIFY(browser.Document()->innerText.contains("first version"));

    // Age 0 stamps this version one minute later than the first, so the two Last-Modified values
    // differ.
    writePage("second version", 0);
    QVERIFY(waitForComplete(
        browser, [&] { browser.Refresh2(); }, url("dir/changing.html")));
    QVERIFY2(browser.Document()->innerText.contains("second version"),
             qPrintable(browser.Document()->innerText));
}

// The window must be shown and exposed, because synthetic mouse moves need a real surface. The
// test then checks that StatusTextChange reports a link's address on hover and empty text when the
// pointer leaves.
void TestWebBrowser::hoveringALinkShowsItsAddress()
{
    WebBrowser browser(m_profile);
    browser.resize(400, 300);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(load(browser, "dir/links.html"));

    QVariant box;
    // Asks the page for the centre of the second.html link's box, which is returned as a
    // two-element list.
    browser.view()->page()->runJavaScript(
        "(function () { const r = document.querySelector('a[href=\"second.html\"]').getBoundingClientRect();"
        " return [r.x + r.width / 2, r.y + r.height / 2]; })()",
        [&](const QVariant &v) { box = v; });
    // runJavaScript answers asynchronously, so the callback's result is polled until it is valid.
    QTRY_VERIFY_WITH_TIMEOUT(box.isValid(), kLoadTimeout);
    const QPoint centre(box.toList().at(0).toInt(), box.toList().at(1).toInt());

    QSignalSpy status(&browser, &WebBrowser::StatusTextChange);
    // The view's focus proxy is the widget that takes the synthetic mouse events.
    QWidget *surface = browser.view()->focusProxy();
    QVERIFY(surface);
    // Puts the pointer at a known spot off the link first, so the next move is an entry onto the
    // link.
    QTest::mouseMove(surface, QPoint(1, 1));
    QTest::mouseMove(surface, centre);
    QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(0).toString() == url("dir/second.html"),
                             kLoadTimeout);
    // A point near the far corner of the 400×300 widget, away from every link on the page. Moving
    // there must clear the status text to an empty string.
    QTest::mouseMove(surface, QPoint(390, 290));
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QString(), kLoadTimeout);
}

// The snapshot must report the real title and links even though the page's script overrides
// document.title and document.links. In the link list, the href-less anchor is skipped, and
// relative hrefs are resolved against dir/, so "../up.html" becomes url("up.html"). The area link
// comes last, in document order.
void TestWebBrowser::snapshotReadsTheDocument()
{
    WebBrowser browser(m_profile);
    QVERIFY(load(browser, "dir/links.html"));
    const DocumentSnapshot *doc = browser.Document();
    QVERIFY(doc);

    QCOMPARE(doc->url, url("dir/links.html"));
    QCOMPARE(doc->title, QString("Link list"));
    const QStringList links = {url("dir/second.html"), url("sub/deep.html?q=a%20b#part"), url("up.html"),
                               "http://127.0.0.1:9/elsewhere.html", url("dir/area.html")};
    QCOMPARE(doc->links, links);

    QCOMPARE(doc->images.size(), 1);
    QCOMPARE(doc->images[0].src, url("dir/dot.png"));
    QCOMPARE(doc->images[0].id, QString("logo"));
    QCOMPARE(doc->images[0].title, QString("Dot title"));
    // The image's markup is kept exactly as written in the page, attribute order included.
    QCOMPARE(doc->images[0].outerHTML, QString(R"(<img src="dot.png" id="logo" title="Dot title" alt="">)"));

    QVERIFY2(doc->innerText.contains("Hello link world"), qPrintable(doc->innerText));
    QVERIFY2(doc->innerHTML.contains("<p>Hello <b>link</b> world</p>"), qPrintable(doc->innerHTML));
    // innerHTML must hold the body's content, not the markup of the whole document.
    QVERIFY(!doc->innerHTML.startsWith("<html"));
    QCOMPARE(doc->selectionType, QString("None"));
}

void TestWebBrowser::staleSnapshotIsDropped()
{
    // The next navigation starts the moment the first load ends, before its snapshot returns.
    WebBrowser browser(m_profile);
    // Collects every NavigateComplete2 address; only the second navigation's target may appear.
    QStringList completed;
    connect(&browser, &WebBrowser::NavigateComplete2, this, [&](const QString &u) { completed << u; });
    bool chained = false;
    // When the first download ends, it at once starts a second navigation. std::exchange sets the
    // flag and returns its old value, so the chained navigation starts only on the first
    // DownloadComplete.
    connect(&browser, &WebBrowser::DownloadComplete, this, [&] {
        if (!std::exchange(chained, true))
            browser.Navigate(url("dir/third.html"));
    });
    browser.Navigate(url("dir/second.html"));
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), kLoadTimeout);
    // The first load's snapshot may still return after the second navigation has begun. It must
    // then be neither announced nor stored.
    QCOMPARE(completed, QStringList{url("dir/third.html")});
    QCOMPARE(browser.Document()->url, url("dir/third.html"));
    QCOMPARE(browser.Document()->title, QString("Third"));
}

void TestWebBrowser::stopEndsALoadThatNeverFinishes()
{
    // The OS completes the TCP handshake, so the browser sends its request. No reply ever comes,
    // so the load stays open until Stop().
    QTcpServer silent; // accepts the request and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    WebBrowser browser(m_profile);
    QSignalSpy begun(&browser, &WebBrowser::DownloadBegin);
    QSignalSpy ended(&browser, &WebBrowser::DownloadComplete);
    QSignalSpy completed(&browser, &WebBrowser::NavigateComplete2);

    browser.Navigate(QString("http://127.0.0.1:%1/never.html").arg(silent.serverPort()));
    QVERIFY(begun.wait(kLoadTimeout));
    // A pending connection shows the request really reached the server, so the load is in flight
    // and not merely queued.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kLoadTimeout);
    QVERIFY(browser.Busy());
    QVERIFY(ended.isEmpty());

    browser.Stop();
    // Stop must end the download exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLoadTimeout);
    QVERIFY(!browser.Busy());
    // The snapshot still follows the ended load; only a completed one is announced.
    QTRY_VERIFY_WITH_TIMEOUT(browser.Document(), kLoadTimeout);
    QVERIFY(completed.isEmpty());
}

// GoBack and GoForward throw BrowserError when there is no entry in that direction. The message
// names the direction. The walk goes: second, third, back to second, forward to third, then home.
void TestWebBrowser::historySteps()
{
    // Runs one step and returns the BrowserError text it threw, or "(no error)". A step that
    // succeeds therefore fails the contains() check that follows.
    const auto errorOf = [](const std::function<void()> &step) -> QString {
        try {
            step();
        } catch (const BrowserError &e) {
            return QString::fromUtf8(e.what());
        }
        return "(no error)";
    };
    WebBrowser browser(m_profile);
    QVERIFY(errorOf([&] { browser.GoBack(); }).contains("back"));
    QVERIFY(errorOf([&] { browser.GoForward(); }).contains("forward"));

    QVERIFY(load(browser, "dir/second.html"));
    QVERIFY(load(browser, "dir/third.html"));
    QVERIFY(errorOf([&] { browser.GoForward(); }).contains("forward"));

    QVERIFY(waitForComplete(
        browser, [&] { browser.GoBack(); }, url("dir/second.html")));
    QCOMPARE(browser.Document()->title, QString("Second"));
    QCOMPARE(browser.LocationURL(), url("dir/second.html"));
    // The first page a browser loads has no earlier entry, so going back from second.html must
    // fail.
    QVERIFY(errorOf([&] { browser.GoBack(); }).contains("back"));

    QVERIFY(waitForComplete(
        browser, [&] { browser.GoForward(); }, url("dir/third.html")));
    QCOMPARE(browser.Document()->title, QString("Third"));
    QVERIFY(errorOf([&] { browser.GoForward(); }).contains("forward"));

    // GoHome must navigate to whatever setHomeUrl last set and complete there.
    browser.setHomeUrl(QUrl(url("dir/inner.html")));
    QVERIFY(waitForComplete(
        browser, [&] { browser.GoHome(); }, url("dir/inner.html")));
}

// Each row lists the frames a page holds, in document order. In the frameset row, "left.html"
// comes before "inner.html".
void TestWebBrowser::subframeNavigationsAreReported_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("frames");
    QTest::newRow("iframe") << "dir/iframe.html" << QStringList{"dir/inner.html"};
    QTest::newRow("frameset") << "dir/frameset.html" << QStringList{"dir/left.html", "dir/inner.html"};
}

// BeforeNavigate2 must report the top page first and then each frame in document order.
// NavigateComplete2 must fire once for each frame, in any order, and then once more for the top
// page, last. For the frameset, requests come out as [frameset, left, inner], and completions as
// left and inner in either order, then frameset.
void TestWebBrowser::subframeNavigationsAreReported()
{
    QFETCH(QString, page);
    QFETCH(QStringList, frames);
    WebBrowser browser(m_profile);
    QSignalSpy before(&browser, &WebBrowser::BeforeNavigate2);
    QSignalSpy completed(&browser, &WebBrowser::NavigateComplete2);
    QVERIFY(load(browser, page));
    QStringList reported;
    for (const QList<QVariant> &args : before)
        reported << args.at(0).toString();
    QStringList expected{url(page)};
    for (const QString &frame : frames)
        expected << url(frame);
    QCOMPARE(reported, expected);
    QCOMPARE(browser.Document()->url, url(page)); // the snapshot is of the top document

    // Each frame's document is announced as it arrives, the top one once the whole load ends.
    QStringList done;
    for (const QList<QVariant> &args : completed)
        done << args.at(0).toString();
    QCOMPARE(done.size(), expected.size());
    QCOMPARE(done.last(), url(page));
    // Frames may finish in either order, so both lists drop the top page and are sorted before
    // they are compared.
    QStringList frameUrls = expected.mid(1);
    QStringList frameDone = done.mid(0, done.size() - 1);
    frameUrls.sort();
    frameDone.sort();
    QCOMPARE(frameDone, frameUrls);
}

// frames[0] is the frameset's first frame, left.html, so only that frame navigates to third.html.
void TestWebBrowser::frameNavigationCompletesOnItsOwn()
{
    // A link followed inside a frame loads no top document: the frame's own arrival ends it.
    WebBrowser browser(m_profile);
    QVERIFY(load(browser, "dir/frameset.html"));
    // The spies are made after the first load, so they count only the frame's navigation.
    QSignalSpy before(&browser, &WebBrowser::BeforeNavigate2);
    QSignalSpy begun(&browser, &WebBrowser::DownloadBegin);
    QVERIFY(waitForComplete(
        browser, [&] { browser.view()->page()->runJavaScript("frames[0].location.href = 'third.html'"); },
        url("dir/third.html")));
    QCOMPARE(before.count(), 1);
    QCOMPARE(before.first().at(0).toString(), url("dir/third.html"));
    QVERIFY(begun.isEmpty());
    // The top document is unchanged, so the snapshot still describes the frameset.
    QCOMPARE(browser.Document()->url, url("dir/frameset.html"));
}

// Listening and then closing at once yields a local port with no listener, so the connection is
// refused.
void TestWebBrowser::errorPageCompletesTheNavigation()
{
    // An address nobody answers ends at the engine's error page, and that is where the
    // navigation completes; a stopped load (stopEndsALoadThatNeverFinishes) is not announced.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString closed = QString("http://127.0.0.1:%1/nobody.html").arg(probe.serverPort());
    probe.close();
    WebBrowser browser(m_profile);
    QSignalSpy completed(&browser, &WebBrowser::NavigateComplete2);
    browser.Navigate(closed);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kLoadTimeout);
    QCOMPARE(completed.first().at(0).toString(), closed);
    QVERIFY(!browser.Busy());
    QCOMPARE(browser.LocationURL(), closed);
    QCOMPARE(browser.Document()->url, closed);
}

// Each row sets how the NewWindow2 handler answers: hand over a target browser, leave the target
// null, or cancel.
void TestWebBrowser::newWindow_data()
{
    QTest::addColumn<bool>("setTarget");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("target set") << true << false;
    QTest::newRow("left null: a window of its own") << false << false;
    QTest::newRow("cancelled: dropped") << false << true;
}

// popup.html calls window.open on load. The handler sees a null target and Cancel false, then
// answers as the row says. With a target, the popup loads in that browser. With a null target, the
// program opens a BrowserWindow of its own. When cancelled, nothing opens anywhere.
void TestWebBrowser::newWindow()
{
    QFETCH(bool, setTarget);
    QFETCH(bool, cancel);
    WebBrowser opener(m_profile);
    WebBrowser target(m_profile);
    int requests = 0;
    connect(&opener, &WebBrowser::NewWindow2, this, [&](WebBrowser **ppDisp, bool *Cancel) {
        ++requests;
        QCOMPARE(*ppDisp, nullptr);
        QCOMPARE(*Cancel, false);
        if (setTarget)
            *ppDisp = &target;
        *Cancel = cancel;
    });
    QSignalSpy openerBefore(&opener, &WebBrowser::BeforeNavigate2);
    QSignalSpy targetDone(&target, &WebBrowser::NavigateComplete2);

    // The popup request comes from the page's load handler, so it can arrive after load() has
    // returned; it is therefore polled.
    QVERIFY(load(opener, "dir/popup.html"));
    QTRY_COMPARE_WITH_TIMEOUT(requests, 1, kLoadTimeout);
    if (setTarget) {
        QTRY_VERIFY_WITH_TIMEOUT(!targetDone.isEmpty(), kLoadTimeout);
        QCOMPARE(targetDone.first().at(0).toString(), url("dir/second.html"));
        QCOMPARE(target.Document()->title, QString("Second"));
    } else if (cancel) {
        // Once a later navigation of the opener has finished, a popup that was not dropped
        // would have shown up somewhere by now.
        QVERIFY(load(opener, "dir/third.html"));
        QVERIFY(targetDone.isEmpty());
        QVERIFY(openBrowserWindows().isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(openBrowserWindows().size(), 1, kLoadTimeout);
        // QPointer becomes null when the window is destroyed, which lets the test see its end
        // without touching a dangling pointer.
        QPointer<BrowserWindow> window = openBrowserWindows().first();
        QTRY_COMPARE_WITH_TIMEOUT(window->browser()->LocationURL(), url("dir/second.html"), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QString("Second"), kLoadTimeout);
        QVERIFY(targetDone.isEmpty());
        // A closed window is destroyed, which the polled check below observes.
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull()); // closing ends it

        // The windows a browser opened end with it at the latest.
        auto *shortLived = new WebBrowser(m_profile);
        QVERIFY(load(*shortLived, "dir/popup.html"));
        QTRY_COMPARE_WITH_TIMEOUT(openBrowserWindows().size(), 1, kLoadTimeout);
        window = openBrowserWindows().first();
        delete shortLived;
        // Checked at once, with no polling: deleting the opener must already have destroyed the
        // window it opened.
        QVERIFY(window.isNull());
    }
    QCOMPARE(requests, 1);
    // The popup's address must never be navigated in the opener itself.
    for (const QList<QVariant> &args : openerBefore)
        QVERIFY2(args.at(0).toString() != url("dir/second.html"), "the popup opened in the opener");
}

// Each step pairs a selection script with the selectionType expected once it has run. Every row
// starts by selecting the whole body, which gives "Range". Collapsing to the start then gives
// "Caret", and removing all ranges gives "None".
void TestWebBrowser::selectionTypeFollowsTheSelection_data()
{
    QTest::addColumn<SelectionSteps>("steps");
    const QPair<QString, QString> selectAll{"window.getSelection().selectAllChildren(document.body)",
                                            "Range"};
    QTest::newRow("range") << SelectionSteps{selectAll};
    QTest::newRow("caret") << SelectionSteps{selectAll, {"window.getSelection().collapseToStart()", "Caret"}};
    QTest::newRow("cleared") << SelectionSteps{selectAll,
                                               {"window.getSelection().removeAllRanges()", "None"}};
}

// Runs the row's steps in order on links.html. After each step, the snapshot's selectionType is
// polled until it matches, and a CommandStateChange must have been raised.
void TestWebBrowser::selectionTypeFollowsTheSelection()
{
    QFETCH(SelectionSteps, steps);
    WebBrowser browser(m_profile);
    browser.resize(400, 300);
    browser.show();
    browser.activateWindow();
    // The engine reports selection changes only for a page in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&browser));
    QVERIFY(load(browser, "dir/links.html"));
    QCOMPARE(browser.Document()->selectionType, QString("None"));

    for (const auto &[script, expected] : steps) {
        // A new spy for each step, so the checks see only the events that step caused.
        QSignalSpy changed(&browser, &WebBrowser::CommandStateChange);
        browser.view()->page()->runJavaScript(script);
        QTRY_COMPARE_WITH_TIMEOUT(browser.Document()->selectionType, expected, kLoadTimeout);
        QVERIFY(!changed.isEmpty());
        // The last event raised for the step must carry -1 as its first argument.
        QCOMPARE(changed.last().at(0).toInt(), -1);
    }
}

// programProfile must return the same profile even when given another folder. The profile must be
// persistent and named, with its storage and cache under the program's data folder. The test also
// scans the environment's home, data, config and cache folders for QtWebEngine folders or
// user_prefs.json files, and every match must lie under m_dataDir.
void TestWebBrowser::profileKeepsStorageUnderDataDir()
{
    // A different folder must still give back the first profile, so the data folder is fixed by
    // the first call.
    QCOMPARE(WebBrowser::programProfile(TestEnvironment::root() + "/elsewhere/"), m_profile);
    QCOMPARE(m_profile->parent(), qApp);
    QCOMPARE(m_profile->storageName(), QString("quillmoor"));
    QVERIFY(!m_profile->isOffTheRecord());
    QVERIFY2(m_profile->persistentStoragePath().startsWith(m_dataDir + "webengine/"),
             qPrintable(m_profile->persistentStoragePath()));
    QVERIFY2(m_profile->cachePath().startsWith(m_dataDir + "webengine/"), qPrintable(m_profile->cachePath()));

    // Pages have been loaded by now; none of the engine's storage may sit outside the program's
    // data folder.
    for (const char *folder : {"home", "data", "config", "cache"}) {
        // The name filters match files and folders alike; hidden entries are included and
        // subfolders are searched.
        QDirIterator it(TestEnvironment::root() + '/' + folder, {"QtWebEngine", "user_prefs.json"},
                        QDir::AllEntries | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString found = it.next();
            QVERIFY2(found.startsWith(m_dataDir), qPrintable(found));
        }
    }
    QVERIFY(QDir(m_dataDir + "webengine").exists());
}

QM_TEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
