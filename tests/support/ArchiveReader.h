#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QtTest/QtTest>

// An MHT archive as a MIME reader that shares nothing with the program sees it: Python's
// email package. Only the first part of a multipart message is described.
struct ArchiveView
{
    QString error; // empty when the reader ran
    QString type;
    QString rootType; // the type parameter of multipart/related
    int parts = 0;
    int defects = 0; // what the parser found malformed, in the message and its parts
    QString partType;
    QString location;
    QString charset; // lower case, as the parser gives it
    QByteArray body; // decoded
};

inline ArchiveView readArchive(const QByteArray &archive)
{
    static const char script[] = R"PY(
import base64, email, json, sys
m = email.message_from_binary_file(sys.stdin.buffer)
parts = m.get_payload() if m.is_multipart() else []
p = parts[0] if parts else None
print(json.dumps({
    'type': m.get_content_type(),
    'rootType': m.get_param('type') or '',
    'parts': len(parts),
    'defects': len(m.defects) + sum(len(x.defects) for x in parts),
    'partType': p.get_content_type() if p else '',
    'location': (p['Content-Location'] or '') if p else '',
    'charset': (p.get_content_charset() or '') if p else '',
    'body': base64.b64encode((p.get_payload(decode=True) or b'') if p else b'').decode(),
}))
)PY";
    ArchiveView view;
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    if (!python.waitForStarted()) {
        view.error = QStringLiteral("python3 did not start: ") + python.errorString();
        return view;
    }
    python.write(archive);
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        view.error =
            QStringLiteral("python3 failed: ") + QString::fromLocal8Bit(python.readAllStandardError());
        return view;
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    view.type = o.value(QStringLiteral("type")).toString();
    view.rootType = o.value(QStringLiteral("rootType")).toString();
    view.parts = o.value(QStringLiteral("parts")).toInt();
    view.defects = o.value(QStringLiteral("defects")).toInt();
    view.partType = o.value(QStringLiteral("partType")).toString();
    view.location = o.value(QStringLiteral("location")).toString();
    view.charset = o.value(QStringLiteral("charset")).toString();
    view.body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
    return view;
}

// The one shape a saved page may have: multipart/related around a single text/html part that
// names its address and charset and carries the page unchanged. Use QTest::currentTestFailed()
// after it.
inline void compareArchive(const QByteArray &archive, const QString &url, const QString &charset,
                           const QByteArray &body)
{
    const ArchiveView view = readArchive(archive);
    QVERIFY2(view.error.isEmpty(), qPrintable(view.error));
    QCOMPARE(view.type, QStringLiteral("multipart/related"));
    QCOMPARE(view.rootType, QStringLiteral("text/html"));
    QCOMPARE(view.parts, 1);
    QCOMPARE(view.defects, 0);
    QCOMPARE(view.partType, QStringLiteral("text/html"));
    QCOMPARE(view.location, url);
    QCOMPARE(view.charset, charset);
    QCOMPARE(view.body, body);
}
