/*
 * Tests the search client three ways. It checks the SOAP body that buildSearchRequest writes, and
 * how decodeSearchResponse decodes inline and multi-reference answers and refuses bad ones. It
 * also runs calls through GetSearchPort(...)->doGoogleSearch over HTTP against a responder
 * process. The helpers below build answers as raw bytes: envelope wraps a body, inlineHit and
 * inlineAnswer make an inline result, multiRefAnswer makes the href form, and fault and withReturn
 * make small answers. The live tests start ServerProcess with options chosen for each row. They
 * then read the responder's logged request to check what went over the wire.
 */
#include "search/GoogleSearch.h"
#include "support/ServerProcess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace GoogleSearch;

namespace {

// Wraps body in a SOAP 1.1 Envelope and Body that bind the soapenv, xsd, xsi and soapenc prefixes.
// extraNamespaces goes into the Envelope's start tag just after those bindings, so it must be
// attributes, such as another xmlns declaration.
QByteArray envelope(const QByteArray &body, const QByteArray &extraNamespaces = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" " +
           extraNamespaces + "><soapenv:Body>" + body + "</soapenv:Body></soapenv:Envelope>";
}

QByteArray inlineHit(int i, const QByteArray &title = {})
{
    const QByteArray n = QByteArray::number(i);
    return "<item xsi:type=\"ns1:ResultElement\">"
           "<summary xsi:type=\"xsd:string\">Sum " +
           n +
           "</summary>"
           "<URL xsi:type=\"xsd:string\">http://example.test/" +
           n +
           "</URL>"
           "<snippet xsi:type=\"xsd:string\">Snip &lt;b&gt;" +
           n +
           "&lt;/b&gt;</snippet>"
           "<title xsi:type=\"xsd:string\">" +
           (title.isEmpty() ? "Title " + n : title) +
           "</title>"
           "<cachedSize xsi:type=\"xsd:string\">2k</cachedSize>"
           "<relatedInformationPresent xsi:type=\"xsd:boolean\">true</relatedInformationPresent>"
           "<hostName xsi:type=\"xsd:string\"></hostName>"
           "<directoryCategory xsi:type=\"ns1:DirectoryCategory\"><fullViewableName "
           "xsi:type=\"xsd:string\">Top</fullViewableName>"
           "<specialEncoding xsi:type=\"xsd:string\"/></directoryCategory>"
           "<directoryTitle xsi:type=\"xsd:string\"/></item>";
}

// Only hit 0 takes firstTitle. The array declares 10 items whatever the count, and endIndex equals
// hits, so a short batch of 7 reports endIndex 7. estimateIsExact is written as "1", searchQuery
// keeps its surrounding spaces, searchTips is nil and searchComments is empty.
QByteArray inlineAnswer(int hits, const QByteArray &firstTitle = {})
{
    QByteArray items;
    for (int i = 0; i < hits; ++i)
        items += inlineHit(i, i == 0 ? firstTitle : QByteArray());
    return envelope(
        "<ns1:doGoogleSearchResponse xmlns:ns1=\"urn:GoogleSearch\" "
        "soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<return xsi:type=\"ns1:GoogleSearchResult\">"
        "<documentFiltering xsi:type=\"xsd:boolean\">false</documentFiltering>"
        "<searchComments xsi:type=\"xsd:string\"></searchComments>"
        "<estimatedTotalResultsCount xsi:type=\"xsd:int\">1234</estimatedTotalResultsCount>"
        "<estimateIsExact xsi:type=\"xsd:boolean\">1</estimateIsExact>"
        "<resultElements xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns1:ResultElement[10]\">" +
        items +
        "</resultElements>"
        "<searchQuery xsi:type=\"xsd:string\">  q  </searchQuery>"
        "<startIndex xsi:type=\"xsd:int\">1</startIndex><endIndex xsi:type=\"xsd:int\">" +
        QByteArray::number(hits) +
        "</endIndex>"
        "<searchTips xsi:type=\"xsd:string\" xsi:nil=\"true\"/>"
        "<directoryCategories xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns1:DirectoryCategory[0]\"/>"
        "<searchTime xsi:type=\"xsd:double\">0.25</searchTime>"
        "</return></ns1:doGoogleSearchResponse>");
}

// Multi-reference encoding as Axis sends it: everything behind hrefs, top-level multiRefs in
// any order, boxed scalars, one category shared by both hits, type prefixes declared locally.
QByteArray multiRefAnswer()
{
    // The start of each multiRef tag, left open. The caller appends the id, the type, any
    // namespace binding and the closing ">".
    const QByteArray mr =
        "<multiRef soapenc:root=\"0\" soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" ";
    return envelope(
        "<ns1:doGoogleSearchResponse xmlns:ns1=\"urn:GoogleSearch\"><return "
        "href=\"#id0\"/></ns1:doGoogleSearchResponse>" +
            mr +
            "id=\"id3\" xsi:type=\"ns4:ResultElement\" xmlns:ns4=\"urn:GoogleSearch\">"
            "<summary xsi:type=\"xsd:string\"/><URL xsi:type=\"xsd:string\">http://b.test/</URL>"
            "<snippet xsi:type=\"xsd:string\">B</snippet><title xsi:type=\"xsd:string\">Second</title>"
            "<relatedInformationPresent href=\"#id5\"/><directoryCategory href=\"#id4\"/></multiRef>" +
            mr +
            "id=\"id0\" xsi:type=\"t:GoogleSearchResult\" xmlns:t=\"urn:GoogleSearch\">"
            "<documentFiltering href=\"#id5\"/><estimatedTotalResultsCount href=\"#id6\"/>"
            "<resultElements href=\"#id1\"/><searchQuery>q</searchQuery><startIndex href=\"#id7\"/>"
            "<endIndex href=\"#id6\"/><searchTime href=\"#id8\"/><directoryCategories "
            "href=\"#id9\"/></multiRef>" +
            mr +
            "id=\"id4\" xsi:type=\"ns5:DirectoryCategory\" xmlns:ns5=\"urn:GoogleSearch\">"
            "<fullViewableName xsi:type=\"xsd:string\">Shared</fullViewableName><specialEncoding "
            "xsi:nil=\"true\"/></multiRef>" +
            mr + "id=\"id5\" xsi:type=\"xsd:boolean\">true</multiRef>" + mr +
            "id=\"id1\" xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns2:ResultElement[99]\" "
            "xmlns:ns2=\"urn:GoogleSearch\">"
            "<resultElement href=\"#id2\"/><other href=\"#id3\"/></multiRef>" +
            mr + "id=\"id6\" xsi:type=\"xsd:int\">2</multiRef>" + mr +
            "id=\"id2\" xsi:type=\"ns3:ResultElement\" xmlns:ns3=\"urn:GoogleSearch\">"
            "<summary>Sum</summary><URL>http://a.test/</URL><snippet>A &amp;amp; b</snippet>"
            "<title>&lt;b&gt;First&lt;/b&gt;</title><relatedInformationPresent href=\"#id5\"/>"
            "<directoryCategory href=\"#id4\"/></multiRef>" +
            mr + "id=\"id7\" xsi:type=\"xsd:int\">1</multiRef>" + mr +
            "id=\"id8\" xsi:type=\"xsd:double\">0.5</multiRef>" + mr +
            "id=\"id9\" xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns6:DirectoryCategory[1]\" "
            "xmlns:ns6=\"urn:GoogleSearch\">"
            "<item href=\"#id4\"/></multiRef>",
        // A prefix the envelope binds elsewhere: the multiRef's own binding must win.
        "xmlns:t=\"urn:not-this-one\"");
}

// The decoder is expected to carry the text through into the SearchError message.
QByteArray fault(const QByteArray &text)
{
    return envelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>" + text +
                    "</faultstring></soapenv:Fault>");
}

