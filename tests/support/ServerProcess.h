#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <chrono>

// A helper server (the SOAP responder, usually) run as a child process for one test or benchmark.
// start() waits for the line that announces the port; stop() and the destructor end the process
// by its own id: SIGTERM, a grace period, then SIGKILL.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts program and reads its stdout until a line matches portLine (capture 1 is the port).
    // Returns false, with errorString() set and the process stopped, when it does not start, exits,
    // or prints no such line within the timeout.
    bool start(const QString &program, const QStringList &arguments = {},
               const QRegularExpression &portLine = QRegularExpression(QStringLiteral("^PORT (\\d+)")),
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
    void stop();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    int port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    qint64 pid() const { return m_pid; }
    QString errorString() const { return m_error; }

    // The responder executable, as the test runner passes it (QM_TEST_RESPONDER).
    static QString responderPath();

private:
    QProcess m_process;
    int m_port = 0;
    qint64 m_pid = 0;
    QString m_error;
};
