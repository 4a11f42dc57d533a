#pragma once

#include "SqliteDb.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace SearchService {

// One hit of a search. The title and snippet are HTML: the text is escaped and the matched
// terms stand between <b> and </b>.
struct Hit
{
    qint64 id = 0;
    QString titleHtml;
    QString snippetHtml;
    QString description;
    QString urlPath; // "/doc/<root>/<relative path>", not percent-encoded
    qint64 size = 0;
};

struct SearchPage
{
    int total = 0; // all matching documents
    QList<Hit> hits;
};

// A file the service may hand out: only what the indexer recorded.
struct StoredDocument
{
    qint64 id = 0;
    QString urlPath;
    QString filePath;
    QString contentType;
    bool searchable = false;
};

// Read side of the index, safe to use from many threads at once.
class SearchIndex
{
public:
    // Opens an index made by the indexer (creating an empty one when the file is missing).
    explicit SearchIndex(const QString &dbPath);

    // Creates or upgrades the tables. Safe to call on an existing index.
    static void initializeSchema(Connection &c);

    // Pages are searched with English stemming ("lists" finds "list"); the unstemmed words of
    // every page go to a second, contentless table whose vocabulary feeds completions, sets and
    // spelling suggestions.
    //
    // Turns what a user types into an FTS5 query: words and "quoted phrases" must all occur,
    // OR between two terms lets either do, a leading '-' excludes a term. Every term is quoted,
    // so no query syntax reaches FTS5 unescaped. Empty when nothing searchable is left.
    static QString matchExpression(const QString &query);

    // The SQL the search runs (parameters: match expression, limit, offset), shared with the benchmark.
    static const char *const HitsSql;
    static const char *const CountSql;

    SearchPage search(const QString &query, int start, int count);
    int countMatches(const QString &query);
    std::optional<StoredDocument> documentByUrlPath(const QString &urlPath);
    int documentCount();

    // Completions of a typed text from page titles, headings and the vocabulary, each with the
    // number of documents a search for it finds; best first.
    QList<QPair<QString, int>> completions(const QString &typed, int limit = 10);
    // Terms that occur most often near the example terms, weighted by how rare they are overall.
    QStringList relatedTerms(const QStringList &examples, int limit);
    // The phrase with each word missing from the index replaced by the closest indexed word;
    // empty when nothing needs changing or nothing close is known.
    QString spellingSuggestion(const QString &phrase);

    bool keyExists(const QString &key);
    QString createKey(const QString &email);

    // Splits text into index words (letters, digits, '_'), lower case, as the index does.
    static QStringList words(const QString &text);

private:
    ConnectionPool m_pool;
};

// Percent-encodes a URL path for use in an address ('/' and unreserved characters stay).
QString encodeUrlPath(const QString &path);

} // namespace SearchService
