/*
 * Creates a private temporary root for each test process with mkdtemp and points HOME and the XDG
 * folders at its subfolders. It sets the display and engine variables only where the caller has
 * none, and it removes the root at exit.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <cstdlib>

namespace {
QString g_root;

void setDefault(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}
} // namespace

QString TestEnvironment::prepare()
{
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the created path.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/quillmoor-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        qFatal("cannot create a temporary home");
    g_root = QString::fromLocal8Bit(pattern);
    const QDir root(g_root);
    for (const char *sub : {"home", "data", "config", "cache", "runtime"})
        root.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", root.filePath("home").toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", root.filePath("cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", root.filePath("runtime").toLocal8Bit());
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
    setDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // A proxy in the caller's environment must not swallow loopback requests.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // g_root is a global, so the capture-less lambda given to std::atexit can reach it.
    std::atexit([] { QDir(g_root).removeRecursively(); });
    return g_root;
}

QString TestEnvironment::root()
{
    return g_root;
}
