// quillmoor-test-soap-responder: a stand-in for the search service, used by the tests and the
// benchmark. It speaks HTTP/1.1 on 127.0.0.1 (Content-Length bodies, keep-alive, pipelined and
// partial requests, "Expect: 100-continue"), answers doGoogleSearch in one of two SOAP
// section-5 encodings, and can be told to fail a given call in several ways.
//
//   --port N               listen on N instead of a free port; "PORT <n>" is printed once listening
//   --encoding inline|multiref
//                          inline: every value in place with its xsi:type;
//                          multiref: the way Apache Axis 1.x answers (href/multiRef graph)
//   --total N              hits the service pretends to have (default 1000)
//   --fail-call K          the K-th POST answers HTTP 500 with a SOAP Fault (SOAP-ENV:Server)
//   --fault-string S       faultstring of that fault
//   --http-error-call K    the K-th POST answers a plain HTTP 503 with an HTML body
//   --garbage-call K       the K-th POST answers 200 text/xml with a body that is not XML
//   --oversize-call K      the K-th POST answers a well-formed 200 body larger than 17 MiB
//   --delay-ms N           wait N ms before each answer (other connections keep being served)
//   --log DIR              write each request, raw as received, to DIR/request-<n>.http
// K may be a comma-separated list. POSTs are counted from 1 in order of arrival, over all
// connections; --log numbers every request (GET included) the same way.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <random>
#include <unistd.h>

