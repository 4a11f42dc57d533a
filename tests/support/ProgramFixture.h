#pragma once

#include "app/Quillmoor.h"
#include "app/Unit1.h"
#include "platform/ServiceSettings.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest/QtTest>

#include <memory>

// A whole program (its nine windows and fresh shared state) for one test, with scripted boxes
// and a watched end of the event loop.
struct ProgramFixture
{
    ScriptedDialogs dialogs;
    std::unique_ptr<Quillmoor> program;
    int endRequests = 0;

    // script: answers for the boxes the program shows, from its start-up on.
    void create(ScriptedDialogs script = ScriptedDialogs())
    {
        endRequests = 0;
        dialogs = std::move(script);
        program = std::make_unique<Quillmoor>(dialogs);
        program->forms().endProgram = [this] { ++endRequests; };
    }
    // A program whose start-up boxes (the key prompt and warning) are out of the way, for tests
    // that look at something else; the boxes recorded from here on are the test's own.
    void createQuiet()
    {
        create();
        state().KeyAcquired = true;
        dialogs = ScriptedDialogs();
    }
    void destroy() { program.reset(); }

    Forms &forms() { return program->forms(); }
    TForm1 &form1() { return *program->forms().Form1; }
    ProgramState &state() { return form1().state(); }

    // Shows the main window and waits until it is the active window.
    bool showActive()
    {
        form1().show();
        form1().activateWindow();
        return QTest::qWaitForWindowActive(&form1());
    }

    static QString dataDir() { return DataPaths::programDir(); }
    static QString dataFile(const QString &name) { return dataDir() + name; }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void setService(const QString &key, const QString &value)
    {
        QSettings ini(DataPaths::settingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Service/") + key, value);
    }
    // Puts a stand-in for the desktop's URL opener first on PATH; it appends each argument it
    // gets, one a line, to the file whose path is returned.
    static QString installBrowserStandIn(const QString &root)
    {
        const QString bin = root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        const QString record = root + QStringLiteral("/opened.txt");
        writeFile(bin + QStringLiteral("/xdg-open"),
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
        return record;
    }

    // Removes the data folder and settings, as on a machine where the program never ran.
    static void wipe()
    {
        QDir(dataDir()).removeRecursively();
        QFile::remove(DataPaths::settingsFile());
    }
};