// rest follows the operation element inside Body, where top-level multiRefs sit.
QByteArray withReturn(const QByteArray &returnValue, const QByteArray &rest = {})
{
    return envelope("<ns1:doGoogleSearchResponse xmlns:ns1=\"urn:GoogleSearch\">" + returnValue +
                    "</ns1:doGoogleSearchResponse>" + rest);
}

} // namespace

class TestGoogleSearch : public QObject
{
    Q_OBJECT

private slots:
    void requestHasParametersInOrderWithTypes();
    void decodesAnswers_data();
    void decodesAnswers();
    void decodesMultiReferences();
    void keepsNilApartFromEmpty();
    void refusesBadAnswers_data();
    void refusesBadAnswers();
    void callsOverHttp_data();
    void callsOverHttp();
    void reportsCallFailures_data();
    void reportsCallFailures();
    void reportsUnreachableService();
};

// Walks the request body and gathers each parameter's name, xsi:type and text. It checks their
// order, their types, the defaults for unset fields and how the query text is escaped.
void TestGoogleSearch::requestHasParametersInOrderWithTypes()
{
    SearchArguments args;
    args.key = QStringLiteral("unassigned");
    args.q = QStringLiteral("  fish & <chips> \"x\"\r\n\t\x01  ");
    args.start = 40;
    const QByteArray body = buildSearchRequest(args);

    QXmlStreamReader xml(body);
    QStringList names, types, values;
    QString operationNs;
    // Elements nest as Envelope 1, Body 2, doGoogleSearch 3, so each parameter sits at depth 4.
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"doGoogleSearch")
                operationNs = xml.namespaceUri().toString();
            if (depth == 4) {
                names << xml.name().toString();
                // The type is looked up by the xsi namespace URI rather than by prefix, so any
                // prefix bound to that namespace passes.
                types << xml.attributes()
                             .value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                    QStringLiteral("type"))
                             .toString();
                // readElementText consumes the element's end tag, so the loop never sees it and
                // depth is lowered here instead.
                values << xml.readElementText();
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(operationNs, QStringLiteral("urn:GoogleSearch"));
    QCOMPARE(names, QStringList({"key", "q", "start", "maxResults", "filter", "restrict", "safeSearch", "lr",
                                 "ie", "oe"}));
    QCOMPARE(types, QStringList({"xsd:string", "xsd:string", "xsd:int", "xsd:int", "xsd:boolean",
                                 "xsd:string", "xsd:boolean", "xsd:string", "xsd:string", "xsd:string"}));
    // Every character survives the trip but the one XML cannot carry.
    const QString sent = QStringLiteral("  fish & <chips> \"x\"\r\n\t  ");
    // Unset fields must go out as maxResults 10, filter true, safeSearch false and empty strings.
    // The query keeps its spaces, CR, LF and tab, and loses only \x01. A raw CR would be
    // normalised by any XML parser, so it must travel escaped.
    QCOMPARE(values, QStringList({"unassigned", sent, "40", "10", "true", "", "false", "", "", ""}));
}

