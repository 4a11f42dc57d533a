// The companion search service, run as its own process on 127.0.0.1 and talked to by the
// program's SOAP binding and by curl, over a small corpus written here.

#include "support/ServerProcess.h"
#include "support/TestEnvironment.h"

#include "Pages.h"
#include "search/GoogleSearch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <csignal>

using namespace GoogleSearch;

namespace {

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

// curl, as an outside client: the path goes out exactly as written.
HttpAnswer curl(const QString &url, const QStringList &extra = {}, const QByteArray &postBody = {})
{
    // The body goes to a file in a temporary directory so that standard output carries only the
    // status code printed by -w. The directory and its file are deleted when dir goes out of
    // scope, which happens after the body has been read.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("body"));
    // --path-as-is sends "../" and "%2e" segments without resolving them, which the 404 tests
    // depend on. --noproxy "*" keeps any proxy set in the environment away from 127.0.0.1.
    QStringList args{QStringLiteral("-s"), QStringLiteral("--path-as-is"), QStringLiteral("--noproxy"),
                     QStringLiteral("*"), QStringLiteral("-o"), out, QStringLiteral("-w"), QStringLiteral("%{http_code}")};
    args += extra;
    // A null postBody means a plain GET. Any non-null body, even an empty one such as "email=" or
    // QByteArray(""), makes curl POST the data it reads from stdin through "@-".
    if (!postBody.isNull())
        args << QStringLiteral("--data-binary") << QStringLiteral("@-");
    args << url;
    QProcess p;
    p.start(QStringLiteral("curl"), args);
    p.write(postBody);
    // Closing the write channel is what ends curl's "@-" input. Without it, a POST would wait for
    // more stdin until the 30-second timeout.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    HttpAnswer a;
    // curl prints only the code, for example "200", which becomes 200 here. When no answer arrives
    // at all, curl prints "000", which becomes 0.
    a.status = p.readAllStandardOutput().trimmed().toInt();
    QFile f(out);
    if (f.open(QIODevice::ReadOnly))
        a.body = f.readAll();
    return a;
}

// Sends a SOAP 1.1 request the way a hand-written client would: a POST with a text/xml content
// type, a quoted SOAPAction header, and the envelope as the body.
HttpAnswer postSoap(const QString &endpoint, const QByteArray &envelope)
{
    return curl(endpoint,
                {QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml; charset=utf-8"), QStringLiteral("-H"),
                 QStringLiteral("SOAPAction: \"urn:GoogleSearchAction\"")},
                envelope);
}

// %1 fills both the opening and the closing tag of the operation element, and params goes in
// verbatim between them. For example, envelope("doGoogleSearch", searchParams("x")) gives a full
// request for a search on x.
QByteArray envelope(const QString &operation, const QString &params)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><SOAP-ENV:Body>"
                          "<m:%1 xmlns:m=\"urn:GoogleSearch\" "
                          "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">%2</m:%1>"
                          "</SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(operation, params)
        .toUtf8();
}

// The ten search parameters in the order the operation lists them. The two-argument arg() fills %1
// with key and %2 with q. The chained arg(start) and arg(maxResults) then take the lowest
// remaining markers, %3 and %4. key and q are inserted exactly as given.
QString searchParams(const QString &q, int start = 0, int maxResults = 10, const QString &key = "unassigned")
{
    return QStringLiteral("<key xsi:type=\"xsd:string\">%1</key><q xsi:type=\"xsd:string\">%2</q>"
                          "<start xsi:type=\"xsd:int\">%3</start><maxResults xsi:type=\"xsd:int\">%4</maxResults>"
                          "<filter xsi:type=\"xsd:boolean\">true</filter><restrict xsi:type=\"xsd:string\"/>"
                          "<safeSearch xsi:type=\"xsd:boolean\">false</safeSearch><lr xsi:type=\"xsd:string\"/>"
                          "<ie xsi:type=\"xsd:string\"/><oe xsi:type=\"xsd:string\"/>")
        .arg(key, q)
        .arg(start)
        .arg(maxResults);
}

// Returns the text of the first element named faultstring at any depth, whatever its namespace. It
// returns an empty string if there is none, or if the XML breaks off before one is reached.
QString faultString(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("faultstring"))
            return r.readElementText();
    }
    return {};
}

