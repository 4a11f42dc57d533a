#pragma once

#include <QString>
#include <QStringList>

class Dialogs;
class QWidget;
class WebBrowser;

// Shows lines of HTML held in memory in browser, each line ended with CR LF. False when either
// is missing, when the browser has no document yet (it is sent to about:blank all the same, so
// a later call finds one) or when loading fails; the browser then keeps what it showed.
// Lets queued events run once in the middle.
bool ShowHtml(WebBrowser *browser, const QStringList *lines);

// Saves the page at the browser's address as an MHT archive at path. The page is fetched anew,
// so what is saved is the page at that address, not the document on screen. Without a document
// the user is told "Document not loaded" and nothing is written. A failed fetch or write throws
// (MhtError, HttpError) for the caller's error box. Blocks the user's input while it works.
void WB_SaveAs_MHT(Dialogs &dialogs, QWidget *parent, WebBrowser *browser, const QString &path);