// Each row pairs an answer with the expected number of hits and the first title.
void TestGoogleSearch::decodesAnswers_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("hits");
    QTest::addColumn<QString>("firstTitle");

    QTest::newRow("ten hits") << inlineAnswer(10) << 10 << "Title 0";
    QTest::newRow("short batch") << inlineAnswer(7) << 7 << "Title 0";
    QTest::newRow("no hits") << inlineAnswer(0) << 0 << "";
    // Markup is decoded exactly once: "&lt;b&gt;Fish&lt;/b&gt; &amp;amp; chips" must come out as
    // "<b>Fish</b> &amp; chips".
    QTest::newRow("escaped markup") << inlineAnswer(1, "&lt;b&gt;Fish&lt;/b&gt; &amp;amp; chips") << 1
                                    << "<b>Fish</b> &amp; chips";
    // No xsi:type anywhere, and the array item is named x, so items must be accepted by position
    // whatever their names.
    QTest::newRow("untyped values") << withReturn(
                                           "<return><resultElements><x><title>Plain</title><URL>u</URL></x>"
                                           "</resultElements><startIndex>3</startIndex></return>")
                                    << 1 << "Plain";
    QTest::newRow("SOAP-ENC typed string")
        << withReturn("<return><resultElements><x><title xsi:type=\"soapenc:string\">"
                      "Enc</title></x></resultElements></return>")
        << 1 << "Enc";
}

