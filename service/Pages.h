#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace SearchService {

// The query part of a request target as (key, value) pairs, in order, percent-decoded as
// UTF-8 ('+' counts as a blank). Separators are '&' only, so values keep their ';'.
QList<QPair<QString, QString>> parseQuery(const QByteArray &target);
// The path part of a request target, percent-decoded; empty when it decodes to invalid text.
QString decodedPath(const QByteArray &target);

// The suggest answer: one line of script,
//   sendRPCDone(frameElement, "typed", new Array("c1", "c2"), new Array("N results", ...), new Array(""));
QByteArray suggestAnswer(const QString &typed, const QList<QPair<QString, int>> &completions);

// The sets answer: an HTML page in which each term stands as <center>term</center></a></font>.
QByteArray setsAnswer(const QStringList &examples, const QStringList &terms);

// Pages for people: the front page, the key sign-up form and the key it hands out.
QByteArray frontPage(int documents, bool checkKeys);
QByteArray signupPage(const QString &message, bool checkKeys);
QByteArray keyIssuedPage(const QString &key, bool checkKeys);

// "1,234 results" ("1 result")
QString resultsCountText(int n);

} // namespace SearchService
