#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A page that could not be fetched for an archive, or an archive that could not be written.
class MhtError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A page as fetched for an archive.
struct ArchivedPage
{
    QString url;            // becomes the root part's Content-Location
    QByteArray contentType; // the server's Content-Type header, empty when there is none
    QByteArray html;        // the page's bytes, as served
    QString title;          // the archive's subject; may be empty
};

// Web archives of one page: a multipart/related (MHTML) message whose only part is the page's
// HTML. Images, frames, objects and style sheets are left out on purpose.
namespace MhtWriter {

// Fetches the page at url anew, blocking: http and https through HttpClient (an HTTP error
// status counts as failure), file:// read from disk, about:blank as an empty page.
// Throws MhtError, or HttpError when the server cannot be reached.
ArchivedPage fetchPage(const QString &url, const QString &title = QString());

// The charset the page is in: the one its Content-Type names, else its meta charset, else UTF-8.
QByteArray pageCharset(const QByteArray &contentType, const QByteArray &html);

// The archive of the page, with CRLF line ends.
QByteArray build(const ArchivedPage &page);

// Writes build(page) to path, replacing a file there. The file appears whole or not at all.
// Throws MhtError.
void write(const QString &path, const ArchivedPage &page);

} // namespace MhtWriter
