/*
 * Starts xdg-open detached with the URL, refusing blank URLs or a system without xdg-open.
 */
#include "platform/ExternalBrowser.h"

#include <QProcess>
#include <QStandardPaths>

bool BrowseURL(const QString &url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || url.trimmed().isEmpty())
        return false;
    return QProcess::startDetached(opener, {url});
}
