// bench_service: index throughput on a corpus, and query latency (p50/p99) of the service's own
// query path beside the sqlite3 command line running the same FTS5 statements on the same index.
//   bench_service [--corpus DIR] [--db FILE] [--runs N] [--sqlite3 PATH]
// Without --db a fresh index is built in a temporary folder (the throughput figure needs that).

#include "HttpService.h"
#include "Indexer.h"
#include "SearchIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <httplib.h>
#include <thread>

using namespace SearchService;

namespace {

// Twenty fixed queries. Each timed run issues every one of them once, so a run of N passes yields
// 20×N samples.
const char *const Queries[] = {
    "list comprehension", "dictionary",      "async await",     "unicode string", "exception handling",
    "file open read",     "regular expression", "socket",       "thread lock",    "decorator",
    "generator yield",    "import module",   "class inheritance", "json",         "datetime timezone",
    "subprocess",         "sqlite3",         "os path",         "lambda",         "tuple unpacking",
};

struct Figures
{
    double p50 = 0, p99 = 0, mean = 0;
    int n = 0;
};

// Takes the list by value because it sorts it. A percentile picks the nearest rank, with index
// round(p×(n−1)) capped at n−1. For n=20, p50 is index round(9.5)=10 and p99 is index
// round(18.81)=19, the maximum. An empty list gives all zeros with n=0.
Figures figures(QList<double> ms)
{
    Figures f;
    if (ms.isEmpty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.n = int(ms.size());
    auto pct = [&](double p) { return ms[std::min<qsizetype>(ms.size() - 1, qsizetype(p * (ms.size() - 1) + 0.5))]; };
    f.p50 = pct(0.50);
    f.p99 = pct(0.99);
    double sum = 0;
    for (double v : ms)
        sum += v;
    f.mean = sum / ms.size();
    return f;
}

void print(const char *label, const Figures &f)
{
    std::printf("  %-44s n=%-5d p50 %8.3f ms   p99 %8.3f ms   mean %8.3f ms\n", label, f.n, f.p50, f.p99, f.mean);
}

// CPU time consumed by the calling thread alone, in milliseconds, so time spent in other threads
// or waiting is not counted.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Makes an SQL string literal by doubling single quotes: it's becomes 'it''s'.
QString sqlLiteral(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Fills the numbered parameters as plain text so the sqlite3 shell can run the same statements as
// the service. For example, ?2 becomes 10 and ?3 becomes 0.
QString bind(QString sql, const QString &expr, int limit, int offset)
{
    sql.replace(QLatin1String("?1"), sqlLiteral(expr));
    sql.replace(QLatin1String("?2"), QString::number(limit));
    sql.replace(QLatin1String("?3"), QString::number(offset));
    return sql;
}

QByteArray envelope(const QString &q)
{
    QString e = q;
    // '&' is escaped before '<' so the '&' inside a newly written "&lt;" is not escaped a second
    // time. The query lands in element content, where these two characters are enough.
    e.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
               "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
               "<SOAP-ENV:Body><ns1:doGoogleSearch xmlns:ns1=\"urn:GoogleSearch\" "
               "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
               "<key xsi:type=\"xsd:string\">bench</key><q xsi:type=\"xsd:string\">%1</q>"
               "<start xsi:type=\"xsd:int\">0</start><maxResults xsi:type=\"xsd:int\">10</maxResults>"
               "<filter xsi:type=\"xsd:boolean\">true</filter><restrict xsi:type=\"xsd:string\"></restrict>"
               "<safeSearch xsi:type=\"xsd:boolean\">false</safeSearch><lr xsi:type=\"xsd:string\"></lr>"
               "<ie xsi:type=\"xsd:string\"></ie><oe xsi:type=\"xsd:string\"></oe>"
               "</ns1:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(e)
        .toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString corpus = QStringLiteral("/usr/share/doc/python3/html");
    QString db;
    QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    int runs = 20;
    const QStringList args = app.arguments();
    // Options are read in pairs, so an unknown option silently swallows the word after it, and a
    // lone final word is ignored. --runs is clamped to at least 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--corpus"))
            corpus = args[i + 1];
        else if (args[i] == QLatin1String("--db"))
            db = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--sqlite3"))
            sqlite3 = args[i + 1];
    }
    // The temporary folder and its index are deleted when tmp goes out of scope at the end of
    // main.
    QTemporaryDir tmp;
    const bool fresh = db.isEmpty();
    if (fresh)
        db = tmp.filePath(QStringLiteral("bench-index.sqlite"));

    std::printf("corpus %s\nindex  %s\n", qPrintable(QFileInfo(corpus).canonicalFilePath()), qPrintable(db));
    IndexOptions options;
    options.excludeNames = {QStringLiteral("_sources")};
    // With --db pointing at an existing index this only brings it up to date, so the throughput
    // figure then covers only the files that changed.
    const IndexStats s = indexFolders(db, {corpus}, options);
    const int changed = s.added + s.updated;
    std::printf("\nIndexing (%s): %d files, %d pages searchable, %.2f s\n", fresh ? "fresh index" : "update",
                s.filesSeen, s.pages, s.seconds);
    // Throughput is printed only when something was written; an unchanged index would give 0
    // documents/s.
    if (changed > 0)
        std::printf("  throughput: %.0f documents/s (%d files written, %d of them searchable pages: %.0f pages/s)\n",
                    changed / s.seconds, changed, s.pages, s.pages / s.seconds);

    SearchIndex index(db);
    QList<QString> exprs;
    // The sqlite3 shell needs the FTS5 match expression itself, while index.search below takes the
    // raw query text and builds that expression internally.
    for (const char *q : Queries)
        exprs << SearchIndex::matchExpression(QString::fromUtf8(q));

    // The service's query path: count + ranked page of ten with highlight and snippet.
    for (const char *q : Queries) // warm-up
        index.search(QString::fromUtf8(q), 0, 10);
    // Per-call samples are wall time from QElapsedTimer and thread CPU time from threadCpuMs,
    // taken around the same call.
    QList<double> wall, cpu;
    for (int r = 0; r < runs; ++r) {
        for (const char *q : Queries) {
            QElapsedTimer t;
            const double c0 = threadCpuMs();
            t.start();
            const SearchPage page = index.search(QString::fromUtf8(q), 0, 10);
            wall << t.nsecsElapsed() / 1e6;
            cpu << threadCpuMs() - c0;
            Q_UNUSED(page);
        }
    }
    std::printf("\nQuery latency, %d queries x %d runs (count + top 10 with highlight/snippet):\n",
                int(std::size(Queries)), runs);
    const Figures svcWall = figures(wall), svcCpu = figures(cpu);
    print("service query path, wall time", svcWall);
    print("service query path, CPU time", svcCpu);

    // The same two statements per query in one sqlite3 shell; .timer reports each one.
    Figures cliCpu, cliReal;
    if (sqlite3.isEmpty()) {
        std::printf("  sqlite3 command line not found; skipped\n");
    } else {
        // The warm-up runs only the hits statement for each query, with no timer. After ".timer
        // on", each statement prints one "Run Time" line.
        QString script = QStringLiteral(".mode list\n");
        for (const QString &e : exprs) // warm-up, untimed
            script += bind(QString::fromLatin1(SearchIndex::HitsSql), e, 10, 0) + QLatin1String(";\n");
        script += QStringLiteral(".timer on\n");
        for (int r = 0; r < runs; ++r) {
            for (const QString &e : exprs) {
                script += bind(QString::fromLatin1(SearchIndex::CountSql), e, 10, 0) + QLatin1String(";\n");
                script += bind(QString::fromLatin1(SearchIndex::HitsSql), e, 10, 0) + QLatin1String(";\n");
            }
        }
        QProcess p;
        // -readonly opens the index without write access, and the script is fed on stdin. The wait
        // is capped at 600000 ms, which is ten minutes.
        p.start(sqlite3, {QStringLiteral("-batch"), QStringLiteral("-readonly"), db});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(600000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        static const QRegularExpression timerRe(
            QStringLiteral("Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"));
        QList<double> statementCpu, statementReal;
        for (auto it = timerRe.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            statementReal << m.captured(1).toDouble() * 1e3;
            // CPU time is user plus sys, converted from seconds to milliseconds.
            statementCpu << (m.captured(2).toDouble() + m.captured(3).toDouble()) * 1e3;
        }
        QList<double> perQueryCpu, perQueryReal;
        // The timer lines come in the script's order, count then hits for each query, so adjacent
        // pairs are summed into one per-query figure. An unpaired last line is dropped.
        for (qsizetype i = 0; i + 1 < statementCpu.size(); i += 2) {
            perQueryCpu << statementCpu[i] + statementCpu[i + 1];
            perQueryReal << statementReal[i] + statementReal[i + 1];
        }
        cliCpu = figures(perQueryCpu);
        cliReal = figures(perQueryReal);
        print("sqlite3 command line, CPU time (user+sys)", cliCpu);
        print("sqlite3 command line, real (1 ms resolution)", cliReal);
        // Ratios are printed only when the command-line median is above zero, so there is no
        // division by zero.
        if (cliCpu.p50 > 0) {
            std::printf("  ratio service/command line, p50: CPU %.2fx, service wall vs command-line CPU %.2fx"
                        " (target <= 1.5x)\n",
                        svcCpu.p50 / cliCpu.p50, svcWall.p50 / cliCpu.p50);
            std::printf("  ratio service/command line, p99: CPU %.2fx, service wall vs command-line CPU %.2fx\n",
                        svcCpu.p99 / cliCpu.p99, svcWall.p99 / cliCpu.p99);
        }
    }

    // The whole way through the service: SOAP over HTTP on loopback.
    {
        ServeOptions so;
        so.dbPath = db;
        // Port 0 lets the system choose a free port; bind() returns the port actually taken, which
        // the client then connects to.
        so.port = 0;
        HttpService service(so);
        const int port = service.bind();
        std::thread server([&] { service.run(); });
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(false); // one connection per call, as the program makes them
        client.set_tcp_nodelay(true);
        QList<double> soap;
        // The pass with r = -1 is warm-up and is not recorded. After that, only calls answered
        // with HTTP 200 are counted, so failed calls do not skew the figures.
        for (int r = -1; r < runs; ++r) {
            for (const char *q : Queries) {
                const std::string body = envelope(QString::fromUtf8(q)).toStdString();
                QElapsedTimer t;
                t.start();
                auto res = client.Post("/search/beta2", {{"SOAPAction", "urn:GoogleSearchAction"}}, body,
                                       "text/xml; charset=utf-8");
                if (r >= 0 && res && res->status == 200)
                    soap << t.nsecsElapsed() / 1e6;
            }
        }
        print("doGoogleSearch over HTTP (SOAP round trip)", figures(soap));
        // stop() makes run() return on the server thread, which can then be joined before service
        // is destroyed.
        service.stop();
        server.join();
    }
    return 0;
}
