#include "platform/WebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Runs in the application world: the page's scripts can neither see it nor tamper with the
// DOM accessors it uses. Returns plain JSON values so the QVariant conversion stays simple.
const QString kSnapshotScript = QStringLiteral(R"JS(
(function () {
  const root = document.documentElement;
  const sel = window.getSelection();
  return {
    url: document.URL,
    title: document.title,
    links: Array.from(document.links, a => a.href),
    images: Array.from(document.images, i => ({src: i.src, id: i.id, title: i.title, outerHTML: i.outerHTML})),
    innerText: root ? root.innerText : '',
    innerHTML: root ? root.innerHTML : '',
    selectionType: sel ? sel.type : 'None'
  };
})()
)JS");

// Runs in every frame below the top one, in the application world, once the frame's document
// is ready. Qt gives no per-frame load signal, so the script reports through the console; the
// marker is the browser's own random token, which the page's scripts cannot read.
const QString kFrameReadyScriptName = QStringLiteral("quillmoor-frame-ready");
QString frameReadyScript(const QString &marker)
{
    return QStringLiteral("(function () {"
                          "  if (window === window.top || document.URL.startsWith('about:')) return;"
                          "  console.log('%1 ' + document.URL);"
                          "})()")
        .arg(marker);
}

const QString kSelectionScript =
    QStringLiteral("(function () { const s = window.getSelection(); return s ? s.type : 'None'; })()");

DocumentSnapshot toSnapshot(const QVariant &result)
{
    const QVariantMap map = result.toMap();
    DocumentSnapshot doc;
    doc.url = map.value(QStringLiteral("url")).toString();
    doc.title = map.value(QStringLiteral("title")).toString();
    doc.links = map.value(QStringLiteral("links")).toStringList();
    for (const QVariant &entry : map.value(QStringLiteral("images")).toList()) {
        const QVariantMap img = entry.toMap();
        doc.images.append({img.value(QStringLiteral("src")).toString(),
                           img.value(QStringLiteral("id")).toString(),
                           img.value(QStringLiteral("title")).toString(),
                           img.value(QStringLiteral("outerHTML")).toString()});
    }
    doc.innerText = map.value(QStringLiteral("innerText")).toString();
    doc.innerHTML = map.value(QStringLiteral("innerHTML")).toString();
    doc.selectionType = map.value(QStringLiteral("selectionType"), QStringLiteral("None")).toString();
    return doc;
}

} // namespace