namespace {

// Request elements are matched by namespace URI rather than by prefix, so any prefix the client
// chooses is accepted.
const QString SoapEnvNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString ServiceNs = QStringLiteral("urn:GoogleSearch");
constexpr const char *SoapEncUri = "http://schemas.xmlsoap.org/soap/encoding/";
// A buffer that reaches this size with no blank line ending the header gets 431. A Content-Length
// above MaxBodyBytes gets 413. Both close the connection.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr qint64 MaxBodyBytes = 8 * 1024 * 1024;

// Filled once in main and copied into the Responder. The call sets hold 1-based POST numbers.
struct Options
{
    bool multiRef = false;
    int total = 1000;
    QSet<int> failCalls, httpErrorCalls, garbageCalls, oversizeCalls;
    QByteArray oversizePadding; // made once at start-up, so those answers start at once
    // When unset, a configured fault uses a default message that ends with the request's key.
    std::optional<QString> faultString;
    int delayMs = 0;
    QString logDir;
};

// Escapes &, <, > and quotes, then encodes UTF-8. Every text echoed back, such as the query, goes
// through this.
QByteArray esc(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Appends in place: a chain of operator+ would copy a large value (the oversize answer) many times.
void put(QByteArray &out, std::initializer_list<QByteArrayView> parts)
{
    for (const QByteArrayView part : parts)
        out.append(part);
}

// ---------------------------------------------------------------------------------------------
// The answer as a value graph, written out by either encoder. A node referenced twice (the
// shared DirectoryCategory) is one object, so the multiRef encoder writes it once.

struct Node
{
    // A Scalar uses type and text. A Struct or Array uses type and fields.
    enum Kind { Scalar, Struct, Array } kind = Scalar;
    QByteArray type; // "xsd:int" for a scalar; the service type ("ResultElement") otherwise
    QByteArray text; // scalar value, escaped
    // Children are shared_ptr so one Node can sit under two parents. MultiRefEncoder keys its ids
    // on the Node's address, so a shared node gets one id.
    QList<std::pair<QByteArray, std::shared_ptr<Node>>> fields; // struct fields, array items
};
using NodePtr = std::shared_ptr<Node>;

NodePtr scalar(const char *type, const QByteArray &text)
{
    auto n = std::make_shared<Node>();
    n->type = type;
    n->text = text;
    return n;
}
// An empty string still becomes an element, with an empty body.
NodePtr str(const QString &s) { return scalar("xsd:string", esc(s)); }
NodePtr integer(qint64 v) { return scalar("xsd:int", QByteArray::number(v)); }
NodePtr boolean(bool v) { return scalar("xsd:boolean", v ? "true" : "false"); }

NodePtr compound(Node::Kind kind, const char *type, QList<std::pair<QByteArray, NodePtr>> fields)
{
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->type = type;
    n->fields = std::move(fields);
    return n;
}

// Each call makes a new object. Sharing comes only from reusing the returned pointer, as
// searchResult does for pairs of hits.
NodePtr directoryCategory(const QString &name)
{
    return compound(Node::Struct, "DirectoryCategory", {{"fullViewableName", str(name)}, {"specialEncoding", str({})}});
}

// The defaults matter only for parameters the request lacks, and parseSearch reports those as
// errors.
struct SearchCall
{
    QString key, q;
    int start = 0;
    int maxResults = 10;
};

NodePtr searchResult(const SearchCall &call, int total, quint16 port)
{
    // Hits on this page. With total 1000, start 995 and maxResults 10, the count is min(10, 5) =
    // 5. A start of 1000 or more, or maxResults 0, gives 0.
    const int count = call.start >= total ? 0 : std::max(0, std::min(call.maxResults, total - call.start));
    QList<std::pair<QByteArray, NodePtr>> hits;
    NodePtr pairCategory; // hits 2k and 2k+1 share one category object
    for (int i = call.start; i < call.start + count; ++i) {
        // A new category starts at each even index, and also at the first hit when start is odd.
        // With start 3, hit 3 gets its own object, and hits 4 and 5 share the next one.
        if (!pairCategory || i % 2 == 0)
            pairCategory = directoryCategory(QStringLiteral("Top/Reference/Group %1").arg(i / 2));
        const QString n = QString::number(i);
        // Odd indices get an empty summary and even ones "Summary n", so a page holds both empty
        // and filled strings.
        hits.append({"item", compound(Node::Struct, "ResultElement", {
            {"summary", str(i % 2 ? QString() : QStringLiteral("Summary ") + n)},
            {"URL", str(QStringLiteral("http://127.0.0.1:%1/page/%2").arg(port).arg(i))},
            {"snippet", str(QStringLiteral("Snippet <b>%1</b>").arg(i))},
            {"title", str(QStringLiteral("Hit <b>%1</b> for ").arg(i) + call.q)},
            {"cachedSize", str(QStringLiteral("1k"))},
            {"relatedInformationPresent", boolean(true)},
            {"hostName", str(QStringLiteral("127.0.0.1"))},
            {"directoryCategory", pairCategory},
            {"directoryTitle", str(QStringLiteral("Group %1").arg(i / 2))},
        })});
    }
    QList<std::pair<QByteArray, NodePtr>> categories;
    // The page-wide category list has one entry when there are hits and is empty otherwise.
    if (count > 0)
        categories.append({"item", directoryCategory(QStringLiteral("Top/Reference"))});
    // Field order matters, because search() replaces fields[1], searchComments, for an oversize
    // answer. startIndex is 1-based: start 0 with 10 hits reports 1 to 10. With no hits, endIndex
    // equals start.
    return compound(Node::Struct, "GoogleSearchResult", {
        {"documentFiltering", boolean(false)},
        {"searchComments", str({})},
        {"estimatedTotalResultsCount", integer(total)},
        {"estimateIsExact", boolean(true)},
        {"resultElements", compound(Node::Array, "ResultElement", hits)},
        {"searchQuery", str(call.q)},
        {"startIndex", integer(qint64(call.start) + 1)},
        {"endIndex", integer(qint64(call.start) + count)},
        {"searchTips", str({})},
        {"directoryCategories", compound(Node::Array, "DirectoryCategory", categories)},
        {"searchTime", scalar("xsd:double", "0.05")},
    });
}

// Inline: the whole graph in place, "SOAP-ENV"/"SOAP-ENC" on the envelope, "ns1" for the service.
void writeInline(QByteArray &out, const QByteArray &name, const Node &n, int depth)
{
    // Indents one space per level. A scalar carries its xsd type, a struct carries ns1:Type, and
    // an array carries SOAP-ENC:Array with arrayType ns1:Type[n], where n is the item count.
    const QByteArray indent(depth, ' ');
    if (n.kind == Node::Scalar) {
        put(out, {indent, "<", name, " xsi:type=\"", n.type, "\">", n.text, "</", name, ">\n"});
        return;
    }
    // An empty array is still written as an open tag followed by a close tag.
    if (n.kind == Node::Array)
        out += indent + '<' + name + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ns1:" + n.type + '['
               + QByteArray::number(n.fields.size()) + "]\">\n";
    else
        out += indent + '<' + name + " xsi:type=\"ns1:" + n.type + "\">\n";
    for (const auto &[fieldName, child] : n.fields)
        writeInline(out, fieldName, *child, depth + 1);
    out += indent + "</" + name + ">\n";
}

QByteArray inlineEnvelope(const Node &result)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                     " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
                     " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                     " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                     "<SOAP-ENV:Body>\n"
                     "<ns1:doGoogleSearchResponse xmlns:ns1=\"urn:GoogleSearch\""
                     " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n";
    // The result sits at depth 1 inside the response element, whose ns1 prefix the ns1: types rely
    // on.
    writeInline(out, "return", result, 1);
    out += "</ns1:doGoogleSearchResponse>\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
    return out;
}

// Multi-reference, as Apache Axis 1.x sends it by default: strings stay in place, every other
// value (structs, boxed int/boolean/double) becomes a top-level <multiRef> after the response
// element, reached through href="#idN". Arrays stay in place, their items are hrefs. Each
// multiRef declares its own type prefix; the multiRefs come in a shuffled (seeded) order.
class MultiRefEncoder
{
public:
    // The generator depends only on the seed, so the same seed always gives the same multiRef
    // order and the same bytes.
    explicit MultiRefEncoder(quint32 seed) : m_rng(seed) {}

