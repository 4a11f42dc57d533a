/*
 * Parses request targets and formats the service's answers. The query and path decoders turn raw
 * targets into text, and the page builders turn index results into HTML or into one line of
 * script. Each builder escapes the data it inserts itself. page() wraps a body in the shared HTML
 * shell and escapes only the title, so any body passed to it must already be escaped.
 */
#include "Pages.h"

#include "HtmlExtractor.h"

#include <QLocale>
#include <cctype>
#include <QStringDecoder>
#include <QUrl>

namespace SearchService {

namespace {

// Decodes %XX escapes byte by byte. '+' becomes a blank only when plusIsBlank is set, as in query
// strings; in paths it stays '+'. A '%' not followed by two hex digits is copied literally.
// Example with plusIsBlank: a+b%20c gives "a b c".
QByteArray percentDecode(QByteArrayView in, bool plusIsBlank)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+' && plusIsBlank) {
            out += ' ';
        } else if (c == '%' && i + 2 < in.size() && isxdigit(uchar(in[i + 1])) && isxdigit(uchar(in[i + 2]))) {
            out += char(QByteArray::fromHex(QByteArray(in.data() + i + 1, 2)).at(0));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Tries strict UTF-8 first; any invalid sequence makes the whole string fall back to Latin-1, so a
// value never comes out with replacement characters.
QString utf8OrLatin1(const QByteArray &bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = dec.decode(bytes);
    return dec.hasError() ? QString::fromLatin1(bytes) : s;
}

// Text inside a double-quoted script string that cannot end it early.
QString scriptString(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('"'))
            out += QLatin1String("\\x22");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c < QChar(32))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

const char *const PageStyle =
    "<style>body{font-family:sans-serif;margin:2em auto;max-width:44em;line-height:1.45;color:#222}"
    "h1{color:#17476b}code,.key{font-family:monospace;background:#eef;padding:2px 4px}"
    ".key{font-size:1.3em}</style>";

// Shared HTML shell: the title is escaped, the style block is added, and the body is inserted
// unescaped.
QByteArray page(const QString &title, const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>%2</head>"
                           "<body>\n%3\n</body></html>\n")
                .arg(escapeHtml(title), QString::fromLatin1(PageStyle), body))
        .toUtf8();
}

} // namespace

// Everything after the first '?' and before any '#' is split on '&'. Empty parts, as in a&&b, are
// dropped, a part without '=' gets an empty value, and repeated keys stay as separate pairs in
// order. Example: ?q=c%2B%2B+lists&x gives (q, "c++ lists") and (x, "").
QList<QPair<QString, QString>> parseQuery(const QByteArray &target)
{
    QList<QPair<QString, QString>> out;
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return out;
    QByteArray query = target.mid(q + 1);
    const qsizetype hash = query.indexOf('#');
    if (hash >= 0)
        query.truncate(hash);
    for (const QByteArray &part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        out.append({utf8OrLatin1(percentDecode(key, true)), utf8OrLatin1(percentDecode(value, true))});
    }
    return out;
}

// The path ends at the first '?', and '+' stays literal here. A decoded NUL or invalid UTF-8
// yields an empty string, which serveDocument turns into a 404.
QString decodedPath(const QByteArray &target)
{
    qsizetype end = target.indexOf('?');
    if (end < 0)
        end = target.size();
    const QByteArray raw = percentDecode(QByteArrayView(target.constData(), end), false);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = dec.decode(raw);
    if (dec.hasError() || s.contains(QChar(0)))
        return {};
    return s;
}

// Always uses US English digit grouping, whatever the system locale: 1234 gives "1,234 results", 1
// gives "1 result" and 0 gives "0 results".
QString resultsCountText(int n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n) +
           (n == 1 ? QLatin1String(" result") : QLatin1String(" results"));
}

