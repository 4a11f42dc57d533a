/*
 * Implements a SOAP 1.1 RPC endpoint over the search index. handle parses a request body into a
 * SoapCall, which holds the operation name, its namespace and named parameters that may be nil. It
 * then dispatches by operation name to one of three handlers and turns any thrown SoapFault or
 * std::exception into a fault envelope with status 500. Each handler reads its parameters through
 * param, parseInt and parseBool, checks the key, queries SearchIndex and serializes the reply with
 * Envelope. Envelope opens Envelope and Body on construction and closes whatever is still open in
 * finish.
 */
#include "SoapService.h"

#include "SearchIndex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SearchService {

namespace {

const QString EnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString EncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString XsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString XsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
// Operation elements must be in this namespace; handle compares it against
// SoapCall::operationNamespace before dispatching.
const QString ServiceNs = QString::fromLatin1(GoogleSearch::ServiceNamespace);
// Fault codes use the SOAP-ENV prefix that Envelope binds on the root element.
const QString ClientFault = QStringLiteral("SOAP-ENV:Client");
const QString ServerFault = QStringLiteral("SOAP-ENV:Server");

// Characters XML 1.0 cannot carry are dropped.
QString xmlSafe(const QString &s)
{
    // Works per UTF-16 code unit, so surrogate pairs pass through unchanged; "a\x01b" becomes
    // "ab", while tab, LF and CR are kept.
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

// Writes an RPC-encoded response in which every value carries an xsi:type. The five namespace
// declarations land on the Envelope element, so all prefixes used below resolve.
class Envelope
{
public:
    // buffer is declared before w, so it is constructed before w is handed its address; reordering
    // the two fields would give the writer an unconstructed array.
    Envelope() : w(&buffer)
    {
        w.writeStartDocument();
        w.writeNamespace(EnvelopeNs, QStringLiteral("SOAP-ENV"));
        w.writeNamespace(EncodingNs, QStringLiteral("SOAP-ENC"));
        w.writeNamespace(XsiNs, QStringLiteral("xsi"));
        w.writeNamespace(XsdNs, QStringLiteral("xsd"));
        w.writeNamespace(ServiceNs, QStringLiteral("ns1"));
        w.writeStartElement(EnvelopeNs, QStringLiteral("Envelope"));
        w.writeStartElement(EnvelopeNs, QStringLiteral("Body"));
    }

    // Opens "<operation>Response" in the service namespace; the caller must close it with end()
    // before finish.
    void startResponse(const QString &operation)
    {
        w.writeStartElement(ServiceNs, operation + QLatin1String("Response"));
        w.writeAttribute(EnvelopeNs, QStringLiteral("encodingStyle"), EncodingNs);
    }

    void value(const QString &name, const QString &xsdType, const QString &text)
    {
        w.writeStartElement(name);
        w.writeAttribute(XsiNs, QStringLiteral("type"), xsdType);
        w.writeCharacters(xmlSafe(text));
        w.writeEndElement();
    }
    void string(const QString &name, const QString &text) { value(name, QStringLiteral("xsd:string"), text); }
    void boolean(const QString &name, bool b)
    {
        value(name, QStringLiteral("xsd:boolean"), b ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void integer(const QString &name, int i) { value(name, QStringLiteral("xsd:int"), QString::number(i)); }
    void real(const QString &name, double d)
    {
        // FloatingPointShortest writes the shortest text that reads back as the same double, e.g.
        // 0.25 gives "0.25".
        value(name, QStringLiteral("xsd:double"), QString::number(d, 'g', QLocale::FloatingPointShortest));
    }

    void startStruct(const QString &name, const QString &type)
    {
        w.writeStartElement(name);
        w.writeAttribute(XsiNs, QStringLiteral("type"), QLatin1String("ns1:") + type);
    }
    // The declared count must match the number of items written next; three hits give arrayType
    // "ns1:ResultElement[3]".
    void startArray(const QString &name, const QString &itemType, qsizetype count)
    {
        w.writeStartElement(name);
        w.writeAttribute(XsiNs, QStringLiteral("type"), QStringLiteral("SOAP-ENC:Array"));
        w.writeAttribute(EncodingNs, QStringLiteral("arrayType"),
                         QStringLiteral("ns1:%1[%2]").arg(itemType).arg(count));
    }
    void end() { w.writeEndElement(); }

    void category(const QString &name, const GoogleSearch::DirectoryCategory &c)
    {
        startStruct(name, QStringLiteral("DirectoryCategory"));
        string(QStringLiteral("fullViewableName"), c.fullViewableName);
        string(QStringLiteral("specialEncoding"), c.specialEncoding);
        end();
    }

    // writeEndDocument closes every element still open, which includes Body and Envelope, so
    // callers never end those two themselves.
    QByteArray finish()
    {
        w.writeEndDocument();
        return buffer;
    }

    QByteArray buffer;
    QXmlStreamWriter w;
};

// The match is exact after trimming, so " 1 " is true but "True" raises a Client fault.
bool parseBool(const QString &name, const QString &text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    throw SoapFault(ClientFault, QStringLiteral("Parameter %1 is not a boolean: \"%2\"").arg(name, text));
}

// toInt fails on non-decimal text and on values outside int range; both become a Client fault,
// while " 10 " gives 10.
int parseInt(const QString &name, const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw SoapFault(ClientFault, QStringLiteral("Parameter %1 is not an integer: \"%2\"").arg(name, text));
    return v;
}

// All named parameters must be present; a nil text counts as empty.
QString param(const SoapCall &call, const char *name)
{
    // A parameter is found by its element's local name only; its namespace is not checked.
    const auto it = call.params.constFind(QString::fromLatin1(name));
    if (it == call.params.constEnd())
        throw SoapFault(ClientFault, QStringLiteral("Missing parameter \"%1\" in %2")
                                         .arg(QString::fromLatin1(name), call.operation));
    return it->value_or(QString());
}

} // namespace

// Runs a state machine over the tokens. The root must be a SOAP 1.1 Envelope, and Header and any
// other elements are skipped until Body. The first child of Body is the operation, each child of
// the operation becomes a parameter, and everything after the operation closes is ignored.
SoapCall parseSoapCall(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    SoapCall call;
    enum { BeforeEnvelope, InEnvelope, InBody, InOperation, Done } state = BeforeEnvelope;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        // A request carrying a DTD or an entity reference is refused outright rather than parsed
        // further.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            throw SoapFault(ClientFault, QStringLiteral("Document type declarations are not allowed in a request"));
        // The reader's error is reported after the loop, together with its line number.
        if (token == QXmlStreamReader::Invalid)
            break;
        // readElementText consumes each parameter's end tag, so the only EndElement met in
        // InOperation is the operation's own.
        if (token != QXmlStreamReader::StartElement) {
            if (token == QXmlStreamReader::EndElement && state == InOperation)
                state = Done;
            continue;
        }
        switch (state) {
        case BeforeEnvelope:
            if (r.name() != QLatin1String("Envelope") || r.namespaceUri() != EnvelopeNs)
                throw SoapFault(QStringLiteral("SOAP-ENV:VersionMismatch"),
                                QStringLiteral("The request is not a SOAP 1.1 envelope"));
            state = InEnvelope;
            break;
        case InEnvelope:
            if (r.name() == QLatin1String("Body") && r.namespaceUri() == EnvelopeNs)
                state = InBody;
            else
                r.skipCurrentElement(); // Header and anything else
            break;
        case InBody:
            call.operation = r.name().toString();
            call.operationNamespace = r.namespaceUri().toString();
            state = InOperation;
            break;
        case InOperation: {
            const QString name = r.name().toString();
            // xsi:nil counts when its value is "true" or "1"; a nil parameter is stored as an
            // empty optional.
            const bool nil = r.attributes().value(XsiNs, QStringLiteral("nil")) == QLatin1String("true") ||
                             r.attributes().value(XsiNs, QStringLiteral("nil")) == QLatin1String("1");
            // A parameter holding child elements, such as a struct or an array, sets a reader
            // error. It is then not stored, and the request ends as a Client fault.
            const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (r.hasError())
                break;
            call.params.insert(name, nil ? std::optional<QString>() : std::optional<QString>(text));
            break;
        }
        case Done:
            // A second operation in the same Body is skipped, so only the first one is answered.
            r.skipCurrentElement();
            break;
        }
    }
    if (r.hasError())
        throw SoapFault(ClientFault, QStringLiteral("The request is not well-formed XML: %1 (line %2)")
                                         .arg(r.errorString())
                                         .arg(r.lineNumber()));
    // This covers a Body with no child element and an envelope with no Body at all.
    if (call.operation.isEmpty())
        throw SoapFault(ClientFault, QStringLiteral("The request holds no SOAP operation"));
    return call;
}

// Fields are written in a fixed order and every one is always present, even when empty.
QByteArray encodeSearchResponse(const GoogleSearch::GoogleSearchResult &res)
{
    Envelope e;
    e.startResponse(QStringLiteral("doGoogleSearch"));
    e.startStruct(QStringLiteral("return"), QStringLiteral("GoogleSearchResult"));
    e.boolean(QStringLiteral("documentFiltering"), res.documentFiltering);
    e.string(QStringLiteral("searchComments"), res.searchComments);
    e.integer(QStringLiteral("estimatedTotalResultsCount"), res.estimatedTotalResultsCount);
    e.boolean(QStringLiteral("estimateIsExact"), res.estimateIsExact);
    e.startArray(QStringLiteral("resultElements"), QStringLiteral("ResultElement"), res.resultElements.size());
    for (const auto &hit : res.resultElements) {
        e.startStruct(QStringLiteral("item"), QStringLiteral("ResultElement"));
        e.string(QStringLiteral("summary"), hit.summary);
        e.string(QStringLiteral("URL"), hit.URL);
        e.string(QStringLiteral("snippet"), hit.snippet);
        e.string(QStringLiteral("title"), hit.title);
        e.string(QStringLiteral("cachedSize"), hit.cachedSize);
        e.boolean(QStringLiteral("relatedInformationPresent"), hit.relatedInformationPresent);
        e.string(QStringLiteral("hostName"), hit.hostName);
        // An absent category is written as a struct with two empty strings, so every item has the
        // same shape.
        e.category(QStringLiteral("directoryCategory"), hit.directoryCategory.value_or(GoogleSearch::DirectoryCategory{}));
        e.string(QStringLiteral("directoryTitle"), hit.directoryTitle);
        e.end();
    }
    // Closes resultElements.
    e.end();
    e.string(QStringLiteral("searchQuery"), res.searchQuery);
    e.integer(QStringLiteral("startIndex"), res.startIndex);
    e.integer(QStringLiteral("endIndex"), res.endIndex);
    e.string(QStringLiteral("searchTips"), res.searchTips);
    e.startArray(QStringLiteral("directoryCategories"), QStringLiteral("DirectoryCategory"),
                 res.directoryCategories.size());
    for (const auto &c : res.directoryCategories)
        e.category(QStringLiteral("item"), c);
    e.end();
    e.real(QStringLiteral("searchTime"), res.searchTime);
    e.end(); // return
    e.end(); // response
    return e.finish();
}

QByteArray encodeStringResponse(const QString &operation, const QString &value)
{
    Envelope e;
    e.startResponse(operation);
    e.string(QStringLiteral("return"), value);
    e.end();
    return e.finish();
}

QByteArray encodeBase64Response(const QString &operation, const QByteArray &value)
{
    Envelope e;
    e.startResponse(operation);
    // Base64 output is pure ASCII, so converting it with fromLatin1 loses nothing.
    e.value(QStringLiteral("return"), QStringLiteral("SOAP-ENC:base64"), QString::fromLatin1(value.toBase64()));
    e.end();
    return e.finish();
}

// Fault sits directly in Body with unqualified children; the message passes through xmlSafe but
// the code is written as given.
QByteArray encodeFault(const QString &code, const QString &message)
{
    Envelope e;
    e.w.writeStartElement(EnvelopeNs, QStringLiteral("Fault"));
    e.w.writeTextElement(QStringLiteral("faultcode"), code);
    e.w.writeTextElement(QStringLiteral("faultstring"), xmlSafe(message));
    e.w.writeTextElement(QStringLiteral("faultactor"), QStringLiteral("/search/beta2"));
    e.w.writeEndElement();
    return e.finish();
}

// A SoapFault keeps its own code, and any other std::exception becomes a Server fault carrying its
// message; both are answered with status 500.
SoapReply SoapService::handle(const QByteArray &requestBody) const
{
    try {
        const SoapCall call = parseSoapCall(requestBody);
        // The namespace is checked before the operation name, so a known name in a foreign
        // namespace is still refused.
        if (call.operationNamespace != ServiceNs)
            throw SoapFault(ClientFault, QStringLiteral("Unknown namespace \"%1\" for operation %2; expected %3")
                                             .arg(call.operationNamespace, call.operation, ServiceNs));
        if (call.operation == QLatin1String("doGoogleSearch"))
            return {200, doGoogleSearch(call)};
        if (call.operation == QLatin1String("doSpellingSuggestion"))
            return {200, doSpellingSuggestion(call)};
        if (call.operation == QLatin1String("doGetCachedPage"))
            return {200, doGetCachedPage(call)};
        throw SoapFault(ClientFault, QStringLiteral("No such operation: %1").arg(call.operation));
    } catch (const SoapFault &f) {
        return {500, encodeFault(f.code(), QString::fromStdString(f.what()))};
    } catch (const std::exception &ex) {
        return {500, encodeFault(ServerFault, QStringLiteral("Internal error: %1").arg(QString::fromUtf8(ex.what())))};
    }
}

// Keys are checked only when m_checkKeys is set, and a rejected key is echoed back in the fault
// text.
void SoapService::checkKey(const QString &key) const
{
    if (m_checkKeys && !m_index.keyExists(key))
        throw SoapFault(ClientFault, QStringLiteral("Invalid authorization key: %1").arg(key));
}

// Builds the result from one index page. The total is exact because SearchPage::total counts every
// match, and the indices are 1-based: start 10 with 3 hits gives startIndex 11 and endIndex 13.
// With no hits, both indices are left untouched.
GoogleSearch::GoogleSearchResult SoapService::search(const GoogleSearch::SearchArguments &args) const
{
    QElapsedTimer timer;
    timer.start();
    const SearchPage page = m_index.search(args.q, args.start, args.maxResults);
    GoogleSearch::GoogleSearchResult res;
    res.documentFiltering = false;
    res.estimatedTotalResultsCount = page.total;
    res.estimateIsExact = true;
    res.searchQuery = args.q;
    // The host is taken from the base URL once and reused for every hit.
    const QString host = QUrl(m_baseUrl).host();
    for (const Hit &h : page.hits) {
        GoogleSearch::ResultElement e;
        e.summary = h.description;
        // Hit::urlPath is not percent-encoded, so it is encoded here before being appended to the
        // base URL.
        e.URL = m_baseUrl + encodeUrlPath(h.urlPath);
        e.snippet = h.snippetHtml;
        e.title = h.titleHtml;
        // Rounds the size up to whole KiB: 1 byte gives "1k", 2048 gives "2k" and 0 gives "0k".
        e.cachedSize = QStringLiteral("%1k").arg((h.size + 1023) / 1024);
        e.relatedInformationPresent = false;
        e.hostName = host;
        e.directoryCategory = GoogleSearch::DirectoryCategory{};
        res.resultElements << e;
    }
    if (!res.resultElements.isEmpty()) {
        res.startIndex = args.start + 1;
        res.endIndex = args.start + int(res.resultElements.size());
    }
    // Times only the index query and the building of the elements, not the XML encoding.
    res.searchTime = timer.nsecsElapsed() / 1e9;
    return res;
}

// All ten parameters must be present. They are parsed before the range checks and the key check,
// so a malformed value raises its fault before an invalid key would.
QByteArray SoapService::doGoogleSearch(const SoapCall &call) const
{
    GoogleSearch::SearchArguments args;
    args.key = param(call, "key");
    args.q = param(call, "q");
    args.start = parseInt(QStringLiteral("start"), param(call, "start"));
    args.maxResults = parseInt(QStringLiteral("maxResults"), param(call, "maxResults"));
    args.filter = parseBool(QStringLiteral("filter"), param(call, "filter"));
    args.restrict = param(call, "restrict");
    args.safeSearch = parseBool(QStringLiteral("safeSearch"), param(call, "safeSearch"));
    args.lr = param(call, "lr");
    args.ie = param(call, "ie");
    args.oe = param(call, "oe");
    // Only 1 to 10 results per page are served, and start must be zero or more.
    if (args.maxResults < 1 || args.maxResults > 10)
        throw SoapFault(ClientFault,
                        QStringLiteral("maxResults must be between 1 and 10, not %1").arg(args.maxResults));
    if (args.start < 0)
        throw SoapFault(ClientFault, QStringLiteral("start must not be negative, not %1").arg(args.start));
    checkKey(args.key);
    return encodeSearchResponse(search(args));
}

QByteArray SoapService::doSpellingSuggestion(const SoapCall &call) const
{
    const QString key = param(call, "key");
    const QString phrase = param(call, "phrase");
    checkKey(key);
    // An empty suggestion, meaning nothing to change or nothing close, is returned as an empty
    // string.
    return encodeStringResponse(call.operation, m_index.spellingSuggestion(phrase));
}

QByteArray SoapService::doGetCachedPage(const SoapCall &call) const
{
    const QString key = param(call, "key");
    const QString url = param(call, "url");
    checkKey(key);
    const QUrl u(url);
    const QUrl base(m_baseUrl);
    std::optional<StoredDocument> doc;
    if (u.isValid() && u.host() == base.host() && u.port() == base.port())
        doc = m_index.documentByUrlPath(u.path(QUrl::FullyDecoded));
    if (!doc)
        throw SoapFault(ClientFault, QStringLiteral("No cached page for %1").arg(url));
    QFile f(doc->filePath);
    // An unknown page is the client's fault, but a recorded file that cannot be opened is a Server
    // fault; a readable file is read whole into memory.
    if (!f.open(QIODevice::ReadOnly))
        throw SoapFault(ServerFault, QStringLiteral("The cached page of %1 cannot be read").arg(url));
    return encodeBase64Response(call.operation, f.readAll());
}

} // namespace SearchService