class WebBrowserPage : public QWebEnginePage
{
public:
    WebBrowserPage(QWebEngineProfile *profile, WebBrowser *browser)
        : QWebEnginePage(profile, browser), m_browser(browser)
    {
        // Without this, window.open never reaches createWindow and NewWindow2 cannot decide.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
        QWebEngineScript frameReady;
        frameReady.setName(kFrameReadyScriptName);
        frameReady.setWorldId(QWebEngineScript::ApplicationWorld);
        frameReady.setInjectionPoint(QWebEngineScript::DocumentReady);
        frameReady.setRunsOnSubFrames(true);
        frameReady.setSourceCode(frameReadyScript(m_frameMarker));
        scripts().insert(frameReady);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        emit m_browser->BeforeNavigate2(url.toString(QUrl::FullyEncoded));
        return true;
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        WebBrowser *target = nullptr;
        bool cancel = false;
        emit m_browser->NewWindow2(&target, &cancel);
        if (cancel)
            return nullptr;
        if (!target) {
            auto *window = new BrowserWindow(profile(), m_browser);
            window->show();
            target = window->browser();
        }
        return target->m_page;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        const QString prefix = m_frameMarker + QLatin1Char(' ');
        if (source == QLatin1String("userscript:") + kFrameReadyScriptName && message.startsWith(prefix)) {
            emit m_browser->NavigateComplete2(message.mid(prefix.size()));
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    WebBrowser *m_browser;
    const QString m_frameMarker = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

WebBrowser::WebBrowser(QWebEngineProfile *profile, QWidget *parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_page(new WebBrowserPage(profile, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPage(m_page);

    setFocusProxy(m_view);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        ++m_loadSerial;
        m_busy = true;
        m_showsErrorPage = false;
        emit DownloadBegin();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { emit ProgressChange(progress, 100); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_busy = false;
        emit DownloadComplete();
        takeSnapshot(ok);
    });
    // Reported just after loadFinished, well before the snapshot script answers.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            m_showsErrorPage = info.isErrorPage();
    });
    connect(m_page, &QWebEnginePage::linkHovered, this, &WebBrowser::StatusTextChange);
    connect(m_page, &QWebEnginePage::selectionChanged, this, [this] {
        const quint64 serial = m_loadSerial;
        m_page->runJavaScript(kSelectionScript, QWebEngineScript::ApplicationWorld,
                              [this, serial](const QVariant &type) {
                                  if (serial != m_loadSerial)
                                      return; // a newer load owns the document now
                                  if (m_document)
                                      m_document->selectionType = type.toString();
                                  emit CommandStateChange(-1);
                              });
    });
}

WebBrowser::~WebBrowser()
{
    // The page may still answer pending scripts or report a cancelled load while it goes; none
    // of that may reach handlers of a browser being destroyed.
    ++m_loadSerial;
    m_page->disconnect(this);
    delete m_view;
    delete m_page;
}

QWebEngineProfile *WebBrowser::programProfile(const QString &dataDir)
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    const QString root = QDir(dataDir).filePath(QStringLiteral("webengine"));

    // The engine keeps a small preferences file under the application's own data folder
    // ($XDG_DATA_HOME/quillmoor/QtWebEngine/) from the moment the profile exists; that is the
    // program's data folder too. Everything else goes where it is set here.
    profile = new QWebEngineProfile(QStringLiteral("quillmoor"), qApp);
    profile->setPersistentStoragePath(root + QStringLiteral("/storage"));
    profile->setCachePath(root + QStringLiteral("/cache"));
    return profile;
}

void WebBrowser::Navigate(const QString &url)
{
    // Callers build "file://" + a raw path; QUrl would read '#' or '?' in it as URL syntax.
    static const QString filePrefix = QStringLiteral("file://");
    if (url.startsWith(filePrefix, Qt::CaseInsensitive))
        m_page->load(QUrl::fromLocalFile(url.mid(filePrefix.size())));
    else
        m_page->load(QUrl::fromUserInput(url));
}

void WebBrowser::GoBack()
{
    if (!m_page->history()->canGoBack())
        throw BrowserError("Can't go back: there is no previous page.");
    m_page->history()->back();
}

void WebBrowser::GoForward()
{
    if (!m_page->history()->canGoForward())
        throw BrowserError("Can't go forward: there is no next page.");
    m_page->history()->forward();
}

void WebBrowser::GoHome()
{
    m_page->load(m_homeUrl);
}

void WebBrowser::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebBrowser::Refresh2()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebBrowser::LoadHtml(const QString &html)
{
    m_page->setContent(html.toUtf8(), QStringLiteral("text/html;charset=UTF-8"),
                       QUrl(QStringLiteral("about:blank")));
}

const DocumentSnapshot *WebBrowser::Document() const
{
    return m_document ? &*m_document : nullptr;
}

// Encoded like the document's own URL and its hrefs, so the windows can compare them as text.
QString WebBrowser::LocationURL() const
{
    return m_page->url().toString(QUrl::FullyEncoded);
}

QString WebBrowser::LocationName() const
{
    return m_page->title();
}

bool WebBrowser::Busy() const
{
    return m_busy;
}

void WebBrowser::setHomeUrl(const QUrl &url)
{
    m_homeUrl = url;
}

QUrl WebBrowser::homeUrl() const
{
    return m_homeUrl;
}

QWebEngineView *WebBrowser::view() const
{
    return m_view;
}

// A failed or stopped load still leaves a document on screen (an error page, or the part that
// arrived), so the snapshot always follows the view. A successful load is announced, and so is
// a failed one that shows the engine's error page: that page is where the navigation ended.
void WebBrowser::takeSnapshot(bool ok)
{
    const quint64 serial = m_loadSerial;
    m_page->runJavaScript(kSnapshotScript, QWebEngineScript::ApplicationWorld,
                          [this, serial, ok](const QVariant &result) {
                              if (serial != m_loadSerial)
                                  return; // a newer navigation started while the script ran
                              DocumentSnapshot doc = toSnapshot(result);
                              // The error page's own address is the engine's; the page shown
                              // stands for the address that failed.
                              if (doc.url.isEmpty() || m_showsErrorPage)
                                  doc.url = LocationURL();
                              m_document = std::move(doc);
                              if (ok || m_showsErrorPage)
                                  emit NavigateComplete2(m_document->url);
                          });
}

BrowserWindow::BrowserWindow(QWebEngineProfile *profile, WebBrowser *opener)
    : QWidget(nullptr, Qt::Window), m_browser(new WebBrowser(profile, this))
{
    setObjectName(QStringLiteral("BrowserWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("New Window"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(800, 600);
    connect(m_browser->view(), &QWebEngineView::titleChanged, this, [this](const QString &title) {
        if (!title.isEmpty())
            setWindowTitle(title);
    });
    connect(opener, &QObject::destroyed, this, [this] { delete this; });
}
