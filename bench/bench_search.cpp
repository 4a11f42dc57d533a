// bench_search: the cost of the search binding over the bare HTTP exchange.
//
// For each answer encoding, starts the SOAP responder and times a 50-call run (500 results:
// start 0, 10, ..., 490; ten per call) two ways:
//   binding: GoogleSearch::GetSearchPort(endpoint)->doGoogleSearch(args), a fresh port per call,
//            as the program makes its calls (request building and answer decoding included);
//   bare:    the same 50 request bodies (built beforehand by buildSearchRequest) posted by a
//            libcurl loop with one reused easy handle and the same headers, answers only read.
// The two sides alternate for a number of rounds in one process; the medians (ms per run) and
// their ratio are printed. The aim is binding/bare <= 1.2. Figures only: the exit status says
// whether the runs worked, not whether the aim was met.
//
// Usage: bench_search [rounds]   (default 15)

#include "support/ServerProcess.h"
#include "platform/HttpClient.h"
#include "search/GoogleSearch.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int CallsPerRun = 50;
constexpr int ResultsPerCall = 10;

using Clock = std::chrono::steady_clock;

GoogleSearch::SearchArguments argumentsFor(int call)
{
    GoogleSearch::SearchArguments args;
    args.key = QStringLiteral("bench-key-0123456789abcdef");
    args.q = QStringLiteral("quillmoor benchmark");
    args.start = call * ResultsPerCall;
    args.maxResults = ResultsPerCall;
    args.ie = QStringLiteral("latin1");
    args.oe = QStringLiteral("latin1");
    return args;
}

size_t appendBody(char *data, size_t size, size_t count, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(data, qsizetype(size * count));
    return size * count;
}

class BareClient
{
public:
    explicit BareClient(const QString &endpoint) : m_url(endpoint.toUtf8()), m_curl(curl_easy_init())
    {
        // The headers the binding's client sends (and its suppressed "Expect: 100-continue").
        for (const char *h : {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"urn:GoogleSearchAction\"", "Expect:"})
            m_headers = curl_slist_append(m_headers, h);
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_USERAGENT, "Quillmoor/3");
        curl_easy_setopt(m_curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_body);
    }
    ~BareClient()
    {
        curl_easy_cleanup(m_curl);
        curl_slist_free_all(m_headers);
    }

    // Returns false (and says why) unless the answer is a 200 with a body.
    bool post(const QByteArray &body)
    {
        m_body.clear();
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        const CURLcode rc = curl_easy_perform(m_curl);
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 200 || !m_body.contains("doGoogleSearchResponse")) {
            std::fprintf(stderr, "bare call failed: %s, HTTP %ld\n", curl_easy_strerror(rc), status);
            return false;
        }
        return true;
    }

private:
    QByteArray m_url;
    CURL *m_curl;
    curl_slist *m_headers = nullptr;
    QByteArray m_body;
};

bool bindingRun(const QString &endpoint)
{
    for (int call = 0; call < CallsPerRun; ++call) {
        const GoogleSearch::SearchArguments args = argumentsFor(call);
        const GoogleSearch::GoogleSearchResult result = GoogleSearch::GetSearchPort(endpoint)->doGoogleSearch(args);
        if (result.resultElements.size() != ResultsPerCall || result.startIndex != args.start + 1) {
            std::fprintf(stderr, "binding call %d: %lld results from index %d\n", call,
                         qint64(result.resultElements.size()), result.startIndex);
            return false;
        }
    }
    return true;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool benchEncoding(const QString &encoding, int rounds)
{
    ServerProcess server;
    if (!server.start(QStringLiteral(QM_BENCH_RESPONDER), {QStringLiteral("--encoding"), encoding})) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return false;
    }
    const QString endpoint = server.baseUrl() + QStringLiteral("/search/beta2");
    std::vector<QByteArray> bodies;
    for (int call = 0; call < CallsPerRun; ++call)
        bodies.push_back(GoogleSearch::buildSearchRequest(argumentsFor(call)));
    BareClient bare(endpoint);
    auto bareRun = [&] { return std::all_of(bodies.begin(), bodies.end(), [&](const QByteArray &b) { return bare.post(b); }); };
    auto bindRun = [&] { return bindingRun(endpoint); };
    // Where the binding's extra time goes: its HTTP client alone (a fresh one per call, answers
    // kept), and the decoder alone on those answers.
    std::vector<QByteArray> answers(bodies.size());
    auto clientRun = [&] {
        for (size_t i = 0; i < bodies.size(); ++i)
            answers[i] = HttpClient().post(endpoint, bodies[i], {{"Content-Type", "text/xml; charset=utf-8"},
                                                                  {"SOAPAction", "\"urn:GoogleSearchAction\""}}).body;
        return true;
    };
    auto decodeRun = [&] {
        return std::all_of(answers.begin(), answers.end(), [](const QByteArray &a) {
            return GoogleSearch::decodeSearchResponse(a).resultElements.size() == ResultsPerCall;
        });
    };

    try {
        if (!bindRun() || !bareRun() || !clientRun()) // warm-up: connections, caches, lazy initialisation
            return false;
        std::vector<double> bindingMs, bareMs, clientMs, decodeMs;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which side goes first, so neither always follows the other.
            const std::pair<std::function<bool()>, std::vector<double> *> sides[2] = {{bindRun, &bindingMs}, {bareRun, &bareMs}};
            const std::pair<std::function<bool()>, std::vector<double> *> parts[2] = {{clientRun, &clientMs}, {decodeRun, &decodeMs}};
            for (int i = 0; i < 4; ++i) {
                const auto &[run, samples] = i < 2 ? sides[(round + i) % 2] : parts[i - 2];
                const auto start = Clock::now();
                if (!run())
                    return false;
                samples->push_back(msSince(start));
            }
        }
        const double b = median(bindingMs), r = median(bareMs);
        std::printf("%-8s binding %7.2f ms   bare %7.2f ms   ratio %.2fx   (median of %d runs of %d calls, %d results; aim <= 1.20x)\n",
                    qPrintable(encoding), b, r, b / r, rounds, CallsPerRun, CallsPerRun * ResultsPerCall);
        std::printf("%-8s   of which: HttpClient alone %7.2f ms, decodeSearchResponse alone %7.2f ms (per run)\n",
                    "", median(clientMs), median(decodeMs));
        std::fflush(stdout);
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s run failed: %s\n", qPrintable(encoding), e.what());
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Only the responder on 127.0.0.1 is contacted; keep any configured proxy out of the way.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    HttpClient::globalInit();
    bool ok = true;
    for (const char *encoding : {"inline", "multiref"})
        ok = benchEncoding(QLatin1String(encoding), rounds) && ok;
    return ok ? 0 : 1;
}