// The suggestion scraper's reading of a suggest answer: the call pattern, then the two lists
// cut at commas (queries) and at a quote directly followed by a comma (counts).
QStringList scrapeSuggestions(const QString &page)
{
    // The pattern is anchored at the start and uses lazy groups. Group 1 holds the inside of the
    // first array (the queries) and group 2 the inside of the second (the counts). When the page
    // does not match, both captures are empty, the loop below never runs, and the result is an
    // empty list.
    static const QRegularExpression call(QStringLiteral(
        "^sendRPCDone\\(frameElement, \".*?\", new Array\\((.*?)\\), new Array\\((.*?)\\), new Array\\(\"\"\\)\\)\\;"),
        QRegularExpression::DotMatchesEverythingOption);
    // Greedy between the first and the last quote of a piece, so a leading blank outside the
    // quotes is dropped.
    static const QRegularExpression item(QStringLiteral("\"(.*)\""), QRegularExpression::DotMatchesEverythingOption);
    const auto m = call.match(page);
    QString queries = m.captured(1), counts = m.captured(2);
    QStringList lines;
    while (!queries.isEmpty()) {
        QString piece;
        // For example, given `"Tomato soup", "tomatoes", "tomato"`, the first piece is `"Tomato
        // soup"` and the rest becomes ` "tomatoes", "tomato"`. The last piece has no comma and
        // takes the whole remainder.
        const qsizetype comma = queries.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            piece = queries.left(comma);
            queries = queries.mid(comma + 1);
        } else {
            piece = queries;
            queries.clear();
        }
        QString countPiece;
        // left(quoteComma + 1) keeps the closing quote, and mid(quoteComma + 2) skips that quote
        // and the comma. So `"1 result", "2 results"` yields `"1 result"` and leaves ` "2
        // results"`. If the counts run out before the queries, countPiece is empty and the line
        // ends in " => ".
        const qsizetype quoteComma = counts.indexOf(QLatin1String("\","));
        if (quoteComma >= 0) {
            countPiece = counts.left(quoteComma + 1);
            counts = counts.mid(quoteComma + 2);
        } else {
            countPiece = counts;
            counts.clear();
        }
        lines << item.match(piece).captured(1) + QLatin1String(" => ") + item.match(countPiece).captured(1);
    }
    return lines;
}