    QByteArray envelope(const NodePtr &result)
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
                         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                         " <soapenv:Body>\n"
                         "  <ns1:doGoogleSearchResponse soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""
                         " xmlns:ns1=\"urn:GoogleSearch\">\n";
        // Writing the root assigns id0 to the result struct and queues it in m_order.
        writeAccessor(out, "return", result, 3);
        out += "  </ns1:doGoogleSearchResponse>\n";
        QList<QByteArray> multiRefs;
        // The loop indexes rather than iterates. Writing a multiRef calls href for its non-string
        // children, which appends new nodes to m_order. Later passes of this loop write those
        // nodes, so the graph is visited breadth-first and each node is written once.
        for (qsizetype id = 0; id < m_order.size(); ++id) // m_order grows while we write
            multiRefs.append(multiRef(id, *m_order[id]));
        // Taking the modulo of raw mt19937 output, instead of using a std distribution, keeps the
        // permutation the same across standard libraries.
        for (qsizetype i = multiRefs.size() - 1; i > 0; --i) // Fisher-Yates with a portable generator
            multiRefs.swapItemsAt(i, qsizetype(m_rng() % quint32(i + 1)));
        // The root is recognised by its text prefix, because the list holds finished strings. When
        // it lands first, it trades places with the last entry. With a single multiRef there is
        // nothing to swap.
        if (multiRefs.size() > 1 && multiRefs.first().startsWith("  <multiRef id=\"id0\"")) // never root first
            multiRefs.swapItemsAt(0, multiRefs.size() - 1);
        // Reserves once for every multiRef plus a margin for the closing tags, so an oversize
        // answer is not reallocated while it is appended.
        qsizetype size = out.size() + 64;
        for (const QByteArray &m : multiRefs)
            size += m.size();
        out.reserve(size);
        for (const QByteArray &m : multiRefs)
            out += m;
        out += " </soapenv:Body>\n</soapenv:Envelope>\n";
        return out;
    }

private:
    // Gives each distinct Node an id in order of first reference. A second reference, such as to a
    // shared category, returns the same id without queueing the node again.
    QByteArray href(const NodePtr &n)
    {
        auto it = m_ids.constFind(n.get());
        if (it == m_ids.cend()) {
            it = m_ids.insert(n.get(), m_order.size());
            m_order.append(n);
        }
        return "#id" + QByteArray::number(*it);
    }