// The typed text and each completion are made fit for a string literal, and the fourth array
// always holds one empty string.
QByteArray suggestAnswer(const QString &typed, const QList<QPair<QString, int>> &completions)
{
    QStringList queries, counts;
    for (const auto &c : completions) {
        queries << QLatin1Char('"') + scriptString(c.first) + QLatin1Char('"');
        counts << QLatin1Char('"') + resultsCountText(c.second) + QLatin1Char('"');
    }
    return QStringLiteral("sendRPCDone(frameElement, \"%1\", new Array(%2), new Array(%3), new Array(\"\"));\n")
        .arg(scriptString(typed), queries.join(QLatin1String(", ")), counts.join(QLatin1String(", ")))
        .toUtf8();
}

// Each term links to a search for itself, percent-encoded for the URL and then HTML-escaped for
// the attribute; a&b becomes /search?q=a%26b.
QByteArray setsAnswer(const QStringList &examples, const QStringList &terms)
{
    QString body = QStringLiteral("<h1>Sets</h1>\n<p>Items that go with <b>%1</b>:</p>\n<table>\n")
                       .arg(escapeHtml(examples.join(QLatin1String(", "))));
    for (const QString &t : terms) {
        const QString link = QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(t));
        body += QStringLiteral("<tr><td><font face=\"Arial, sans-serif\" size=\"-1\"><a href=\"%1\">"
                               "<center>%2</center></a></font></td></tr>\n")
                    .arg(escapeHtml(link), escapeHtml(t));
    }
    if (terms.isEmpty())
        body += QStringLiteral("<tr><td>No items found.</td></tr>\n");
    body += QStringLiteral("</table>\n");
    // The examples are joined raw for the title, because page() escapes it.
    return page(QStringLiteral("Sets: ") + examples.join(QLatin1String(", ")), body);
}

// checkKeys only changes the note after the key link.
QByteArray frontPage(int documents, bool checkKeys)
{
    return page(QStringLiteral("Quillmoor search service"),
                QStringLiteral("<h1>Quillmoor search service</h1>\n"
                               "<p>This service answers Quillmoor's searches from a local full-text index of "
                               "%1 documents.</p>\n"
                               "<form action=\"/search\"><input name=\"q\" size=\"40\"> "
                               "<input type=\"submit\" value=\"Search\"></form>\n"
                               "<ul><li><a href=\"/pub/quillmoor/Quillmoor.htm\">Quillmoor user guide</a></li>\n"
                               "<li><a href=\"/accounts/NewAccount?continue=/createkey&amp;followup=/createkey\">"
                               "Get an access key</a>%2</li></ul>\n")
                    .arg(documents)
                    .arg(checkKeys ? QString() : QStringLiteral(" (keys are not checked at the moment)")));
}

// A message, when given, appears escaped and in bold above the form.
QByteArray signupPage(const QString &message, bool checkKeys)
{
    QString body = QStringLiteral("<h1>Get an access key</h1>\n");
    if (!message.isEmpty())
        body += QStringLiteral("<p><b>%1</b></p>\n").arg(escapeHtml(message));
    body += QStringLiteral("<p>Every search that Quillmoor sends carries your personal access key. "
                           "Enter your e-mail address to create one.</p>\n"
                           "<form method=\"post\" action=\"/createkey\">\n"
                           "<label>E-mail address: <input name=\"email\" type=\"email\" size=\"40\"></label>\n"
                           "<input type=\"submit\" value=\"Create my key\"></form>\n");
    if (!checkKeys)
        body += QStringLiteral("<p>This service does not check keys at the moment: searches with any key, "
                               "\"unassigned\" included, are answered.</p>\n");
    return page(QStringLiteral("Get an access key"), body);
}

// The key is escaped like any other data before it is inserted.
QByteArray keyIssuedPage(const QString &key, bool checkKeys)
{
    QString body = QStringLiteral("<h1>Your access key</h1>\n<p class=\"key\">%1</p>\n"
                                  "<p>In Quillmoor, press <b>License Key</b>, paste this key and press OK. "
                                  "Quillmoor keeps it and sends it with every search.</p>\n")
                       .arg(escapeHtml(key));
    if (!checkKeys)
        body += QStringLiteral("<p>Keys are not checked at the moment, but this key is stored and will work "
                               "once they are.</p>\n");
    return page(QStringLiteral("Your access key"), body);
}

} // namespace SearchService
