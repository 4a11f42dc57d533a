#pragma once

#include <QtTest/QtTest>

// Every test program runs in a throw-away home: HOME and the XDG folders point into a fresh
// temporary folder before Qt starts, so nothing a test does reaches the real user's files.
namespace TestEnvironment {

// Call before the QApplication is created. Returns the temporary root (kept until exit).
QString prepare();

// The temporary root made by prepare().
QString root();

} // namespace TestEnvironment

// Like QTEST_MAIN, with the temporary home set up first.
#define QM_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TestEnvironment::prepare();                                                                          \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                          \
        QApplication app(argc, argv);                                                                        \
        /* as the program names itself: its files land in its own data folder */                           \
        QApplication::setApplicationName(QStringLiteral("quillmoor"));                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define QM_TEST_CORE_MAIN(TestObject)                                                                        \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TestEnvironment::prepare();                                                                          \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