// Checks the hit count and first title for every row. The fuller field-by-field check runs only on
// the "short batch" row.
void TestGoogleSearch::decodesAnswers()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, hits);
    QFETCH(QString, firstTitle);
    const GoogleSearchResult r = decodeSearchResponse(xml);
    QCOMPARE(r.resultElements.size(), hits);
    if (hits > 0)
        QCOMPARE(r.resultElements.first().title, firstTitle);
    if (QTest::currentDataTag() == QByteArray("short batch")) {
        QCOMPARE(r.estimatedTotalResultsCount, 1234);
        QVERIFY(r.estimateIsExact);
        QCOMPARE(r.endIndex, 7);
        QCOMPARE(r.searchQuery, QStringLiteral("  q  "));
        QCOMPARE(r.searchTime, 0.25);
        const ResultElement &last = r.resultElements.last();
        QCOMPARE(last.URL, QStringLiteral("http://example.test/6"));
        QCOMPARE(last.snippet, QStringLiteral("Snip <b>6</b>"));
        QCOMPARE(last.summary, QStringLiteral("Sum 6"));
        QVERIFY(last.relatedInformationPresent);
        QCOMPARE(last.directoryCategory->fullViewableName, QStringLiteral("Top"));
    }
}

// Every value sits behind an href. resultElements declares 99 items but holds two, whose elements
// are named differently. Booleans and the category are shared by both hits.
void TestGoogleSearch::decodesMultiReferences()
{
    const GoogleSearchResult r = decodeSearchResponse(multiRefAnswer());
    QCOMPARE(r.resultElements.size(), 2); // the declared size of 99 is not believed
    QCOMPARE(r.resultElements[0].title, QStringLiteral("<b>First</b>"));
    QCOMPARE(r.resultElements[0].URL, QStringLiteral("http://a.test/"));
    // "A &amp;amp; b" is unescaped once to "A &amp; b"; the remaining entity is kept as text.
    QCOMPARE(r.resultElements[0].snippet, QStringLiteral("A &amp; b"));
    QCOMPARE(r.resultElements[1].title, QStringLiteral("Second"));
    QCOMPARE(r.resultElements[1].summary, QStringLiteral(""));
    QVERIFY(r.resultElements[0].relatedInformationPresent && r.resultElements[1].relatedInformationPresent);
    // Both hits point at the multiRef id4, so they must end up with the same decoded category.
    QCOMPARE(r.resultElements[0].directoryCategory, r.resultElements[1].directoryCategory);
    QCOMPARE(r.resultElements[1].directoryCategory->fullViewableName, QStringLiteral("Shared"));
    QCOMPARE(r.directoryCategories.size(), 1);
    QVERIFY(r.documentFiltering);
    QCOMPARE(r.estimatedTotalResultsCount, 2);
    QCOMPARE(r.startIndex, 1);
    QCOMPARE(r.endIndex, 2);
    QCOMPARE(r.searchTime, 0.5);
}

// xsi:nil must decode to a null string, and an empty element to an empty but non-null one. The
// inline answer has searchTips nil, and searchComments and hostName empty.
void TestGoogleSearch::keepsNilApartFromEmpty()
{
    const GoogleSearchResult r = decodeSearchResponse(inlineAnswer(1));
    QVERIFY(r.searchTips.isNull());
    QVERIFY(!r.searchComments.isNull());
    QVERIFY(r.searchComments.isEmpty());
    QVERIFY(!r.resultElements[0].hostName.isNull());
    QVERIFY(r.resultElements[0].directoryCategory->specialEncoding.isEmpty());
}

