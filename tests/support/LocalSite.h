#pragma once

#include "support/ServerProcess.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class BrowserWindow;
class WebBrowser;

// Pages written into a temporary folder and served on 127.0.0.1 by python3's http.server, for
// tests that browse real pages. The server is stopped by its process id with the site.
class LocalSite
{
public:
    using Pages = QList<QPair<QString, QByteArray>>; // path in the site, content

    // Writes the pages and starts the server; false with errorString() set when it cannot.
    bool start(const Pages &pages);
    QString url(const QString &path) const { return m_server.baseUrl() + QLatin1Char('/') + path; }
    QString errorString() const { return m_error; }

private:
    QTemporaryDir m_dir;
    ServerProcess m_server;
    QString m_error;
};

// Runs action and waits until browser announces a completed navigation to url (a frame's or
// the top document's); false when none came within the timeout.
bool waitForComplete(WebBrowser &browser, const std::function<void()> &action, const QString &url,
                     int timeoutMs = 15000);

// The windows that browsers have opened for pages' new-window requests and that are showing.
QList<BrowserWindow *> openBrowserWindows();