    void writeAccessor(QByteArray &out, const QByteArray &name, const NodePtr &n, int depth)
    {
        const QByteArray indent(depth, ' ');
        // Only xsd:string scalars are written in place. int, boolean and double scalars fall
        // through to the href branch below and become multiRefs.
        if (n->kind == Node::Scalar && n->type == "xsd:string") {
            put(out, {indent, "<", name, " xsi:type=\"xsd:string\">", n->text, "</", name, ">\n"});
        } else if (n->kind == Node::Array) {
            // Each array declares its own fresh prefix, counting up from ns2 because the counter
            // starts at 1.
            const QByteArray prefix = "ns" + QByteArray::number(++m_prefixes);
            out += indent + '<' + name + " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"" + prefix + ':' + n->type
                   + '[' + QByteArray::number(n->fields.size()) + "]\" xmlns:" + prefix + "=\"urn:GoogleSearch\"";
            // An empty array, such as resultElements with no hits, is self-closed.
            if (n->fields.isEmpty()) {
                out += "/>\n";
                return;
            }
            out += ">\n";
            for (const auto &[itemName, item] : n->fields)
                writeAccessor(out, itemName, item, depth + 1);
            out += indent + "</" + name + ">\n";
        } else {
            out += indent + '<' + name + " href=\"" + href(n) + "\"/>\n";
        }
    }

    // A scalar becomes the multiRef's text with its xsi:type. A struct gets a new prefix and its
    // fields at depth 3, and their href calls may queue further nodes for the loop in envelope().
    QByteArray multiRef(qsizetype id, const Node &n)
    {
        QByteArray out = "  <multiRef id=\"id" + QByteArray::number(id)
                         + "\" soapenc:root=\"0\" soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";
        if (n.kind == Node::Scalar) {
            put(out, {" xsi:type=\"", n.type, "\" xmlns:soapenc=\"", SoapEncUri, "\">", n.text, "</multiRef>\n"});
            return out;
        }
        const QByteArray prefix = "ns" + QByteArray::number(++m_prefixes);
        out += " xsi:type=\"" + prefix + ':' + n.type + "\" xmlns:" + prefix + "=\"urn:GoogleSearch\" xmlns:soapenc=\""
               + SoapEncUri + "\">\n";
        for (const auto &[fieldName, child] : n.fields)
            writeAccessor(out, fieldName, child, 3);
        return out + "  </multiRef>\n";
    }

    std::mt19937 m_rng;
    // Keyed by raw address. The nodes stay alive through the shared pointers held in m_order.
    QHash<const Node *, qsizetype> m_ids;
    QList<NodePtr> m_order;
    int m_prefixes = 1; // ns1 is the response element's
};

// code is inserted as given. faultString is escaped and also repeated in the stackTrace detail.
QByteArray faultEnvelope(const QByteArray &code, const QString &faultString)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
           "<SOAP-ENV:Body>\n<SOAP-ENV:Fault>\n"
           "<faultcode xsi:type=\"xsd:string\">" + code + "</faultcode>\n"
           "<faultstring xsi:type=\"xsd:string\">" + esc(faultString) + "</faultstring>\n"
           "<faultactor xsi:type=\"xsd:string\">/search/beta2</faultactor>\n"
           "<detail><stackTrace xsi:type=\"xsd:string\">" + esc(faultString) + "\n\tat responder</stackTrace></detail>\n"
           "</SOAP-ENV:Fault>\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
}