// The sets scraper's reading: each term between "<center>" and a directly following "</center></a></font>".
QStringList scrapeSets(QString p)
{
    QStringList terms;
    for (;;) {
        // Each pass moves p forward past at least one "<center>", so the loop ends even when a
        // candidate is rejected.
        const qsizetype open = p.indexOf(QLatin1String("<center>"));
        if (open < 0)
            break;
        // 8 is the length of "<center>".
        p = p.mid(open + 8);
        const qsizetype full = p.indexOf(QLatin1String("</center></a></font>"));
        if (full < 0)
            break;
        const qsizetype close = p.indexOf(QLatin1String("</center>"));
        // A term is taken only when the first "</center>" after the opening tag is the start of
        // the full closing sequence. Otherwise the text is skipped and the search goes on from the
        // next "<center>".
        if (close == full) {
            terms << p.left(close);
            // Skips the 9 characters of "</center>" plus the '<' of "</a>". The next search only
            // looks for "<center>", so the half-consumed tag does no harm.
            p = p.mid(close + 10);
        }
    }
    return terms;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are created first, so nested paths such as "/zoo/page03.html" and
    // "/.hidden/secret.html" can be written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open records a test failure and returns from this helper only; the calling test
    // carries on.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so a comparison against it fails instead of
    // stopping the run.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// initTestCase builds one index and starts one server, and every slot shares them. Qt Test runs
// the slots in declaration order, and incrementalReindex, which rewrites the corpus, is declared
// after the slots that expect the original files. keyCheckingAcceptsIssuedKeysOnly and
// stopsOnSigterm start processes of their own over the same database.
class TestSearchService : public QObject
{
    Q_OBJECT

private:
    // m_corpus is the folder that gets indexed. m_db is the SQLite file that the index subcommand
    // writes and the serve subcommand reads.
    QString m_root, m_corpus, m_db;
    ServerProcess m_server;
    QString endpoint() const { return m_server.baseUrl() + QStringLiteral("/search/beta2"); }

    // Runs the service binary's index subcommand over m_corpus into m_db. The change summary (for
    // example "17 added") is read from standard error. The result is the exit code, or -1 if the
    // process did not exit normally.
    int runIndex(QString *output = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(QM_SEARCH_SERVICE_BIN),
                {QStringLiteral("index"), QStringLiteral("--db"), m_db, m_corpus});
        p.waitForFinished(60000);
        if (output)
            *output = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Goes through the program's own binding rather than curl, so the decoding of answers is
    // tested too. Every field other than key, q and start keeps its SearchArguments default, and a
    // SearchError thrown by the binding is not caught here.
    GoogleSearchResult search(const QString &q, int start = 0, const QString &key = QStringLiteral("unassigned"))
    {
        SearchArguments args;
        args.key = key;
        args.q = q;
        args.start = start;
        return GetSearchPort(endpoint())->doGoogleSearch(args);
    }

private slots:
    void initTestCase()
    {
        // Writes the corpus, indexes it, then serves it. The order matters because serve opens the
        // database that index creates.
        m_root = TestEnvironment::root();
        m_corpus = m_root + QStringLiteral("/corpus");
        m_db = m_root + QStringLiteral("/index.sqlite");
        // alpha carries its words in four places: the title, a meta description, a heading, and
        // body text. Its script also contains "tomatoes", and bindingSearchRanksAndMarksMatches
        // checks that this text never reaches a snippet.
        writeFile(m_corpus + "/alpha.html",
                  "<html><head><title>Alpha Tomatoes Guide</title>"
                  "<meta name=\"description\" content=\"All about growing tomatoes.\">"
                  "<script>var tomatoes = 'not text';</script></head><body>"
                  "<h2>Tomato soup</h2><p>Tomatoes want sun. Water the tomatoes daily; tomatoes love warmth.</p>"
                  "<p>See <a href=\"sub/beta.html\">the beta page</a>.</p></body></html>");
        writeFile(m_corpus + "/sub/beta.html",
                  "<html><head><title>Beta Gardening</title></head><body><p>A garden of peppers, tomatoes, "
                  "cucumbers and beans. Some gardeners grow peppers, tomatoes, cucumbers, radishes.</p>"
                  "<p><a href=\"../alpha.html\">back</a></p></body></html>");
        writeFile(m_corpus + "/notes.txt", "Garden notes\nzucchini and squash grow fast\n");
        writeFile(m_corpus + "/style.css", "body { color: green }\n");
        writeFile(m_corpus + "/fish.html",
                  "<html><head><title>Fish &amp; Chips &lt;Review&gt;</title></head><body>"
                  "<p>Fish and chips with vinegar &amp; salt.</p></body></html>");
        // This file is on disk but under a dot-folder, and the "17 added" check below confirms it
        // is not indexed. Searches for "zebra" therefore count 12 pages, and its path must answer
        // 404.
        writeFile(m_corpus + "/.hidden/secret.html", "<html><body>zebra secret</body></html>");
        // Page i repeats "zebra" i + 1 times, so page11 holds 12 mentions and page00 holds 1,
        // which gives a strict ranking order. arg(i, 2, 10, '0') pads the number, so 3 becomes
        // "03".
        for (int i = 0; i < 12; ++i) {
            writeFile(m_corpus + QStringLiteral("/zoo/page%1.html").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("<html><head><title>Zoo page %1</title></head><body><p>%2 giraffe</p>"
                                     "</body></html>")
                          .arg(i)
                          .arg(QString(QStringLiteral("zebra ")).repeated(i + 1))
                          .toUtf8());
        }
        QString log;
        QCOMPARE(runIndex(&log), 0);
        // 17 files are counted as added: alpha, beta, notes.txt, style.css, fish and the 12 zoo
        // pages. The .hidden file is not among them.
        QVERIFY2(log.contains(QLatin1String("17 added")), qPrintable(log));
        // Port 0 lets the service choose a free port, and m_server.baseUrl() then carries
        // whichever port it got.
        QVERIFY2(m_server.start(QStringLiteral(QM_SEARCH_SERVICE_BIN),
                                {QStringLiteral("serve"), QStringLiteral("--db"), m_db, QStringLiteral("--port"),
                                 QStringLiteral("0")}),
                 qPrintable(m_server.errorString()));
    }

    void cleanupTestCase() { m_server.stop(); }

    // The program's own binding: ranking, markup, every field it copies, the counters.
    void bindingSearchRanksAndMarksMatches()
    {
        const GoogleSearchResult r = search(QStringLiteral("tomatoes"));
        // Only alpha and beta contain "tomatoes", so there are two hits and the estimate is exact.
        QCOMPARE(r.resultElements.size(), 2);
        QCOMPARE(r.estimatedTotalResultsCount, 2);
        QVERIFY(r.estimateIsExact);
        QCOMPARE(r.startIndex, 1);
        QCOMPARE(r.endIndex, 2);
        QCOMPARE(r.searchQuery, QStringLiteral("tomatoes"));
        QVERIFY(r.searchTime > 0.0 && r.searchTime < 5.0);
        const ResultElement &top = r.resultElements.first();
        QVERIFY2(top.URL.endsWith(QLatin1String("/alpha.html")), qPrintable(top.URL));
        // Result URLs point back into the same service under "/doc/", which is what lets
        // documentsAreServed fetch them with curl.
        QVERIFY(top.URL.startsWith(m_server.baseUrl() + QLatin1String("/doc/")));
        // The matched word is wrapped in <b> and keeps its original case.
        QCOMPARE(top.title, QStringLiteral("Alpha <b>Tomatoes</b> Guide"));
        QVERIFY2(top.snippet.contains(QLatin1String("<b>Tomatoes</b> want sun")), qPrintable(top.snippet));
        QVERIFY2(!top.snippet.contains(QLatin1String("not text")), qPrintable(top.snippet));
        QCOMPARE(top.summary, QStringLiteral("All about growing tomatoes."));
        QCOMPARE(top.hostName, QStringLiteral("127.0.0.1"));
        QVERIFY(r.resultElements[1].URL.endsWith(QLatin1String("/sub/beta.html")));
        // beta has no meta description, so its summary is empty.
        QCOMPARE(r.resultElements[1].summary, QString());
        // Page text is escaped before the markup goes in.
        const GoogleSearchResult fish = search(QStringLiteral("fish"));
        QCOMPARE(fish.resultElements.size(), 1);
        // The title's entities decode to "Fish & Chips <Review>" and are escaped again before the
        // <b> tags are added. This leaves the inserted tags as the only raw markup.
        QCOMPARE(fish.resultElements[0].title, QStringLiteral("<b>Fish</b> &amp; Chips &lt;Review&gt;"));
        QVERIFY2(fish.resultElements[0].snippet.contains(QLatin1String("vinegar &amp; salt")),
                 qPrintable(fish.resultElements[0].snippet));
    }

    void bindingPagesThroughRanking()
    {
        // The three pages begin at start 0, 10 and 20. With 12 matching pages and 10 per page this
        // gives 10, 2 and 0 results. startIndex and endIndex count from 1, so start 10 gives 11 to
        // 12.
        const GoogleSearchResult first = search(QStringLiteral("zebra"));
        const GoogleSearchResult second = search(QStringLiteral("zebra"), 10);
        const GoogleSearchResult past = search(QStringLiteral("zebra"), 20);
        QCOMPARE(first.estimatedTotalResultsCount, 12); // the hidden folder is not indexed
        QCOMPARE(first.resultElements.size(), 10);
        QCOMPARE(first.startIndex, 1);
        QCOMPARE(first.endIndex, 10);
        QCOMPARE(second.resultElements.size(), 2);
        QCOMPARE(second.startIndex, 11);
        QCOMPARE(second.endIndex, 12);
        QCOMPARE(past.resultElements.size(), 0);
        QSet<QString> urls;
        // 12 distinct URLs across the two pages means no page appears twice and none is left out.
        for (const auto &e : first.resultElements + second.resultElements)
            urls.insert(e.URL);
        QCOMPARE(urls.size(), 12);
        // bm25: the page with the most mentions ranks first, the one with the fewest last.
        QVERIFY2(first.resultElements.first().URL.endsWith(QLatin1String("page11.html")),
                 qPrintable(first.resultElements.first().URL));
        QVERIFY2(second.resultElements.last().URL.endsWith(QLatin1String("page00.html")),
                 qPrintable(second.resultElements.last().URL));
    }

    void queryOperators_data()
    {
        // expected is estimatedTotalResultsCount. Only beta has both words. "tomato" matches alpha
        // and beta through stemming. The phrase appears in beta with commas between its words, and
        // the reversed pair never appears. The OR matches notes (zucchini) and fish (vinegar), and
        // the exclusion leaves alpha only. Operator-like syntax and "title:" are searched as plain
        // words and match nothing, with no fault raised. Blanks around a word are ignored, and
        // input with no words gives 0.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("expected");
        QTest::newRow("all words") << "tomatoes cucumbers" << 1;
        QTest::newRow("stemmed") << "tomato" << 2;
        QTest::newRow("phrase") << "\"peppers tomatoes cucumbers\"" << 1;
        QTest::newRow("phrase absent") << "\"tomatoes peppers\"" << 0;
        QTest::newRow("or") << "zucchini OR vinegar" << 2;
        QTest::newRow("exclude") << "tomatoes -cucumbers" << 1;
        QTest::newRow("syntax is quoted") << "tomatoes AND NOT (\" NEAR(" << 0;
        QTest::newRow("column filter is text") << "title:tomatoes" << 0;
        QTest::newRow("blanks around") << "  tomatoes  " << 2;
        QTest::newRow("nothing searchable") << "-- ..." << 0;
    }
    void queryOperators()
    {
        QFETCH(QString, query);
        QFETCH(int, expected);
        const GoogleSearchResult r = search(query);
        QCOMPARE(r.estimatedTotalResultsCount, expected);
        // searchQuery echoes the query exactly as sent, including blanks and quotes.
        QCOMPARE(r.searchQuery, query);
    }

    void bindingReportsFaults_data()
    {
        // maxResults must be between 1 and 10, and start must not be negative. Each row breaks
        // exactly one of these rules.
        QTest::addColumn<int>("maxResults");
        QTest::addColumn<int>("start");
        QTest::newRow("maxResults 0") << 0 << 0;
        QTest::newRow("maxResults 11") << 11 << 0;
        QTest::newRow("negative start") << 10 << -10;
    }
    void bindingReportsFaults()
    {
        QFETCH(int, maxResults);
        QFETCH(int, start);
        SearchArguments args;
        args.key = QStringLiteral("unassigned");
        args.q = QStringLiteral("tomatoes");
        args.maxResults = maxResults;
        args.start = start;
        try {
            GetSearchPort(endpoint())->doGoogleSearch(args);
            QFAIL("no error");
        } catch (const SearchError &e) {
            const QString text = QString::fromUtf8(e.what());
            // The message must name the offending parameter: maxResults for the first two rows,
            // start for the third.
            QVERIFY2(text.contains(maxResults < 1 || maxResults > 10 ? QLatin1String("maxResults")
                                                                    : QLatin1String("start")),
                     qPrintable(text));
        }
    }

    // A hand-written client: the exact shape of the answer, element by element.
    void curlSeesEncodedAnswer()
    {
        // With maxResults 1 the array holds a single element, while the count still reports both
        // matches as "2".
        const HttpAnswer a = postSoap(endpoint(), envelope("doGoogleSearch", searchParams("tomatoes", 0, 1)));
        QCOMPARE(a.status, 200);
        QXmlStreamReader r(a.body);
        const QString xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
        const QString enc = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
        QStringList resultFields, itemFields;
        QString returnType, arrayType, arrayXsiType, itemType, countText, countType, categoriesType;
        // depth follows element nesting. The children of "return", one level below it, are the
        // result fields. itemDepth is set at the first "item" only, so itemFields lists that
        // element's direct children once.
        int depth = 0, returnDepth = -1, itemDepth = -1;
        while (!r.atEnd()) {
            r.readNext();
            // End elements are counted before the start-element check, so depth drops as each
            // element closes.
            if (r.isEndElement())
                --depth;
            if (!r.isStartElement())
                continue;
            ++depth;
            const QString name = r.name().toString();
            const QString type = r.attributes().value(xsi, QStringLiteral("type")).toString();
            if (name == QLatin1String("doGoogleSearchResponse"))
                QCOMPARE(r.namespaceUri().toString(), QStringLiteral("urn:GoogleSearch"));
            if (name == QLatin1String("return")) {
                returnType = type;
                returnDepth = depth;
            } else if (depth == returnDepth + 1) {
                resultFields << name;
                if (name == QLatin1String("resultElements")) {
                    arrayXsiType = type;
                    arrayType = r.attributes().value(enc, QStringLiteral("arrayType")).toString();
                } else if (name == QLatin1String("directoryCategories")) {
                    categoriesType = r.attributes().value(enc, QStringLiteral("arrayType")).toString();
                } else if (name == QLatin1String("estimatedTotalResultsCount")) {
                    countType = type;
                    countText = r.readElementText();
                    // readElementText consumes the end element, so the end-element branch never
                    // sees it. depth is therefore lowered here instead.
                    --depth;
                }
            } else if (name == QLatin1String("item") && itemDepth < 0) {
                itemType = type;
                itemDepth = depth;
            } else if (itemDepth > 0 && depth == itemDepth + 1) {
                itemFields << name;
            }
        }
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        QCOMPARE(returnType, QStringLiteral("ns1:GoogleSearchResult"));
        // Order matters: the fields must arrive in exactly this sequence, and so must the item
        // fields below.
        QCOMPARE(resultFields, QStringList({"documentFiltering", "searchComments", "estimatedTotalResultsCount",
                                            "estimateIsExact", "resultElements", "searchQuery", "startIndex",
                                            "endIndex", "searchTips", "directoryCategories", "searchTime"}));
        QCOMPARE(itemFields, QStringList({"summary", "URL", "snippet", "title", "cachedSize",
                                          "relatedInformationPresent", "hostName", "directoryCategory",
                                          "directoryTitle"}));
        QCOMPARE(arrayXsiType, QStringLiteral("SOAP-ENC:Array"));
        // The declared array size "[1]" matches maxResults 1. directoryCategories is always sent
        // as an empty typed array.
        QCOMPARE(arrayType, QStringLiteral("ns1:ResultElement[1]"));
        QCOMPARE(categoriesType, QStringLiteral("ns1:DirectoryCategory[0]"));
        QCOMPARE(itemType, QStringLiteral("ns1:ResultElement"));
        QCOMPARE(countType, QStringLiteral("xsd:int"));
        QCOMPARE(countText, QStringLiteral("2"));
        // The same bytes decode with the program's binding.
        QCOMPARE(decodeSearchResponse(a.body).resultElements.size(), 1);
    }

    void badRequestsGetFaults_data()
    {
        // Every row must produce status 500, a faultcode with the SOAP-ENV prefix, and a
        // faultstring containing the given text.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fault");
        QTest::newRow("not xml") << QByteArray("this is not xml") << "not well-formed";
        QTest::newRow("not an envelope") << QByteArray("<a><b/></a>") << "not a SOAP 1.1 envelope";
        QTest::newRow("unknown operation") << envelope("doSomethingElse", "<key>k</key>") << "No such operation";
        // Only key and q are sent, so start is the first required parameter that is missing.
        QTest::newRow("missing parameter")
            << envelope("doGoogleSearch", "<key xsi:type=\"xsd:string\">k</key><q xsi:type=\"xsd:string\">x</q>")
            << "Missing parameter \"start\"";
        // Replaces the start value in an otherwise complete request with a word that is not a
        // number.
        QTest::newRow("bad integer") << envelope("doGoogleSearch", searchParams("x").replace(
                                                                       "<start xsi:type=\"xsd:int\">0</start>",
                                                                       "<start xsi:type=\"xsd:int\">ten</start>"))
                                     << "not an integer";
        // The body declares entities in a DOCTYPE, and the service must refuse it for having a DTD
        // at all, not expand the entities.
        QTest::newRow("dtd with entities")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY lol \"lol\"><!ENTITY lol2 "
                          "\"&lol;&lol;&lol;&lol;\">]><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/"
                          "soap/envelope/\"><SOAP-ENV:Body><m:doGoogleSearch xmlns:m=\"urn:GoogleSearch\"><q>&lol2;"
                          "</q></m:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>")
            << "Document type declarations are not allowed";
    }
    void badRequestsGetFaults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, fault);
        const HttpAnswer a = postSoap(endpoint(), body);
        QCOMPARE(a.status, 500);
        QVERIFY2(a.body.contains("<faultcode>SOAP-ENV:"), a.body.constData());
        const QString text = faultString(a.body);
        QVERIFY2(text.contains(fault), qPrintable(text + QLatin1String(" | ") + QString::fromUtf8(a.body)));
    }

    void oversizedBodyRefused()
    {
        // A 2 MiB body must be refused with 413 instead of being handled as a request.
        const HttpAnswer a = postSoap(endpoint(), QByteArray(2 * 1024 * 1024, 'x'));
        QCOMPARE(a.status, 413);
    }

    void spellingAndCachedPage()
    {
        // "tomatos" is corrected to the corpus word "tomatoes", and "cucumbers", already a corpus
        // word, is kept.
        const HttpAnswer spell =
            postSoap(endpoint(), envelope("doSpellingSuggestion",
                                          "<key xsi:type=\"xsd:string\">k</key>"
                                          "<phrase xsi:type=\"xsd:string\">tomatos cucumbers</phrase>"));
        QCOMPARE(spell.status, 200);
        QVERIFY2(spell.body.contains(">tomatoes cucumbers</return>"), spell.body.constData());

        // value(0) gives an empty element when there is no hit, so the endsWith check fails
        // instead of crashing.
        const QString url = search(QStringLiteral("zucchini")).resultElements.value(0).URL;
        QVERIFY(url.endsWith(QLatin1String("/notes.txt")));
        const HttpAnswer cached = postSoap(
            endpoint(), envelope("doGetCachedPage", QStringLiteral("<key xsi:type=\"xsd:string\">k</key>"
                                                                   "<url xsi:type=\"xsd:string\">%1</url>")
                                                        .arg(url)));
        QCOMPARE(cached.status, 200);
        // The cached page comes back as a base64-typed return, and it must decode to the file's
        // bytes exactly.
        static const QRegularExpression ret(QStringLiteral("<return xsi:type=\"SOAP-ENC:base64\">([^<]*)</return>"));
        const auto m = ret.match(QString::fromUtf8(cached.body));
        QVERIFY2(m.hasMatch(), cached.body.constData());
        QCOMPARE(QByteArray::fromBase64(m.captured(1).toLatin1()), readFile(m_corpus + "/notes.txt"));
    }

    // Results open like web pages; relative links between indexed pages keep working.
    void documentsAreServed()
    {
        // This relies on alpha ranking first for "tomatoes", as checked above. The other URLs are
        // resolved from it the way a browser resolves relative links.
        const QString alphaUrl = search(QStringLiteral("tomatoes")).resultElements.value(0).URL;
        const HttpAnswer alpha = curl(alphaUrl);
        QCOMPARE(alpha.status, 200);
        QCOMPARE(alpha.body, readFile(m_corpus + "/alpha.html"));
        const QString betaUrl = QUrl(alphaUrl).resolved(QUrl(QStringLiteral("sub/beta.html"))).toString();
        const HttpAnswer beta = curl(betaUrl);
        QCOMPARE(beta.status, 200);
        QCOMPARE(beta.body, readFile(m_corpus + "/sub/beta.html"));
        const HttpAnswer back = curl(QUrl(betaUrl).resolved(QUrl(QStringLiteral("../alpha.html"))).toString());
        QCOMPARE(back.body, alpha.body);
        // style.css is served as well, although no search here returns it.
        const HttpAnswer css = curl(QUrl(alphaUrl).resolved(QUrl(QStringLiteral("style.css"))).toString());
        QCOMPARE(css.status, 200);
        QCOMPARE(css.body, QByteArray("body { color: green }\n"));
    }

    void pathsOutsideTheIndexAre404_data()
    {
        // Each row goes to the server unresolved because of --path-as-is. The rows cover dot
        // segments, percent-encoded dots and slashes, double encoding, an empty segment, an
        // encoded NUL, a file on disk but not in the index, an indexed file reached through a
        // non-normal path, and a root number other than 1, the corpus's.
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/doc/../../etc/passwd";
        QTest::newRow("dot dot under root") << "/doc/1/../../../../etc/passwd";
        QTest::newRow("encoded dots") << "/doc/%2e%2e/%2e%2e/etc/passwd";
        QTest::newRow("encoded slashes") << "/doc/1/..%2f..%2f..%2f..%2fetc%2fpasswd";
        QTest::newRow("absolute inside") << "/doc/1//etc/passwd";
        QTest::newRow("double encoded") << "/doc/1/%252e%252e/%252e%252e/etc/passwd";
        QTest::newRow("nul byte") << "/doc/1/alpha.html%00.txt";
        QTest::newRow("not indexed but on disk") << "/doc/1/.hidden/secret.html";
        QTest::newRow("indexed file, unnormalised path") << "/doc/1/sub/../alpha.html";
        QTest::newRow("other root id") << "/doc/2/alpha.html";
    }
    void pathsOutsideTheIndexAre404()
    {
        QFETCH(QString, path);
        const HttpAnswer a = curl(m_server.baseUrl() + path);
        QCOMPARE(a.status, 404);
        // The body must contain neither the system file's text nor the hidden page's words.
        QVERIFY(!a.body.contains("root:"));
        QVERIFY(!a.body.contains("zebra secret"));
    }

    void suggestAnswerInScrapedFormat()
    {
        const HttpAnswer a = curl(m_server.baseUrl() + QStringLiteral("/complete/search?hl=en&js=true&qu=tom"));
        QCOMPARE(a.status, 200);
        // "Tomato soup" comes from alpha's heading, and the two words come from the corpus. The
        // count text switches between "result" and "results" according to the number.
        QCOMPARE(a.body, QByteArray("sendRPCDone(frameElement, \"tom\", new Array(\"Tomato soup\", \"tomatoes\", "
                                    "\"tomato\"), new Array(\"1 result\", \"2 results\", \"2 results\"), "
                                    "new Array(\"\"));\n"));
        QCOMPARE(scrapeSuggestions(QString::fromUtf8(a.body)),
                 QStringList({"Tomato soup => 1 result", "tomatoes => 2 results", "tomato => 2 results"}));
        // Words before the last one are kept; a blank at the end asks for the next word.
        const HttpAnswer two = curl(m_server.baseUrl() + QStringLiteral("/complete/search?hl=en&js=true&qu=garden%20cuc"));
        QCOMPARE(scrapeSuggestions(QString::fromUtf8(two.body)), QStringList({"garden cucumbers => 1 result"}));
        const HttpAnswer none = curl(m_server.baseUrl() + QStringLiteral("/complete/search?hl=en&js=true&qu=qqq"));
        // With no matches, both arrays are empty, and scrapeSuggestions gives an empty list.
        QCOMPARE(none.body, QByteArray("sendRPCDone(frameElement, \"qqq\", new Array(), new Array(), new Array(\"\"));\n"));
        // Thousands are grouped with commas: 1234567 becomes "1,234,567 results".
        QCOMPARE(SearchService::resultsCountText(1234567), QStringLiteral("1,234,567 results"));
    }

    void setsAnswerInScrapedFormat()
    {
        // As the program sends it: terms numbered, each with ';', the blank in the button encoded.
        const HttpAnswer a =
            curl(m_server.baseUrl() + QStringLiteral("/sets?hl=en&q1=peppers;&q2=tomatoes;&btn=Large%20Set"));
        QCOMPARE(a.status, 200);
        const QStringList terms = scrapeSets(QString::fromUtf8(a.body));
        QVERIFY2(terms.size() >= 3, qPrintable(terms.join(',')));
        // The seed terms come first, in the order given. "cucumbers", which appears next to both
        // seeds in beta, comes third, and the common word "and" is left out.
        QCOMPARE(terms.mid(0, 2), QStringList({"peppers", "tomatoes"}));
        QVERIFY2(terms.indexOf(QStringLiteral("cucumbers")) == 2, qPrintable(terms.join(',')));
        QVERIFY(!terms.contains(QStringLiteral("and")));
        const HttpAnswer none = curl(m_server.baseUrl() + QStringLiteral("/sets?hl=en&q1=qqqq;&btn=Large%20Set"));
        // A seed that matches nothing comes back alone.
        QCOMPARE(scrapeSets(QString::fromUtf8(none.body)), QStringList({"qqqq"}));
    }

    void guideAndSignupPages()
    {
        const HttpAnswer guide = curl(m_server.baseUrl() + QStringLiteral("/pub/quillmoor/Quillmoor.htm"));
        QCOMPARE(guide.status, 200);
        // Only the presence of these fixed strings in the guide page is checked.
        for (const char *needle : {"<title>Quillmoor 3 User Guide</title>", "Do Search Starting At:", "License Key",
                                   "Make HTML Page of this List", "Show URL History", "Search for Selected"})
            QVERIFY2(guide.body.contains(needle), needle);
        // The sign-up page receives continue and followup URLs that point back at this service,
        // and its form must post to "/createkey".
        const HttpAnswer signup = curl(m_server.baseUrl() + QStringLiteral("/accounts/NewAccount?continue=") +
                                       m_server.baseUrl() + QStringLiteral("/createkey&followup=") +
                                       m_server.baseUrl() + QStringLiteral("/createkey"));
        QCOMPARE(signup.status, 200);
        QVERIFY(signup.body.contains("action=\"/createkey\""));
    }

    // With key checking on, only keys the sign-up page issued are accepted.
    void keyCheckingAcceptsIssuedKeysOnly()
    {
        // A second server over the same database with key checking on, listening on its own free
        // port. The shared m_server keeps accepting any key.
        ServerProcess checked;
        QVERIFY2(checked.start(QStringLiteral(QM_SEARCH_SERVICE_BIN),
                               {QStringLiteral("serve"), QStringLiteral("--db"), m_db, QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--check-keys")}),
                 qPrintable(checked.errorString()));
        const QString ep = checked.baseUrl() + QStringLiteral("/search/beta2");
        SearchArguments args;
        args.key = QStringLiteral("unassigned");
        args.q = QStringLiteral("tomatoes");
        try {
            GetSearchPort(ep)->doGoogleSearch(args);
            QFAIL("an unknown key was accepted");
        } catch (const SearchError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("Invalid authorization key: unassigned")),
                     e.what());
        }
        // Posting an email to "/createkey" returns a page with the new key in an element of class
        // "key". The key has at least 20 characters from letters, digits, '_' and '-'.
        const HttpAnswer issued = curl(checked.baseUrl() + QStringLiteral("/createkey"), {}, "email=me%40example.org");
        QCOMPARE(issued.status, 200);
        static const QRegularExpression keyRe(QStringLiteral("class=\"key\">([A-Za-z0-9_-]{20,})<"));
        const auto m = keyRe.match(QString::fromUtf8(issued.body));
        QVERIFY2(m.hasMatch(), issued.body.constData());
        args.key = m.captured(1);
        // The issued key is accepted and returns the same two hits as the open server.
        QCOMPARE(GetSearchPort(ep)->doGoogleSearch(args).resultElements.size(), 2);
        // An empty email must not produce a key.
        const HttpAnswer noEmail = curl(checked.baseUrl() + QStringLiteral("/createkey"), {}, "email=");
        QVERIFY(!keyRe.match(QString::fromUtf8(noEmail.body)).hasMatch());
        checked.stop();
    }

    // Runs last among the searches: it changes the corpus under the running service.
    void incrementalReindex()
    {
        // Three changes under the running service: beta is rewritten, notes.txt is removed and
        // gamma.htm is added. The next index run must report 1 added, 1 updated, 1 removed and 17
        // - 2 = 15 unchanged.
        writeFile(m_corpus + "/sub/beta.html",
                  "<html><head><title>Beta Gardening</title></head><body><p>Now only kohlrabi and tomatoes.</p>"
                  "</body></html>");
        QVERIFY(QFile::remove(m_corpus + "/notes.txt"));
        writeFile(m_corpus + "/gamma.htm", "<html><head><title>Gamma</title></head><body>kohlrabi soup</body></html>");
        // notes.txt sits next to alpha in the corpus root, so its URL is alpha's URL with the file
        // name swapped.
        const QString notesUrl = search(QStringLiteral("tomatoes")).resultElements.value(0).URL.replace(
            QLatin1String("alpha.html"), QLatin1String("notes.txt"));
        QString log;
        QCOMPARE(runIndex(&log), 0);
        QVERIFY2(log.contains(QLatin1String("1 added, 1 updated, 1 removed, 15 unchanged")), qPrintable(log));
        // The running service answers from the updated index without a restart. kohlrabi is now in
        // beta and gamma, cucumbers was only in the old beta, and zucchini was only in notes.
        QCOMPARE(search(QStringLiteral("kohlrabi")).estimatedTotalResultsCount, 2);
        QCOMPARE(search(QStringLiteral("cucumbers")).estimatedTotalResultsCount, 0);
        QCOMPARE(search(QStringLiteral("zucchini")).estimatedTotalResultsCount, 0);
        QCOMPARE(curl(notesUrl).status, 404);
        // Words of the old text are gone from completions too.
        const HttpAnswer s = curl(m_server.baseUrl() + QStringLiteral("/complete/search?hl=en&js=true&qu=cuc"));
        QCOMPARE(scrapeSuggestions(QString::fromUtf8(s.body)), QStringList());
        QString again;
        QCOMPARE(runIndex(&again), 0);
        // A second run with nothing changed must report all 17 files as unchanged.
        QVERIFY2(again.contains(QLatin1String("0 added, 0 updated, 0 removed, 17 unchanged")), qPrintable(again));
    }

    void stopsOnSigterm()
    {
        QProcess p;
        p.start(QStringLiteral(QM_SEARCH_SERVICE_BIN),
                {QStringLiteral("serve"), QStringLiteral("--db"), m_db, QStringLiteral("--port"), QStringLiteral("0")});
        // The first output line must start with "PORT ", and waiting for it keeps SIGTERM from
        // arriving before the service has printed its port.
        QVERIFY(p.waitForReadyRead(10000));
        QVERIFY(p.readLine().startsWith("PORT "));
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(5000));
        // SIGTERM must lead to a normal exit with code 0 within 5 seconds, not a death by signal.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
};

QM_TEST_CORE_MAIN(TestSearchService)
#include "tst_search_service.moc"
