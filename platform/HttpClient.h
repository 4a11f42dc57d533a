#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <stdexcept>

// The one HTTP client of the program (libcurl). Calls block the calling thread, so the
// windows make them off the UI thread (see BlockingCall.h). Proxies follow the usual
// http_proxy/https_proxy/no_proxy variables; TLS peers are always verified.
class HttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse
{
    long status = 0;
    QByteArray contentType;
    QByteArray body;
};

struct HttpOptions
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{60000};
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit HttpClient(HttpOptions options = {});

    // Throws HttpError for transport failures, time-outs and answers over the size cap.
    // HTTP error statuses are returned, not thrown: a SOAP fault travels with status 500.
    HttpResponse post(const QString &url, const QByteArray &body, const Headers &headers) const;
    HttpResponse get(const QString &url, const Headers &headers = {}) const;

    // Once per process, before any thread makes a request.
    static void globalInit();

private:
    HttpResponse perform(const QString &url, const QByteArray *postBody, const Headers &headers) const;
    HttpOptions m_options;
};