// Reads key, q, start and maxResults of a doGoogleSearch envelope. On failure, *error says why
// and the result still carries whatever was read (the key of a fault).
SearchCall parseSearch(const QByteArray &body, QString *error)
{
    SearchCall call;
    QSet<QString> seen;
    QXmlStreamReader xml(body);
    // Keeps only the first reason, so later checks never overwrite the earliest failure.
    auto fail = [&](const QString &why) {
        if (error->isEmpty())
            *error = why;
    };
    // The first element must be Envelope in the SOAP 1.1 namespace. Otherwise error is set and the
    // loop below does not run.
    if (!xml.readNextStartElement() || xml.namespaceUri() != SoapEnvNs || xml.name() != u"Envelope")
        fail(QStringLiteral("not a SOAP 1.1 envelope"));
    // Siblings before Body are skipped. Once Body is handled the loop breaks, so anything after it
    // is ignored.
    while (error->isEmpty() && xml.readNextStartElement()) {
        if (xml.namespaceUri() != SoapEnvNs || xml.name() != u"Body") {
            xml.skipCurrentElement(); // a Header
            continue;
        }
        // Only Body's first child is examined.
        if (!xml.readNextStartElement() || xml.namespaceUri() != ServiceNs || xml.name() != u"doGoogleSearch") {
            fail(QStringLiteral("the Body holds no {urn:GoogleSearch}doGoogleSearch"));
            break;
        }
        // Each parameter's text is read with child elements skipped. Unknown names go into seen
        // and are otherwise ignored. A repeated name keeps its last value.
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
            seen.insert(name);
            // ok stays true for the string parameters key and q.
            bool ok = true;
            if (name == u"key")
                call.key = text;
            else if (name == u"q")
                call.q = text;
            else if (name == u"start")
                call.start = text.trimmed().toInt(&ok);
            else if (name == u"maxResults")
                call.maxResults = text.trimmed().toInt(&ok);
            // A failed conversion, such as start given as "ten", reports the name and the raw
            // text.
            if (!ok)
                fail(QStringLiteral("%1 is not an int: %2").arg(name, text));
        }
        break;
    }
    // An XML error from any point of the read is reported, but only when no earlier check failed.
    if (xml.hasError())
        fail(QStringLiteral("malformed request XML: %1").arg(xml.errorString()));
    // A parameter counts as present even when its text is empty, so <q/> passes.
    for (const char *required : {"key", "q", "start", "maxResults"})
        if (!seen.contains(QLatin1String(required)))
            fail(QStringLiteral("missing parameter %1").arg(QLatin1String(required)));
    // Runs even after an earlier failure, which fail() then ignores.
    if (call.start < 0 || call.maxResults < 0)
        fail(QStringLiteral("start and maxResults must not be negative"));
    // call is returned in every case, so search() can put the key read so far into a configured
    // fault.
    return call;
}

// ---------------------------------------------------------------------------------------------
// HTTP

struct Response
{
    int status = 200;
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
    // True when the connection must end after this answer. pump() also sets it for HTTP/1.0 or
    // Connection: close.
    bool close = false;
};

// Any status not listed here gets the generic phrase Status.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

Response plain(int status, const QByteArray &contentType, const QByteArray &body, bool close = false)
{
    return {status, contentType, body, close};
}

class Responder;

// One accepted connection: buffers input, takes complete requests one at a time (pipelined ones
// wait for the previous answer), answers after the configured delay.
class Connection : public QObject
{
public:
    // The Connection is a child of its socket. When the socket is deleted after disconnecting, the
    // Connection is deleted with it.
    Connection(QTcpSocket *socket, Responder *responder) : QObject(socket), m_socket(socket), m_responder(responder)
    {
        // Every read is appended before parsing, so a request split over several packets is
        // handled once it is complete.
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            pump();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void pump();
    void answer(const Response &response);

    QTcpSocket *m_socket;
    Responder *m_responder;
    QByteArray m_buffer;
    // True from taking a request until its answer is written. Pipelined requests wait in m_buffer
    // in arrival order.
    bool m_busy = false;
    // Set once a closing answer is sent. Input that arrives afterwards is buffered but never
    // parsed.
    bool m_closing = false;
    // Limits 100 Continue to one per request. It is reset when a request is taken.
    bool m_continueSent = false;
};

class Responder
{
public:
    explicit Responder(Options options) : m_options(std::move(options)) {}

