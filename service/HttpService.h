#pragma once

#include <QString>
#include <cstddef>
#include <memory>

namespace SearchService {

struct ServeOptions
{
    QString dbPath;
    QString bindAddress = QStringLiteral("127.0.0.1");
    int port = 47731; // 0: any free port
    bool checkKeys = false;
    std::size_t maxRequestBytes = 1024 * 1024; // larger bodies get 413
    QString publicBaseUrl; // result URLs start with this; default http://<bind>:<port>
};

// The whole service on one port: the SOAP endpoint, the documents, the suggest and sets
// answers, the key sign-up pages and the user guide.
class HttpService
{
public:
    explicit HttpService(ServeOptions options);
    ~HttpService();

    // Binds the port; returns the port number. Throws std::runtime_error when it cannot.
    int bind();
    // Serves until stop(); call after bind().
    void run();
    // Safe from another thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace SearchService
