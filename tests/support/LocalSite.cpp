#include "support/LocalSite.h"

#include "platform/WebBrowser.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <algorithm>

bool LocalSite::start(const Pages &pages)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the site");
        return false;
    }
    for (const auto &[path, content] : pages) {
        QFile file(m_dir.filePath(path));
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(content) != content.size()) {
            m_error = QStringLiteral("cannot write %1").arg(file.fileName());
            return false;
        }
    }
    // The server logs every request on stderr; the shell drops that and then becomes the server,
    // so the process id the harness stops is the server's own.
    const QString script =
        QStringLiteral("exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory \"$1\" 2>/dev/null");
    if (!m_server.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), script, QStringLiteral("sh"), m_dir.path()},
                        QRegularExpression(QStringLiteral("port (\\d+)")))) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

QList<BrowserWindow *> openBrowserWindows()
{
    QList<BrowserWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<BrowserWindow *>(w); window && window->isVisible())
            found << window;
    return found;
}

bool waitForComplete(WebBrowser &browser, const std::function<void()> &action, const QString &url,
                     int timeoutMs)
{
    QSignalSpy done(&browser, &WebBrowser::NavigateComplete2);
    action();
    const auto reached = [&] {
        return std::any_of(done.cbegin(), done.cend(),
                           [&](const QList<QVariant> &args) { return args.at(0).toString() == url; });
    };
    // QSignalSpy::wait returns on the signal; QTest::qWaitFor would sit in processEvents while
    // the engine keeps posting events.
    const QDeadlineTimer deadline(timeoutMs);
    while (!reached() && !deadline.hasExpired())
        done.wait(int(std::max<qint64>(deadline.remainingTime(), 1)));
    return reached();
}