    bool listen(quint16 port)
    {
        // Drains every pending connection, because one signal may stand for several.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // TCP_NODELAY, as HTTP servers do
                // The pointer is not stored, because the socket owns the Connection as its parent.
                new Connection(socket, this);
            }
        });
        // Port 0 lets the system choose, and port() then reports the chosen one.
        return m_server.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int delayMs() const { return m_options.delayMs; }

    // Counts every complete request, GET included, so file numbers follow arrival order. A failed
    // write is reported on stderr, but the request is still answered.
    void log(const QByteArray &raw)
    {
        ++m_requests;
        if (m_options.logDir.isEmpty())
            return;
        QFile file(QDir(m_options.logDir).filePath(QStringLiteral("request-%1.http").arg(m_requests)));
        if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
            std::fprintf(stderr, "soap-responder: cannot write %s\n", qPrintable(file.fileName()));
    }

    Response handle(const QByteArray &method, const QByteArray &path, const QByteArray &body)
    {
        // At most nine digits keeps the page number and its successor well within range.
        static const QRegularExpression pagePath(QStringLiteral("^/page/(\\d{1,9})$"));
        if (method == "GET") {
            const auto match = pagePath.match(QString::fromLatin1(path));
            if (match.hasMatch()) {
                const qint64 i = match.captured(1).toLongLong();
                return plain(200, "text/html; charset=utf-8",
                             QStringLiteral("<html><head><title>Page %1</title></head><body><h1>Page %1</h1>"
                                            "<a href=\"/page/%2\">next</a></body></html>")
                                 .arg(i).arg(i + 1).toUtf8());
            }
        }
        // Only a POST to /search/beta2 reaches the search. GETs other than /page/N and all other
        // paths get 404 and are not counted as calls.
        if (method != "POST" || path != "/search/beta2")
            return plain(404, "text/html; charset=utf-8", "<html><body><h1>404 Not Found</h1></body></html>");
        // m_posts counts only search POSTs, from 1, across all connections.
        return search(++m_posts, body);
    }

private:
    Response search(int call, const QByteArray &body)
    {
        // The failure modes are checked in this order, so a call listed under several gets the
        // first: 503, then garbage, then the configured fault, then a Client fault for a bad
        // request.
        if (m_options.httpErrorCalls.contains(call))
            return plain(503, "text/html; charset=utf-8",
                         "<html><head><title>503 Service Unavailable</title></head>"
                         "<body><h1>Service Unavailable</h1><p>Try again later.</p></body></html>");
        if (m_options.garbageCalls.contains(call))
            return plain(200, "text/xml; charset=utf-8", "Internal error \x01\x02 <<< this & that is not XML >>>\n");
        QString error;
        const SearchCall request = parseSearch(body, &error);
        // A configured fault takes precedence over a parse error and uses whatever key was read.
        if (m_options.failCalls.contains(call))
            return plain(500, "text/xml; charset=utf-8",
                         faultEnvelope("SOAP-ENV:Server", m_options.faultString.value_or(
                             QStringLiteral("Exception from service object: Invalid authorization key: ") + request.key)));
        if (!error.isEmpty())
            return plain(500, "text/xml; charset=utf-8", faultEnvelope("SOAP-ENV:Client", error));
        // Each POST builds a fresh graph, so the oversize swap below never reaches other calls.
        const NodePtr result = searchResult(request, m_options.total, port());
        if (m_options.oversizeCalls.contains(call)) // well-formed, but the comment alone is > 17 MiB
            result->fields[1].second = scalar("xsd:string", m_options.oversizePadding);
        // The seed grows with the call number, so each call has its own fixed multiRef order.
        return plain(200, "text/xml; charset=utf-8",
                     m_options.multiRef ? MultiRefEncoder(0x5eed0000u + quint32(call)).envelope(result)
                                        : inlineEnvelope(*result));
    }

    Options m_options;
    QTcpServer m_server;
    int m_posts = 0;
    int m_requests = 0;
};

