#include "ServerProcess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/types.h>

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QString &program, const QStringList &arguments, const QRegularExpression &portLine,
                          std::chrono::milliseconds timeout)
{
    stop();
    m_port = 0;
    m_error.clear();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments, QIODevice::ReadOnly);
    const QDeadlineTimer deadline(timeout);
    if (!m_process.waitForStarted(int(deadline.remainingTime()))) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }
    m_pid = m_process.processId();
    QByteArray seen;
    for (;;) {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            seen += line;
            const auto match = portLine.match(QString::fromLocal8Bit(line).trimmed());
            bool ok = false;
            const int port = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
            if (ok && port > 0 && port < 65536) {
                m_port = port;
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("%1 ended (exit code %2) before announcing its port; it printed: %3")
                          .arg(program).arg(m_process.exitCode()).arg(QString::fromLocal8Bit(seen));
            m_pid = 0;
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 announced no port within %2 ms; it printed: %3")
                          .arg(program).arg(timeout.count()).arg(QString::fromLocal8Bit(seen));
            stop();
            return false;
        }
        // waitForReadyRead gives up early when the process ends; the loop notices that above.
        m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

void ServerProcess::stop()
{
    // The child is reaped only inside QProcess calls on this thread, so while the state says
    // running, the id still belongs to our child and cannot have been reused.
    if (m_process.state() != QProcess::NotRunning && m_pid > 0) {
        ::kill(pid_t(m_pid), SIGTERM);
        if (!m_process.waitForFinished(5000) && m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    m_pid = 0;
    m_port = 0;
}

QString ServerProcess::responderPath()
{
    // The runner passes it; run by hand, the build's own copy is used.
    const QString fromRunner = QString::fromLocal8Bit(qgetenv("QM_TEST_RESPONDER"));
    return fromRunner.isEmpty() ? QStringLiteral(QM_TEST_RESPONDER_PATH) : fromRunner;
}
