#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <stdexcept>

class QWebEngineProfile;
class QWebEngineView;
class WebBrowserPage;

// A failed browser operation, such as a step back with no history; the handlers let it reach
// the general error box or catch it where they have a message of their own.
class BrowserError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct DocumentImage
{
    QString src;
    QString id;
    QString title;
    QString outerHTML;
};

// What the program reads of a loaded document. Taken once per completed load, in a script
// world the page's own scripts cannot see, so reads stay synchronous for the windows.
struct DocumentSnapshot
{
    QString url;
    QString title;
    QStringList links; // absolute hrefs, document order
    QList<DocumentImage> images;
    QString innerText;     // of documentElement
    QString innerHTML;     // of documentElement
    QString selectionType; // "None", "Caret" or "Range"
};

// One embedded browser with the operations and events the windows use.
class WebBrowser : public QWidget
{
    Q_OBJECT
public:
    // The profile keeps its storage in the program's data folder; see programProfile().
    explicit WebBrowser(QWebEngineProfile *profile, QWidget *parent = nullptr);
    ~WebBrowser() override;

    // The profile shared by every browser of the program, stored under dataDir/webengine/.
    // Created on first use; lives as long as the application object.
    static QWebEngineProfile *programProfile(const QString &dataDir);

    void Navigate(const QString &url);
    void GoBack();    // throws BrowserError when there is no step back
    void GoForward(); // throws BrowserError when there is no step forward
    void GoHome();
    void Stop();
    void Refresh2();
    // Page loading: shows html as the page at about:blank, replacing what is shown; the
    // snapshot follows once the load completes.
    void LoadHtml(const QString &html);

    // The snapshot of the loaded document, or nullptr while nothing is loaded.
    const DocumentSnapshot *Document() const;
    QString LocationURL() const;
    QString LocationName() const;
    bool Busy() const;

    void setHomeUrl(const QUrl &url);
    QUrl homeUrl() const;

    QWebEngineView *view() const;

signals:
    void BeforeNavigate2(const QString &url);
    void DownloadBegin();
    void ProgressChange(int progress, int progressMax);
    void DownloadComplete();
    // A document has arrived: the top document once its load has ended (successfully, or with
    // the engine's error page on screen; a stopped load is not announced), and each frame's
    // document as it becomes ready, with the frame's address.
    void NavigateComplete2(const QString &url);
    void StatusTextChange(const QString &text);
    void CommandStateChange(int command);
    // A page asks for a new window. A handler (direct connection) may set *ppDisp to the
    // browser that takes the new window, or set *Cancel to drop the request; otherwise the
    // browser opens a BrowserWindow of its own for it.
    void NewWindow2(WebBrowser **ppDisp, bool *Cancel);

private:
    friend class WebBrowserPage;
    void takeSnapshot(bool ok);

    QWebEngineView *m_view = nullptr;
    WebBrowserPage *m_page = nullptr;
    std::optional<DocumentSnapshot> m_document;
    QUrl m_homeUrl{QStringLiteral("about:blank")};
    bool m_busy = false;
    bool m_showsErrorPage = false; // the last ended load left the engine's error page
    quint64 m_loadSerial = 0;
};

// The browser's own new window: a top-level window with one browser in it, opened for a page's
// request that no NewWindow2 handler took. Its caption follows the page's title; closing it
// ends it, and it ends at the latest with the browser that opened it.
class BrowserWindow : public QWidget
{
    Q_OBJECT
public:
    BrowserWindow(QWebEngineProfile *profile, WebBrowser *opener);
    WebBrowser *browser() const { return m_browser; }

private:
    WebBrowser *m_browser = nullptr;
};