void Connection::pump()
{
    // Takes requests from the buffer one at a time. It stops when an answer is deferred, when the
    // connection is closing, or when no complete request is buffered.
    while (!m_busy && !m_closing) {
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        // Without a blank line yet, it waits for more bytes, unless the buffer already exceeds the
        // header limit.
        if (headerEnd < 0) {
            if (m_buffer.size() > MaxHeaderBytes)
                answer(plain(431, "text/plain", "header too large\n", true));
            return;
        }
        // Lines are split on LF only. The CR left on each line is removed by trimmed() below.
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        // A request line needs exactly three space-separated parts, as in "POST /search/beta2
        // HTTP/1.1".
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            answer(plain(400, "text/plain", "bad request line\n", true));
            return;
        }
        qint64 contentLength = 0;
        bool expectContinue = false, chunked = false;
        // HTTP/1.1 keeps the connection by default, and HTTP/1.0 closes it unless a Connection
        // header says keep-alive. The last Connection header wins.
        bool keepAlive = requestLine[2] == "HTTP/1.1";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines with no colon, or with a colon in the first position, are skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed().toLower();
            // An unparsable value gives 0, so the request is treated as having no body.
            if (name == "content-length")
                contentLength = value.toLongLong();
            else if (name == "expect")
                expectContinue = value == "100-continue";
            else if (name == "transfer-encoding")
                chunked = true;
            else if (name == "connection" && value.contains("close"))
                keepAlive = false;
            else if (name == "connection" && value.contains("keep-alive"))
                keepAlive = true;
        }
        // Bodies must be framed by Content-Length. Any Transfer-Encoding header gets 501, and a
        // negative or too-large length gets 413. Either answer closes the connection.
        if (chunked || contentLength < 0 || contentLength > MaxBodyBytes) {
            answer(plain(chunked ? 501 : 413, "text/plain", "send a Content-Length body\n", true));
            return;
        }
        // Example: a header ending at offset 200 with Content-Length 300 needs 200 + 4 + 300 = 504
        // bytes in the buffer.
        const qint64 total = headerEnd + 4 + contentLength;
        if (m_buffer.size() < total) {
            // The interim 100 Continue goes out only while the body is still missing, and once per
            // request.
            if (expectContinue && !m_continueSent) {
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                m_continueSent = true;
            }
            return;
        }
        // The request leaves the buffer before it is answered, so pipelined bytes behind it remain
        // for the next pass.
        const QByteArray raw = m_buffer.left(total);
        m_buffer.remove(0, total);
        m_continueSent = false;
        m_responder->log(raw);
        Response response = m_responder->handle(requestLine[0], requestLine[1], raw.mid(headerEnd + 4));
        // The handler's close and the client's keep-alive choice combine, and either one can close
        // the connection.
        response.close = response.close || !keepAlive;
        m_busy = true;
        // With a delay, m_busy stops this loop, and the timer's answer() restarts it. The timer's
        // context is this, so the callback is dropped if the connection is deleted first.
        if (m_responder->delayMs() <= 0) {
            answer(response);
        } else {
            // The lambda holds its own copy of the response until the timer fires.
            QTimer::singleShot(m_responder->delayMs(), this, [this, response] { answer(response); });
        }
    }
}

void Connection::answer(const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n"
                      "Content-Type: " + response.contentType + "\r\n"
                      "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += response.close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // Bodies under 1 MiB are sent together with the head. Larger ones are written separately to
    // avoid copying them into head.
    if (response.body.size() < 1024 * 1024) {
        head += response.body; // one write: a separate small one could wait for the peer's ACK
        m_socket->write(head);
    } else {
        m_socket->write(head);
        m_socket->write(response.body);
    }
    // Cleared before the pump() call below, so that pass can take the next request.
    m_busy = false;
    if (response.close) {
        m_closing = true;
        m_socket->disconnectFromHost(); // after the queued bytes are out
        return;
    }
    pump(); // a pipelined request may be waiting
}

// Parses "3, 5,,7" into {3, 5, 7}, skipping empty pieces. Any non-number or value below 1 returns
// an empty set with *ok false.
QSet<int> callList(const QString &value, bool *ok)
{
    QSet<int> calls;
    // An empty value yields an empty set and leaves *ok as it was.
    for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int k = part.trimmed().toInt(ok);
        if (!*ok || k < 1) {
            *ok = false;
            return {};
        }
        calls.insert(k);
    }
    return calls;
}

// The signal handler writes to it, and a QSocketNotifier reads it in the event loop.
int g_signalPipe[2] = {-1, -1};