// Each row pairs an answer that must be refused with text the SearchError message has to contain.
void TestGoogleSearch::refusesBadAnswers_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");

    QTest::newRow("fault") << fault("Invalid authorization key: unassigned")
                           << "Invalid authorization key: unassigned";
    QTest::newRow("not xml") << QByteArray("<html><body>busy</body>") << "not valid XML";
    QTest::newRow("empty") << QByteArray() << "not valid XML";
    // Any DOCTYPE is refused outright, so no entity is ever expanded.
    QTest::newRow("entity bomb")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                      "<x>&b;</x>")
        << "document type declaration";
    QTest::newRow("not an envelope") << QByteArray("<Envelope/>") << "SOAP 1.1 envelope";
    QTest::newRow("other operation")
        << envelope("<ns1:doSpellingSuggestionResponse xmlns:ns1=\"urn:GoogleSearch\">"
                    "<return>x</return></ns1:doSpellingSuggestionResponse>")
        << "instead of doGoogleSearchResponse";
    QTest::newRow("missing target") << withReturn("<return href=\"#nowhere\"/>")
                                    << "missing value (#nowhere)";
    QTest::newRow("outside reference")
        << withReturn("<return href=\"http://evil.test/x\"/>") << "outside value";
    // b's item refers back to b itself, so following hrefs without a check would never end.
    QTest::newRow("cycle")
        << withReturn("<return href=\"#a\"/>",
                      "<multiRef id=\"a\" soapenc:root=\"0\"><resultElements href=\"#b\"/></multiRef>"
                      "<multiRef id=\"b\" soapenc:root=\"0\"><item href=\"#b\"/></multiRef>")
        << "contains itself";
    QTest::newRow("undeclared type prefix")
        << withReturn("<return xsi:type=\"zz:GoogleSearchResult\"/>") << "undeclared prefix 'zz'";
    // The envelope binds t to another namespace, and this multiRef declares no t of its own, so
    // its type is not a GoogleSearchResult.
    QTest::newRow("type in the wrong scope")
        << envelope("<ns1:doGoogleSearchResponse xmlns:ns1=\"urn:GoogleSearch\"><return href=\"#r\"/>"
                    "</ns1:doGoogleSearchResponse><multiRef id=\"r\" xsi:type=\"t:GoogleSearchResult\"/>",
                    "xmlns:t=\"urn:not-this-one\"")
        << "where a GoogleSearchResult was expected";
    QTest::newRow("list typed as text")
        << withReturn("<return><resultElements xsi:type=\"xsd:string\">x</resultElements></return>")
        << "where a list was expected";
    // 200000 nested elements inside a simple value, plus as many in an unreferenced multiRef. The
    // expected message names searchQuery, so the decoder must stop at the first markup inside the
    // value.
    QTest::newRow("deeply nested") << withReturn(
                                          "<return><searchQuery>" + QByteArray("<a>").repeated(200000) +
                                              QByteArray("</a>").repeated(200000) + "</searchQuery></return>",
                                          "<multiRef id=\"x\">" + QByteArray("<b>").repeated(200000) +
                                              QByteArray("</b>").repeated(200000) + "</multiRef>")
                                   << "markup inside the simple value searchQuery";
    QTest::newRow("bad number") << withReturn("<return><startIndex>ten</startIndex></return>")
                                << "'ten' where startIndex";
    QTest::newRow("bad boolean") << withReturn("<return><estimateIsExact>yes</estimateIsExact></return>")
                                 << "'yes' where estimateIsExact";
}

// Passes only if decodeSearchResponse throws SearchError with the row's text in its message;
// returning normally fails the row.
void TestGoogleSearch::refusesBadAnswers()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    try {
        decodeSearchResponse(xml);
        QFAIL("the answer was accepted");
    } catch (const SearchError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

// The responder is started with 37 results in all. Start 20 gives a full 10, start 30 gives the 7
// from 30 to 36, and start 40 gives none.
void TestGoogleSearch::callsOverHttp_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("hits");

    QTest::newRow("inline") << "inline" << 20 << 10;
    QTest::newRow("multi-reference") << "multiref" << 20 << 10;
    QTest::newRow("last short batch") << "multiref" << 30 << 7;
    QTest::newRow("past the end") << "inline" << 40 << 0;
}

