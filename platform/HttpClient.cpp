/*
 * Performs blocking HTTP GET and POST requests through libcurl. Each request borrows an easy
 * handle from a process-wide pool, attaches it to a shared cache of connections and DNS lookups,
 * sets its options afresh and hands it back reset when the request ends. The body goes into a Sink
 * that stops the transfer once it would pass the byte cap.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// One connection cache for the whole program: every search batch uses a fresh client, yet
// the ten-result calls of a run go over the same kept-alive connection.
struct SharedConnections
{
    CURLSH *share = nullptr;
    // One mutex per kind of shared data, indexed by curl_lock_data, so a connection-cache lock
    // never blocks a DNS lock.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    SharedConnections()
    {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &SharedConnections::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &SharedConnections::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        // Only connections and DNS results are shared between handles; nothing else is.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // libcurl calls these around each use of shared data; self is the USERDATA set above, and the
    // access mode is ignored, so readers also lock exclusively.
    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self)
    {
        static_cast<SharedConnections *>(self)->locks[data].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *self)
    {
        static_cast<SharedConnections *>(self)->locks[data].unlock();
    }
};

SharedConnections &sharedConnections()
{
    static SharedConnections connections;
    return connections;
}

struct Sink
{
    QByteArray body;
    QByteArray contentType;
    qint64 cap = 0;
    bool overCap = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *sink = static_cast<Sink *>(userdata);
    const size_t bytes = size * count;
    // Checked before appending, so the body never passes cap: with a 16 MiB cap and 100 bytes less
    // already held, a 200-byte chunk sets overCap and none of it is kept.
    if (sink->body.size() + qint64(bytes) > sink->cap) {
        sink->overCap = true;
        return 0; // makes libcurl abort the transfer
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

// Easy handles are kept for the next request: making one anew for every ten-result call cost
// more than the call's own exchange on loopback. A handle comes back reset, with no options.
class HandlePool
{
public:
    CURL *acquire()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                CURL *c = m_free.back();
                m_free.pop_back();
                return c;
            }
        }
        // Made outside the lock when no handle is free; a null result is reported by perform.
        return curl_easy_init();
    }
    void release(CURL *c)
    {
        // Reset before pooling so no option or pointer of the last request carries over; at most
        // four idle handles are kept, extra ones freed.
        curl_easy_reset(c);
        std::lock_guard lock(m_mutex);
        if (m_free.size() < 4)
            m_free.push_back(c);
        else
            curl_easy_cleanup(c);
    }

private:
    std::mutex m_mutex;
    std::vector<CURL *> m_free;
};

HandlePool &handlePool()
{
    static HandlePool pool;
    return pool;
}

// Gives the handle back to the pool instead of freeing it, on every exit from perform, a throw
// included.
struct EasyDeleter
{
    void operator()(CURL *c) const { handlePool().release(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

} // namespace

HttpClient::HttpClient(HttpOptions options) : m_options(options) {}

void HttpClient::globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        sharedConnections();
    });
}

HttpResponse HttpClient::post(const QString &url, const QByteArray &body, const Headers &headers) const
{
    return perform(url, &body, headers);
}

HttpResponse HttpClient::get(const QString &url, const Headers &headers) const
{
    return perform(url, nullptr, headers);
}

HttpResponse HttpClient::perform(const QString &url, const QByteArray *postBody, const Headers &headers) const
{
    globalInit();
    std::unique_ptr<CURL, EasyDeleter> curl(handlePool().acquire());
    if (!curl)
        throw HttpError("Cannot create an HTTP client");

    const QByteArray urlBytes = url.toUtf8();
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    for (const auto &[name, value] : headers)
        headerList.reset(
            curl_slist_append(headerList.release(), QByteArray(name + ": " + value).constData()));
    if (postBody) // libcurl would otherwise send "Expect: 100-continue" and wait for it on big bodies
        headerList.reset(curl_slist_append(headerList.release(), "Expect:"));

    Sink sink;
    sink.cap = m_options.maxBodyBytes;
    // Zeroed so an empty buffer after a failure means libcurl left no text, and curl_easy_strerror
    // is used instead.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_SHARE, sharedConnections().share);
    // Keeps libcurl from using signals for time-outs, as needed when requests run on worker
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_options.totalTimeout.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillmoor/3");
    // An empty string asks for every encoding libcurl supports and decodes it before writeBody, so
    // the cap counts decoded bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl reads the caller's body in place; the reference stays valid until perform
        // returns.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    } else {
        // Only GETs follow redirects, up to ten; a POST returns the redirect status itself.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    }

    const CURLcode rc = curl_easy_perform(c);
    // Checked before rc, since the aborted write also fails the transfer; with the default cap the
    // message reads 16 MiB.
    if (sink.overCap)
        throw HttpError(QStringLiteral("The answer from %1 is larger than %2 MiB")
                            .arg(url)
                            .arg(m_options.maxBodyBytes / (1024 * 1024))
                            .toStdString());
    if (rc != CURLE_OK) {
        const QString detail =
            errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        if (rc == CURLE_OPERATION_TIMEDOUT)
            throw HttpError(QStringLiteral("No answer from %1 in time: %2").arg(url, detail).toStdString());
        throw HttpError(QStringLiteral("Cannot reach %1: %2").arg(url, detail).toStdString());
    }

    HttpResponse response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    char *type = nullptr;
    // The type string belongs to the handle, so it is copied before the handle returns to the
    // pool.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    response.body = std::move(sink.body);
    return response;
}