// The handler only calls write(2), which may be called from a signal handler. The result is
// ignored, because a full non-blocking pipe already holds a wake-up byte.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("SOAP search service stand-in for tests (127.0.0.1 only)."));
    parser.addHelpOption();
    // The default, 0, asks the system for a free port.
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to listen on (default: a free one)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption encodingOpt(QStringLiteral("encoding"), QStringLiteral("inline or multiref."), QStringLiteral("E"), QStringLiteral("inline"));
    const QCommandLineOption totalOpt(QStringLiteral("total"), QStringLiteral("Number of hits the service has."), QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption failOpt(QStringLiteral("fail-call"), QStringLiteral("POSTs answered with a SOAP Fault."), QStringLiteral("K"));
    const QCommandLineOption faultOpt(QStringLiteral("fault-string"), QStringLiteral("faultstring of that fault."), QStringLiteral("S"));
    const QCommandLineOption httpErrorOpt(QStringLiteral("http-error-call"), QStringLiteral("POSTs answered with HTTP 503."), QStringLiteral("K"));
    const QCommandLineOption garbageOpt(QStringLiteral("garbage-call"), QStringLiteral("POSTs answered with a non-XML body."), QStringLiteral("K"));
    const QCommandLineOption oversizeOpt(QStringLiteral("oversize-call"), QStringLiteral("POSTs answered with a body over 17 MiB."), QStringLiteral("K"));
    const QCommandLineOption delayOpt(QStringLiteral("delay-ms"), QStringLiteral("Delay before each answer."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Folder for request-<n>.http files."), QStringLiteral("DIR"));
    parser.addOptions({portOpt, encodingOpt, totalOpt, failOpt, faultOpt, httpErrorOpt, garbageOpt, oversizeOpt, delayOpt, logOpt});
    parser.process(app);

    Options options;
    bool ok = true;
    // Any bad option value ends the process with exit code 2 before it listens.
    auto check = [&](bool good, const char *what) {
        if (!good) {
            std::fprintf(stderr, "soap-responder: bad value for --%s\n", what);
            std::exit(2);
        }
    };
    const QString encoding = parser.value(encodingOpt);
    check(encoding == u"inline" || encoding == u"multiref", "encoding");
    options.multiRef = encoding == u"multiref";
    options.total = parser.value(totalOpt).toInt(&ok);
    check(ok && options.total >= 0, "total");
    options.delayMs = parser.value(delayOpt).toInt(&ok);
    check(ok && options.delayMs >= 0, "delay-ms");
    const uint port = parser.value(portOpt).toUInt(&ok);
    check(ok && port <= 65535, "port");
    const std::pair<const QCommandLineOption *, QSet<int> *> lists[] = {
        {&failOpt, &options.failCalls}, {&httpErrorOpt, &options.httpErrorCalls},
        {&garbageOpt, &options.garbageCalls}, {&oversizeOpt, &options.oversizeCalls}};
    for (const auto &[opt, set] : lists) {
        // An option given several times adds up all its lists: --fail-call 2 --fail-call 4,5 fails
        // calls 2, 4 and 5.
        for (const QString &value : parser.values(*opt)) {
            *set += callList(value, &ok);
            // The message names the option by its first name, such as fail-call.
            check(ok, qPrintable(opt->names().first()));
        }
    }
    // The 17 MiB plus 4 KiB of padding is built only when some oversize call is set.
    if (!options.oversizeCalls.isEmpty())
        options.oversizePadding = QByteArray(17 * 1024 * 1024 + 4096, 'x');
    // An empty --fault-string still counts as set and gives an empty faultstring.
    if (parser.isSet(faultOpt))
        options.faultString = parser.value(faultOpt);
    // The folder is created up front. If that fails, the process exits with code 2.
    if (parser.isSet(logOpt)) {
        options.logDir = parser.value(logOpt);
        check(QDir().mkpath(options.logDir), "log");
    }

    // SIGTERM/SIGINT end the event loop through a self-pipe; a closed stdout must not kill us.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    // SA_RESTART makes system calls interrupted by the handler resume instead of failing with
    // EINTR.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // The readable pipe wakes the event loop, and quit() lets main return, so the server and its
    // sockets are destroyed normally.
    QSocketNotifier stopNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    Responder responder(options);
    // With a fixed --port already in use, this exits with code 1 and prints no PORT line.
    if (!responder.listen(quint16(port))) {
        std::fprintf(stderr, "soap-responder: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(responder.errorString()));
        return 1;
    }
    // A parent waits for this line before using the server. It is flushed at once because stdout
    // to a pipe is block-buffered.
    std::printf("PORT %u\n", unsigned(responder.port()));
    std::fflush(stdout);
    return app.exec();
}