// Sends a real search to the responder in the row's encoding. It checks the decoded hits and the
// echoed query against what the responder is asked to send, then compares the logged request with
// buildSearchRequest byte for byte.
void TestGoogleSearch::callsOverHttp()
{
    QFETCH(QString, encoding);
    QFETCH(int, start);
    QFETCH(int, hits);
    QTemporaryDir log;
    ServerProcess responder;
    QVERIFY2(responder.start(ServerProcess::responderPath(),
                             {"--encoding", encoding, "--total", "37", "--log", log.path()}),
             qPrintable(responder.errorString()));

    SearchArguments args;
    args.key = QStringLiteral("unassigned");
    args.q = QStringLiteral(" fish & chips ");
    args.start = start;
    const GoogleSearchResult r = GetSearchPort(responder.baseUrl() + "/search/beta2")->doGoogleSearch(args);
    QCOMPARE(r.resultElements.size(), hits);
    // The query must come back exactly as sent, spaces and "&" included.
    QCOMPARE(r.searchQuery, args.q);
    if (hits > 0) {
        // q begins with a space, which is why "for" is followed by two spaces.
        QCOMPARE(r.resultElements.first().title,
                 QStringLiteral("Hit <b>%1</b> for  fish & chips ").arg(start));
        // The last hit's page number is start + hits - 1; for the short batch, 30 + 7 - 1 = 36.
        QCOMPARE(r.resultElements.last().URL,
                 responder.baseUrl() + QStringLiteral("/page/%1").arg(start + hits - 1));
    }

    // What went over the wire, as the service saw it.
    QFile request(log.filePath("request-1.http"));
    QVERIFY(request.open(QIODevice::ReadOnly));
    const QByteArray raw = request.readAll();
    QVERIFY2(raw.startsWith("POST /search/beta2 HTTP/1.1\r\n"), raw.left(80).constData());
    QVERIFY(raw.contains("\r\nSOAPAction: \"urn:GoogleSearchAction\"\r\n"));
    QVERIFY(raw.contains("\r\nContent-Type: text/xml; charset=utf-8\r\n"));
    // The body starts after the blank line that ends the headers. It must equal a fresh
    // buildSearchRequest(args), so the request for given arguments never varies.
    QCOMPARE(raw.mid(raw.indexOf("\r\n\r\n") + 4), buildSearchRequest(args));
}

// Each row starts the responder with options that break the first call and gives the text the
// error must contain. In "too slow", the 3000 ms delay outlasts the 800 ms limit set in the test.
void TestGoogleSearch::reportsCallFailures_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    QTest::newRow("fault") << QStringList{"--fail-call", "1", "--fault-string", "Key refused"}
                           << "Key refused";
    QTest::newRow("http error") << QStringList{"--http-error-call", "1"} << "HTTP status 503";
    QTest::newRow("not xml") << QStringList{"--garbage-call", "1"} << "not valid XML";
    QTest::newRow("too large") << QStringList{"--oversize-call", "1"} << "larger than 16 MiB";
    QTest::newRow("too slow") << QStringList{"--delay-ms", "3000"} << "No answer from";
}

// A call against a misbehaving responder must throw SearchError naming the failure. The limit is
// cut to 800 ms so that the slow row fails quickly.
void TestGoogleSearch::reportsCallFailures()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    ServerProcess responder;
    QVERIFY2(responder.start(ServerProcess::responderPath(), options), qPrintable(responder.errorString()));
    HttpOptions quick;
    quick.totalTimeout = std::chrono::milliseconds(800);
    try {
        GetSearchPort(responder.baseUrl() + "/search/beta2", quick)->doGoogleSearch({});
        QFAIL("the call succeeded");
    } catch (const SearchError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

// Once the responder is stopped, its port no longer answers, so the call must throw. An address
// that does not parse, or a scheme other than http, must throw from GetSearchPort itself, before
// any call is made.
void TestGoogleSearch::reportsUnreachableService()
{
    ServerProcess responder;
    QVERIFY(responder.start(ServerProcess::responderPath()));
    const QString endpoint = responder.baseUrl() + "/search/beta2";
    responder.stop();
    QVERIFY_THROWS_EXCEPTION(SearchError, GetSearchPort(endpoint)->doGoogleSearch({}));
    QVERIFY_THROWS_EXCEPTION(SearchError, GetSearchPort(QStringLiteral("not a url")));
    QVERIFY_THROWS_EXCEPTION(SearchError, GetSearchPort(QStringLiteral("ftp://127.0.0.1/search/beta2")));
}

QM_TEST_CORE_MAIN(TestGoogleSearch)
#include "tst_googlesearch.moc"
