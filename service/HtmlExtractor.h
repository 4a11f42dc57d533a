#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SearchService {

struct ExtractedPage
{
    QString title;        // plain text, blanks collapsed; may be empty
    QString description;  // from <meta name="description"> (or og:description)
    QString text;         // the readable text, blanks collapsed
    QStringList headings; // h1..h3 texts, for completions
};

// Decodes bytes of an HTML page (charset from <meta>, else UTF-8, else Latin-1) and pulls out
// its title, description, headings and text. When the page marks a main area (<main>,
// <article> or role="main"), the text is taken from there, leaving menus and footers out.
ExtractedPage extractHtml(const QByteArray &bytes);

// A plain text file: the first non-empty line is its title.
ExtractedPage extractText(const QByteArray &bytes);

// Replaces character references (&amp;, &#39;, &#x2014;, ...) by their characters.
QString decodeEntities(const QString &s);

// Escapes &, <, > and " for HTML text and attribute values.
QString escapeHtml(const QString &s);

} // namespace SearchService
