#pragma once

#include <QString>

// Opens a URL in the user's own web browser the desktop's standard way (xdg-open, started
// with the URL as its only argument, never through a shell). False when nothing could be started.
bool BrowseURL(const QString &url);
