// GLib names struct members "signals"; it comes before any Qt header defines that word.
#include <gmime/gmime.h>

#include "platform/MhtWriter.h"

#include "platform/HttpClient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <memory>
#include <mutex>

namespace {

struct GObjectUnref
{
    // Drops the GObject reference when the pointer leaves scope, so every exit of build, a throw
    // included, releases the GMime objects.
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

void initGMime()
{
    // g_mime_init runs once per process, however many threads build archives.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string text(const QString &s)
{
    return s.toStdString();
}

// Charset names as the registries spell them; anything else is not taken from a page.
const QString kCharsetToken = QStringLiteral("([A-Za-z0-9][A-Za-z0-9._:+-]*)");

QByteArray charsetFromContentType(const QByteArray &contentType)
{
    // Matches the charset parameter with optional quotes: "text/html; Charset='ISO-8859-1'" yields
    // ISO-8859-1, and no match yields an empty array.
    static const QRegularExpression param(QStringLiteral(";\\s*charset\\s*=\\s*[\"']?") + kCharsetToken,
                                          QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so any header bytes convert without loss.
    return param.match(QString::fromLatin1(contentType)).captured(1).toLatin1();
}

// Both <meta charset="..."> and <meta http-equiv="Content-Type" content="...; charset=...">,
// looked for where a browser looks: near the start of the page.
QByteArray charsetFromMeta(const QByteArray &html)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*?\\bcharset\\s*=\\s*[\"']?\\s*") +
                                             kCharsetToken,
                                         QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched; a meta tag starting later is not seen, and the
    // fallback applies.
    return meta.match(QString::fromLatin1(html.left(4096))).captured(1).toLatin1();
}

ArchivedPage fetchOverHttp(const QString &url)
{
    const HttpResponse response = HttpClient().get(url);
    // get has already followed redirects, so this is the final status; anything outside 200 to 299
    // fails.
    if (response.status < 200 || response.status > 299)
        throw MhtError(text(QStringLiteral("Cannot save the page %1: the server answered with HTTP status %2")
                                .arg(url)
                                .arg(response.status)));
    // No title yet; fetchPage fills it in.
    return {url, response.contentType, response.body, {}};
}

ArchivedPage fetchFromDisk(const QString &url)
{
    const QString path = QUrl(url).toLocalFile();
    QFile file(path);
    // isFile rejects directories and missing paths before open; the message gives the open error
    // only when the file exists.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw MhtError(
            text(QStringLiteral("Cannot read the page %1: %2")
                     .arg(path, file.exists() ? file.errorString() : QStringLiteral("no such file"))));
    // No content type from disk, so pageCharset relies on the page's meta tag or UTF-8.
    return {url, {}, file.readAll(), {}};
}

} // namespace

namespace MhtWriter {

ArchivedPage fetchPage(const QString &url, const QString &title)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    ArchivedPage page;
    if (scheme == u"http" || scheme == u"https")
        page = fetchOverHttp(url);
    else if (scheme == u"file")
        page = fetchFromDisk(url);
    else if (url == u"about:blank")
        page = {url, {}, {}, {}};
    else
        throw MhtError(text(QStringLiteral("Cannot save the page %1: only web pages, files and "
                                           "about:blank can be fetched")
                                .arg(url)));
    // Every branch that returns reaches here, so the title is set whatever the source.
    page.title = title;
    return page;
}

QByteArray pageCharset(const QByteArray &contentType, const QByteArray &html)
{
    QByteArray charset = charsetFromContentType(contentType);
    if (charset.isEmpty())
        charset = charsetFromMeta(html);
    // Example: an empty content type and a page with no meta charset give UTF-8.
    return charset.isEmpty() ? QByteArrayLiteral("UTF-8") : charset;
}

QByteArray build(const ArchivedPage &page)
{
    initGMime();

    GPtr<GMimeStream> source(
        g_mime_stream_mem_new_with_buffer(page.html.constData(), size_t(page.html.size())));
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(source.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    GPtr<GMimePart> root(g_mime_part_new_with_type("text", "html"));
    // The charset is only declared; the bytes themselves are not recoded.
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(root.get()), "charset",
                                             pageCharset(page.contentType, page.html).constData());
    g_mime_part_set_content_location(root.get(), page.url.toUtf8().constData());
    g_mime_part_set_content(root.get(), content.get());
    // Base64 carries the page's bytes unchanged, its own line ends included; quoted-printable
    // would turn them into the archive's CRLF.
    g_mime_part_set_content_encoding(root.get(), GMIME_CONTENT_ENCODING_BASE64);

    // The single HTML part sits inside multipart/related, whose type parameter names that root
    // part's type.
    GPtr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type", "text/html");
    g_mime_multipart_add(related.get(), GMIME_OBJECT(root.get()));

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    // The subject is set only for a non-empty title, encoded as UTF-8.
    if (!page.title.isEmpty())
        g_mime_message_set_subject(message.get(), page.title.toUtf8().constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "MIME-Version", "1.0", nullptr);
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(related.get()));

    // The defaults are cloned so switching to CRLF affects only this write, not the process-wide
    // options.
    GMimeFormatOptions *options = g_mime_format_options_clone(g_mime_format_options_get_default());
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get());
    g_mime_format_options_free(options);
    // A negative count means writing failed.
    if (written < 0)
        throw MhtError(text(QStringLiteral("Cannot build the archive of %1").arg(page.url)));
    // The byte array belongs to the memory stream, so it is copied into the QByteArray before out
    // releases the stream.
    const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

void write(const QString &path, const ArchivedPage &page)
{
    const QByteArray archive = build(page);
    QSaveFile file(path);
    // Any of the three steps failing throws with the file's error text; QSaveFile discards its
    // temporary copy when destroyed without commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit())
        throw MhtError(text(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())));
}

} // namespace MhtWriter
