// quillmoor-search-service: the companion search service of Quillmoor.
//   index --db FILE [--exclude NAME]... PATH...
//   serve --db FILE [--port N] [--bind ADDR] [--check-keys] [--corpus PATH]... [--exclude NAME]...
//         [--base-url URL] [--max-body BYTES]

#include "HttpService.h"
#include "Indexer.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace SearchService;

namespace {

int usage()
{
    std::fputs("usage:\n"
               "  quillmoor-search-service index --db FILE [--exclude NAME]... PATH...\n"
               "  quillmoor-search-service serve --db FILE [--port N] [--bind ADDR] [--check-keys]\n"
               "                                 [--corpus PATH]... [--exclude NAME]... [--base-url URL]\n"
               "                                 [--max-body BYTES]\n"
               "index brings the index in FILE up to date with the HTML and text files under each PATH.\n"
               "serve answers searches from FILE on http://ADDR:N (default 127.0.0.1:47731; port 0 picks a\n"
               "free one) and prints \"PORT n\" once listening; --corpus indexes PATH first.\n",
               stderr);
    // Exit status 2 marks a usage error, kept apart from 1, which means the work itself failed.
    return 2;
}

struct Args
{
    QString command;
    QString db;
    QStringList paths;
    QStringList corpus;
    QStringList excludes;
    ServeOptions serve;
};

// argv[1] is taken as the command without checking it. The remaining words are options or
// positional paths in any order. Returns false on a missing option value, an unknown "--" option,
// a bad number, or no --db.
bool parse(int argc, char **argv, Args &a)
{
    if (argc < 2)
        return false;
    a.command = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Consumes the following word as the option's value by advancing the shared loop index. It
        // fails if the option is the last word.
        auto next = [&](QString &out) {
            if (i + 1 >= argc)
                return false;
            out = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        QString value;
        if (arg == QLatin1String("--db")) {
            if (!next(a.db))
                return false;
        } else if (arg == QLatin1String("--exclude")) {
            if (!next(value))
                return false;
            a.excludes << value;
        } else if (arg == QLatin1String("--corpus")) {
            if (!next(value))
                return false;
            a.corpus << value;
        } else if (arg == QLatin1String("--port")) {
            bool ok = false;
            // The comma expression stores the number and then tests ok; any value outside 0..65535
            // is also rejected.
            if (!next(value) || (a.serve.port = value.toInt(&ok), !ok) || a.serve.port < 0 || a.serve.port > 65535)
                return false;
        } else if (arg == QLatin1String("--bind")) {
            if (!next(a.serve.bindAddress))
                return false;
        } else if (arg == QLatin1String("--base-url")) {
            if (!next(a.serve.publicBaseUrl))
                return false;
        } else if (arg == QLatin1String("--max-body")) {
            bool ok = false;
            if (!next(value))
                return false;
            a.serve.maxRequestBytes = value.toULongLong(&ok);
            // Zero is refused, as is anything that is not an unsigned number.
            if (!ok || a.serve.maxRequestBytes == 0)
                return false;
        } else if (arg == QLatin1String("--check-keys")) {
            a.serve.checkKeys = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return false;
        } else {
            a.paths << arg;
        }
    }
    return !a.db.isEmpty();
}

bool runIndex(const QString &db, const QStringList &roots, const QStringList &excludes)
{
    IndexOptions options;
    options.excludeNames = excludes;
    const bool tty = isatty(STDERR_FILENO);
    int lastTenth = -1;
    // On a terminal, each call rewrites one line in place, using a carriage return and an
    // erase-line escape, and shows the last 60 characters of the current path. Otherwise a line is
    // printed only when the tenth changes. For total 250, done 24 gives tenth 0 and done 25 gives
    // tenth 1, so about eleven lines appear. lastTenth starts at -1 so the first call always
    // prints, and total 0 counts as done.
    options.progress = [&](int done, int total, const QString &current) {
        if (tty) {
            std::fprintf(stderr, "\r\033[Kindexing %d/%d %s", done, total, current.right(60).toLocal8Bit().constData());
            if (done == total)
                std::fputc('\n', stderr);
        } else {
            const int tenth = total ? done * 10 / total : 10;
            if (tenth != lastTenth) {
                lastTenth = tenth;
                std::fprintf(stderr, "indexing %d/%d\n", done, total);
            }
        }
        std::fflush(stderr);
    };
    try {
        const IndexStats s = indexFolders(db, roots, options);
        std::fprintf(stderr,
                     "index %s: %d files found, %d added, %d updated, %d removed, %d unchanged; %d pages searchable "
                     "(%.1f s)\n",
                     db.toLocal8Bit().constData(), s.filesSeen, s.added, s.updated, s.removed, s.unchanged, s.pages,
                     s.seconds);
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "indexing failed: %s\n", e.what());
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    Args a;
    if (!parse(argc, argv, a))
        return usage();
    if (a.command == QLatin1String("index")) {
        if (a.paths.isEmpty())
            return usage();
        return runIndex(a.db, a.paths, a.excludes) ? 0 : 1;
    }
    // serve takes no positional paths; its folders come only through --corpus, which is indexed
    // before serving starts.
    if (a.command != QLatin1String("serve") || !a.paths.isEmpty())
        return usage();
    if (!a.corpus.isEmpty() && !runIndex(a.db, a.corpus, a.excludes))
        return 1;

    // SIGINT and SIGTERM are taken by one waiting thread, never by a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked here before HttpService starts any thread. Threads inherit this mask, so the signals
    // stay pending for sigwait rather than stopping whichever thread they happen to hit.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a client that has disconnected returns an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    a.serve.dbPath = a.db;
    try {
        HttpService service(a.serve);
        const int port = service.bind();
        std::atomic<bool> finished = false;
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            // stop() is repeated every 20 ms until run() has returned, so a stop that arrives
            // before run() is listening is not lost.
            while (!finished) {
                service.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // Printed only after bind() succeeds, so a parent process reading stdout learns the real
        // port even when port 0 was requested. The flush is needed because piped stdout is
        // buffered.
        std::printf("PORT %d\n", port);
        std::fflush(stdout);
        service.run();
        finished = true;
        // SIGTERM is blocked in the waiter, so it stays pending and ends sigwait. The waiter then
        // finds finished already true and exits without calling stop.
        pthread_kill(waiter.native_handle(), SIGTERM); // wakes the waiter if no signal came
        waiter.join();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quillmoor-search-service: %s\n", e.what());
        return 1;
    }
    return 0;
}
