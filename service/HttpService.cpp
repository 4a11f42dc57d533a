/*
 * Runs the whole service on one embedded HTTP server. The constructor opens the index; bind()
 * picks the port, works out the public base URL, builds the SOAP handler on that URL and registers
 * every route; run() then blocks serving requests until stop(). Each route parses the request
 * target or body with the Pages helpers, asks the SearchIndex or SoapService for data, and writes
 * out the bytes those helpers format. All handlers share the index through Impl. The order
 * constructor, bind(), run() matters, because the SOAP handler and the routes exist only after
 * bind().
 */
#include "HttpService.h"

#include "HtmlExtractor.h"
#include "Pages.h"
#include "SearchIndex.h"
#include "SoapService.h"

#include <QFile>
#include <QUrl>
#include <httplib.h>
#include <optional>
#include <stdexcept>

namespace SearchService {

namespace {

constexpr const char *HtmlType = "text/html; charset=utf-8";

// The explicit length lets binary bodies such as images keep any NUL bytes they contain.
void setBody(httplib::Response &res, const QByteArray &body, const char *type)
{
    res.set_content(body.constData(), size_t(body.size()), type);
}

// Returns the value of the first pair whose key matches, so a repeated parameter such as q=a&q=b
// yields "a". A missing key yields an empty string, the same as an empty value.
QString queryValue(const QList<QPair<QString, QString>> &query, const QString &key)
{
    for (const auto &kv : query) {
        if (kv.first == key)
            return kv.second;
    }
    return {};
}

// Reads the user guide from the Qt resource system; when the resource cannot be opened, the route
// sends an empty body.
QByteArray guidePage()
{
    QFile f(QStringLiteral(":/quillmoor-service/Quillmoor.htm"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// State behind HttpService. options and index are set from construction, soap stays null until
// bind() creates it, and port holds the bound port, or -1 after a failed fixed-port bind.
struct HttpService::Impl
{
    ServeOptions options;
    std::unique_ptr<SearchIndex> index;
    std::unique_ptr<SoapService> soap;
    httplib::Server server;
    int port = 0;

    void routes();
    void serveDocument(const httplib::Request &req, httplib::Response &res);
    void serveSearchPage(const httplib::Request &req, httplib::Response &res);
};

// The index is opened here, before any port is bound.
HttpService::HttpService(ServeOptions options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->index = std::make_unique<SearchIndex>(d->options.dbPath);
}

HttpService::~HttpService() = default;

// With port 0 the library chooses a free port and returns it, or a negative value on failure. A
// fixed port is kept only if binding succeeds and becomes -1 otherwise, so the single check below
// catches both failures.
int HttpService::bind()
{
    const std::string host = d->options.bindAddress.toStdString();
    if (d->options.port == 0) {
        d->port = d->server.bind_to_any_port(host);
    } else {
        d->port = d->server.bind_to_port(host, d->options.port) ? d->options.port : -1;
    }
    if (d->port <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(d->options.port));
    QString base = d->options.publicBaseUrl;
    if (base.isEmpty()) {
        QString h = d->options.bindAddress;
        if (h == QLatin1String("0.0.0.0") || h == QLatin1String("::"))
            h = QStringLiteral("127.0.0.1");
        else if (h.contains(QLatin1Char(':')))
            h = QLatin1Char('[') + h + QLatin1Char(']');
        base = QStringLiteral("http://%1:%2").arg(h).arg(d->port);
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Built only now because it needs the final base URL; routes() runs after it because the SOAP
    // route dereferences soap.
    d->soap = std::make_unique<SoapService>(*d->index, base, d->options.checkKeys);
    d->routes();
    return d->port;
}

// Blocks the calling thread until stop(). bind() must have succeeded first, because listening uses
// the socket bound there.
void HttpService::run()
{
    d->server.listen_after_bind();
}

void HttpService::stop()
{
    d->server.stop();
}

void HttpService::Impl::routes()
{
    // The library refuses bodies above maxRequestBytes with 413, and the error handler below
    // supplies the text for that status.
    server.set_payload_max_length(options.maxRequestBytes);
    // Headers and body go out in separate writes; without this, Nagle's algorithm meets the
    // client's delayed ACK and each answer waits tens of milliseconds.
    server.set_tcp_nodelay(true);
    // A client that stays idle for 30 seconds on a read or a write is dropped, so a stalled client
    // cannot hold its connection forever.
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);

    // The status comes from the SOAP reply, and the XML body goes out with that status, whatever
    // it is.
    server.Post("/search/beta2", [this](const httplib::Request &req, httplib::Response &res) {
        const SoapReply reply = soap->handle(QByteArray::fromStdString(req.body));
        res.status = reply.httpStatus;
        setBody(res, reply.body, "text/xml; charset=utf-8");
    });
    // A GET on the SOAP endpoint answers 405 with an Allow header naming POST, as HTTP asks for
    // that status.
    server.Get("/search/beta2", [](const httplib::Request &, httplib::Response &res) {
        res.status = 405;
        res.set_header("Allow", "POST");
        res.set_content("The search endpoint takes SOAP requests by POST.\n", "text/plain; charset=utf-8");
    });
    server.Get("/", [this](const httplib::Request &, httplib::Response &res) {
        setBody(res, frontPage(index->documentCount(), options.checkKeys), HtmlType);
    });
    server.Get("/search", [this](const httplib::Request &req, httplib::Response &res) { serveSearchPage(req, res); });
    // Reads the typed text from parameter qu and asks for at most 10 completions; the answer is
    // one line of script, not HTML.
    server.Get("/complete/search", [this](const httplib::Request &req, httplib::Response &res) {
        const auto query = parseQuery(QByteArray::fromStdString(req.target));
        const QString typed = queryValue(query, QStringLiteral("qu"));
        setBody(res, suggestAnswer(typed, index->completions(typed, 10)), "text/javascript; charset=utf-8");
    });
    server.Get("/sets", [this](const httplib::Request &req, httplib::Response &res) {
        const auto query = parseQuery(QByteArray::fromStdString(req.target));
        QStringList examples;
        // Collects q1, q2, q3 and so on in order, and stops at the first number that is absent:
        // for q1=a&q2=b;&q4=c only a and b are read. Trailing semicolons and blanks are cut, and a
        // term left empty is skipped without ending the loop.
        for (int n = 1;; ++n) {
            bool found = false;
            QString term;
            for (const auto &kv : query) {
                if (kv.first == QStringLiteral("q%1").arg(n)) {
                    term = kv.second;
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            while (term.endsWith(QLatin1Char(';')))
                term.chop(1);
            term = term.trimmed();
            if (!term.isEmpty())
                examples << term;
        }
        // A btn value starting with Large asks for 30 items in all, otherwise 15, and the examples
        // count toward that total. So three examples ask relatedTerms for 12 or 27 items; with 15
        // or more examples the limit is zero or less and no related terms come back.
        const bool large = queryValue(query, QStringLiteral("btn")).startsWith(QLatin1String("Large"));
        QStringList terms;
        // With no usable examples the term list stays empty, which setsAnswer renders as its
        // no-items row.
        if (!examples.isEmpty()) {
            terms = examples;
            terms += index->relatedTerms(examples, (large ? 30 : 15) - int(examples.size()));
        }
        setBody(res, setsAnswer(examples, terms), HtmlType);
    });
    server.Get("/accounts/NewAccount", [this](const httplib::Request &, httplib::Response &res) {
        setBody(res, signupPage(QString(), options.checkKeys), HtmlType);
    });
    // Shared by GET and POST. Query-string fields come first, then form fields from the body,
    // which gets a leading '?' so parseQuery reads all of it as a query. queryValue takes the
    // first email, so one in the URL wins over one in the body.
    auto createKey = [this](const httplib::Request &req, httplib::Response &res) {
        QList<QPair<QString, QString>> fields = parseQuery(QByteArray::fromStdString(req.target));
        if (req.method == "POST")
            fields += parseQuery("?" + QByteArray::fromStdString(req.body));
        const QString email = queryValue(fields, QStringLiteral("email")).trimmed();
        // Only a light check: after trimming, the address must be non-empty, contain '@' and have
        // at most 200 characters. Failing input redraws the sign-up page with the message, and no
        // key is issued.
        if (email.isEmpty() || !email.contains(QLatin1Char('@')) || email.size() > 200) {
            setBody(res, signupPage(QStringLiteral("Please enter a valid e-mail address."), options.checkKeys),
                    HtmlType);
            return;
        }
        setBody(res, keyIssuedPage(index->createKey(email), options.checkKeys), HtmlType);
    };
    server.Get("/createkey", createKey);
    server.Post("/createkey", createKey);
    server.Get("/pub/quillmoor/Quillmoor.htm", [](const httplib::Request &, httplib::Response &res) {
        setBody(res, guidePage(), HtmlType);
    });
    // The pattern matches every path under /doc/; serveDocument resolves the rest against the
    // index.
    server.Get("/doc/.*", [this](const httplib::Request &req, httplib::Response &res) { serveDocument(req, res); });

    // Runs for error statuses. A handler that already wrote a body keeps it, while a bare status
    // such as serveDocument's 404 gets a short text like "404 Not Found"; codes not listed show
    // just the number.
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) {
            const char *reason = res.status == 404   ? " Not Found"
                                 : res.status == 413 ? " Payload Too Large"
                                 : res.status == 400 ? " Bad Request"
                                 : res.status == 405 ? " Method Not Allowed"
                                                     : "";
            res.set_content(std::to_string(res.status) + reason + "\n", "text/plain; charset=utf-8");
        }
    });
    // Any exception that escapes a handler becomes a 500 carrying the exception's message. An
    // object not derived from std::exception, or a null pointer, leaves the text "internal error".
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
            if (ep)
                std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content("500 Internal Server Error: " + what + "\n", "text/plain; charset=utf-8");
    });
}

void HttpService::Impl::serveDocument(const httplib::Request &req, httplib::Response &res)
{
    // The decoded path is only ever a key into the index: files the indexer did not record
    // cannot be named, whatever the path holds.
    const QString path = decodedPath(QByteArray::fromStdString(req.target));
    std::optional<StoredDocument> doc;
    // An empty path means the target did not decode to valid UTF-8 or held a NUL; it ends as a
    // 404.
    if (!path.isEmpty()) {
        doc = index->documentByUrlPath(path);
        // A folder URL such as /doc/3/guide/ falls back to /doc/3/guide/index.html.
        if (!doc && (path.endsWith(QLatin1Char('/'))))
            doc = index->documentByUrlPath(path + QLatin1String("index.html"));
    }
    if (!doc) {
        res.status = 404;
        return;
    }
    // A recorded file that has since been deleted or become unreadable also answers 404.
    QFile f(doc->filePath);
    if (!f.open(QIODevice::ReadOnly)) {
        res.status = 404;
        return;
    }
    // The content type is the one stored at indexing time, chosen from the file extension.
    setBody(res, f.readAll(), doc->contentType.toLatin1().constData());
}

void HttpService::Impl::serveSearchPage(const httplib::Request &req, httplib::Response &res)
{
    const auto query = parseQuery(QByteArray::fromStdString(req.target));
    const QString q = queryValue(query, QStringLiteral("q"));
    // A start value that is not a number, or is negative, becomes 0.
    const int start = std::max(0, queryValue(query, QStringLiteral("start")).toInt());
    const SearchPage page = index->search(q, start, 10);
    QString body = QStringLiteral("<form action=\"/search\"><input name=\"q\" size=\"40\" value=\"%1\"> "
                                  "<input type=\"submit\" value=\"Search\"></form>\n<p>%2</p>\n")
                       .arg(escapeHtml(q), escapeHtml(resultsCountText(page.total)));
    // Titles and snippets arrive already escaped, with <b> marks from the index, so they are
    // inserted as they are; only the URL is encoded and escaped here.
    for (const Hit &h : page.hits) {
        body += QStringLiteral("<p><a href=\"%1\">%2</a><br>%3</p>\n")
                    .arg(escapeHtml(encodeUrlPath(h.urlPath)), h.titleHtml, h.snippetHtml);
    }
    // A Next link appears only while results remain past this page. With 25 results, start 10
    // links to start 20, and start 20 shows no link because 30 is not below 25.
    if (start + 10 < page.total) {
        body += QStringLiteral("<p><a href=\"/search?q=%1&amp;start=%2\">Next</a></p>\n")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(q)))
                    .arg(start + 10);
    }
    const QByteArray html = (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                                            "</head><body>\n%2</body></html>\n")
                                 .arg(escapeHtml(q), body))
                                .toUtf8();
    setBody(res, html, HtmlType);
}

} // namespace SearchService
