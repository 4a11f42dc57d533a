#include "platform/WebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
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
        emit m_browser->NewWindow2(&target);
        return target ? target->m_page : nullptr;
    }

private:
    WebBrowser *m_browser;
};

WebBrowser::WebBrowser(QWebEngineProfile *profile, QWidget *parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_page(new WebBrowserPage(profile, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPage(m_page);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        ++m_loadSerial;
        m_busy = true;
        emit DownloadBegin();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { emit ProgressChange(progress, 100); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_busy = false;
        emit DownloadComplete();
        takeSnapshot(ok);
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

    // Qt 6.4 writes a named profile's preferences into the standard data folder (in the home
    // folder) while constructing it, before any storage path can be set. Point that folder into
    // ours for the construction only; the later setPersistentStoragePath() moves everything else.
    static const char dataHome[] = "XDG_DATA_HOME";
    const bool hadDataHome = qEnvironmentVariableIsSet(dataHome);
    const QByteArray savedDataHome = qgetenv(dataHome);
    qputenv(dataHome, QFile::encodeName(root + QStringLiteral("/bootstrap")));
    profile = new QWebEngineProfile(QStringLiteral("quillmoor"), qApp);
    if (hadDataHome)
        qputenv(dataHome, savedDataHome);
    else
        qunsetenv(dataHome);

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
// arrived), so the snapshot always follows the view; only a successful load is announced.
void WebBrowser::takeSnapshot(bool ok)
{
    const quint64 serial = m_loadSerial;
    m_page->runJavaScript(kSnapshotScript, QWebEngineScript::ApplicationWorld,
                          [this, serial, ok](const QVariant &result) {
                              if (serial != m_loadSerial)
                                  return; // a newer navigation started while the script ran
                              DocumentSnapshot doc = toSnapshot(result);
                              if (doc.url.isEmpty())
                                  doc.url = LocationURL();
                              m_document = std::move(doc);
                              if (ok)
                                  emit NavigateComplete2(m_document->url);
                          });
}
