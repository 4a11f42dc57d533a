/*
 * Wraps an SQLite database holding the full-text index and answers every read the service needs
 * from it. Each public method borrows a connection from m_pool for its own queries. search and
 * countMatches first turn user text into an FTS5 expression with matchExpression. completions
 * combines stored phrases with the vocabulary of the contentless words table and counts each
 * candidate, and relatedTerms scores words standing near the examples in matching pages.
 * spellingSuggestion compares unknown words with vocabulary terms by edit distance, and
 * initializeSchema, which the indexer also calls, creates the schema once and records its version
 * in user_version.
 */
#include "SearchIndex.h"

#include "HtmlExtractor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace SearchService {

namespace {

constexpr int SchemaVersion = 1;

// Upper bound for "starts with" ranges in BINARY collation: the last code point.
QString rangeEnd(const QString &prefix)
{
    // Example: the prefix "lis" gives the range from "lis" up to "lis" followed by U+10FFFF, which
    // holds "list" and "lisp" but not "lit".
    return prefix + QString::fromUcs4(U"\U0010FFFF", 1);
}

// Builds an FTS5 string literal: the term is wrapped in double quotes and inner quotes are
// doubled, so a"b becomes "a""b" and words like OR or NEAR inside a term are read as plain text.
QString quoteTerm(const QString &t)
{
    QString q = t;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Underscore counts as a word character, in line with tokenchars '_' in the table definitions.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

bool hasWordChar(const QString &s)
{
    return std::any_of(s.begin(), s.end(), isWordChar);
}

// Markers that highlight() and snippet() put around matches; no page text holds them.
QString markedToHtml(const QString &marked)
{
    QString html = marked;
    // Escaping comes before the markers are turned into tags, so only the markers become markup.
    html.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    html.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    html.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    html.replace(QChar(1), QLatin1String("<b>"));
    html.replace(QChar(2), QLatin1String("</b>"));
    return html;
}

// Lowercase function words, compared against words that relatedTerms has already lowercased.
const QSet<QString> &stopWords()
{
    static const QSet<QString> words = [] {
        const char *list[] = {
            "a", "about", "above", "after", "again", "all", "also", "am", "an", "and", "any", "are", "as", "at",
            "be", "because", "been", "before", "being", "below", "between", "both", "but", "by", "can", "could",
            "did", "do", "does", "doing", "down", "during", "each", "either", "else", "etc", "few", "for", "from",
            "further", "had", "has", "have", "having", "he", "her", "here", "hers", "him", "his", "how", "however",
            "i", "if", "in", "into", "is", "it", "its", "itself", "just", "may", "me", "might", "more", "most",
            "must", "my", "no", "nor", "not", "now", "of", "off", "on", "once", "one", "only", "or", "other",
            "our", "out", "over", "own", "same", "see", "she", "should", "so", "some", "such", "than", "that",
            "the", "their", "them", "then", "there", "these", "they", "this", "those", "through", "to", "too",
            "under", "until", "up", "use", "used", "using", "very", "was", "we", "were", "what", "when", "where",
            "which", "while", "who", "whom", "why", "will", "with", "would", "you", "your", "yes", "new", "via",
            "e", "g", "eg", "ie", "s", "t"};
        QSet<QString> s;
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Levenshtein distance with early exits: a length difference above cap, or a row whose smallest
// value exceeds cap, returns cap + 1 at once, and only two rows of size m+1 are kept. Any result
// above cap just means "too far". Example: "lsit" against "list" with cap 2 gives 2, for two
// substitutions.
int editDistance(const QString &a, const QString &b, int cap)
{
    const int n = int(a.size()), m = int(b.size());
    if (std::abs(n - m) > cap)
        return cap + 1;
    QList<int> prev(m + 1), cur(m + 1);
    for (int j = 0; j <= m; ++j)
        prev[j] = j;
    for (int i = 1; i <= n; ++i) {
        cur[0] = i;
        int best = cur[0];
        for (int j = 1; j <= m; ++j) {
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            best = std::min(best, cur[j]);
        }
        if (best > cap)
            return cap + 1;
        std::swap(prev, cur);
    }
    return prev[m];
}

// A completion must survive the suggest answer's quoting: no quote, comma or backslash.
bool fitsSuggestList(const QString &s)
{
    return !s.isEmpty() && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char(',')) &&
           !s.contains(QLatin1Char('\\')) && std::none_of(s.begin(), s.end(), [](QChar c) { return c < QChar(32); });
}

// Index words with the text between each word and the one before it.
QStringList wordsWithGaps(const QString &text, QStringList &gaps)
{
    // gaps stays parallel to the result: gaps[k] is the non-word text before word k, so "list,
    // tuple" gives words [list, tuple] and gaps ["", ", "]. Text after the last word is dropped.
    QStringList out;
    QString cur, gap;
    for (QChar c : text) {
        if (isWordChar(c)) {
            cur += c;
            continue;
        }
        if (!cur.isEmpty()) {
            out << cur.toLower();
            gaps << gap;
            cur.clear();
            gap.clear();
        }
        gap += c;
    }
    if (!cur.isEmpty()) {
        out << cur.toLower();
        gaps << gap;
    }
    return out;
}

// Text that may stand between two items of a list: blanks, commas, slashes, quotes, brackets.
bool isSeparatorOnly(const QString &gap)
{
    // An empty gap counts as separator-only.
    return std::all_of(gap.begin(), gap.end(), [](QChar c) {
        return c.isSpace() || QStringView(u",/;'\"`()[]").contains(c);
    });
}

// Two items side by side in a list: "list, tuple" or "list/tuple", not just "list tuple".
bool isListGap(const QString &gap)
{
    // ", " and "/" qualify, but a plain blank or an empty gap does not.
    return isSeparatorOnly(gap) && std::any_of(gap.begin(), gap.end(), [](QChar c) {
               return QStringView(u",/;").contains(c);
           });
}

} // namespace

// The inner query ranks, limits and offsets within pages before documents is joined, so only one
// page of rows is joined; the outer ORDER BY restores rank order afterwards. The title column is
// highlighted whole and the body is cut to a snippet of up to 28 tokens, both using
// char(1)/char(2) markers for markedToHtml.
const char *const SearchIndex::HitsSql =
    "SELECT m.rowid, m.t, m.s, d.description, d.url_path, d.size FROM ("
    " SELECT rowid, rank, highlight(pages, 0, char(1), char(2)) AS t,"
    " snippet(pages, 1, char(1), char(2), '...', 28) AS s"
    " FROM pages WHERE pages MATCH ?1 ORDER BY rank LIMIT ?2 OFFSET ?3) AS m"
    " JOIN documents d ON d.id = m.rowid ORDER BY m.rank";
const char *const SearchIndex::CountSql = "SELECT count(*) FROM pages WHERE pages MATCH ?1";

// The pool opens read-write because keys are inserted and the schema may be created on first use.
SearchIndex::SearchIndex(const QString &dbPath) : m_pool(dbPath, Connection::Mode::ReadWrite)
{
    auto c = m_pool.borrow();
    initializeSchema(*c);
}

void SearchIndex::initializeSchema(Connection &c)
{
    // Set before the transaction opens, because SQLite cannot switch into WAL mode inside a
    // transaction. WAL lets pooled readers run while the indexer writes.
    c.exec("PRAGMA journal_mode=WAL");
    auto &v = c.prepare("PRAGMA user_version");
    const int version = v.step() ? int(v.integer(0)) : 0;
    v.reset();
    if (version >= SchemaVersion)
        return;
    Transaction t(c);
    // pages ranks with bm25, weighting title matches ten times body matches. words is contentless,
    // so it keeps only its index; it has no porter stemming, so its vocabulary holds whole words,
    // lowercased and without diacritics. words_vocab gives one row per term with its document
    // count.
    c.exec(R"SQL(
CREATE TABLE IF NOT EXISTS roots(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS documents(
  id INTEGER PRIMARY KEY,
  root_id INTEGER NOT NULL REFERENCES roots(id),
  rel_path TEXT NOT NULL,
  url_path TEXT NOT NULL UNIQUE,
  file_path TEXT NOT NULL,
  searchable INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  mtime INTEGER NOT NULL,
  size INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  UNIQUE(root_id, rel_path));
CREATE TABLE IF NOT EXISTS phrases(doc_id INTEGER NOT NULL, phrase TEXT NOT NULL, phrase_lc TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS phrases_by_text ON phrases(phrase_lc);
CREATE INDEX IF NOT EXISTS phrases_by_doc ON phrases(doc_id);
CREATE VIRTUAL TABLE IF NOT EXISTS pages USING fts5(title, body,
  tokenize = "porter unicode61 remove_diacritics 2 tokenchars '_'");
CREATE VIRTUAL TABLE IF NOT EXISTS words USING fts5(text, content = '',
  tokenize = "unicode61 remove_diacritics 2 tokenchars '_'");
CREATE VIRTUAL TABLE IF NOT EXISTS words_vocab USING fts5vocab(words, 'row');
CREATE TABLE IF NOT EXISTS api_keys(key TEXT PRIMARY KEY, email TEXT NOT NULL, created INTEGER NOT NULL);
INSERT INTO pages(pages, rank) VALUES('rank', 'bm25(10.0, 1.0)');
)SQL");
    // Written inside the same transaction, so a failure leaves the old version in place and
    // creation is tried again on the next open.
    c.exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
    t.commit();
}

// Lowercased words, split at every non-word character: "C++ and Qt_5" gives [c, and, qt_5].
QStringList SearchIndex::words(const QString &text)
{
    QStringList out;
    QString cur;
    for (QChar c : text) {
        if (isWordChar(c)) {
            cur += c;
        } else if (!cur.isEmpty()) {
            out << cur.toLower();
            cur.clear();
        }
    }
    if (!cur.isEmpty())
        out << cur.toLower();
    return out;
}

// Bare words and quoted phrases become quoted terms joined by AND; an OR between two terms makes
// them alternatives in one group, and a leading '-' excludes a term. Example: python -snake "list
// comp" OR tuple gives "python" AND ("list comp" OR "tuple") NOT "snake". A query with only
// exclusions gives an empty expression, meaning no search.
QString SearchIndex::matchExpression(const QString &query)
{
    static const QRegularExpression termRe(QStringLiteral("(-?)\"([^\"]*)\"?|(\\S+)"));
    QList<QStringList> groups; // terms inside a group are alternatives
    QStringList excluded;
    bool orPending = false;
    for (auto it = termRe.globalMatch(query); it.hasNext();) {
        const auto m = it.next();
        QString text;
        bool negative = false;
        if (m.capturedLength(3) > 0) {
            text = m.captured(3);
            if (text == QLatin1String("OR")) {
                orPending = !groups.isEmpty();
                continue;
            }
            // A lone '-' stays as text and is then dropped because it has no word character.
            if (text.size() > 1 && text.startsWith(QLatin1Char('-'))) {
                negative = true;
                text.remove(0, 1);
            }
        } else {
            text = m.captured(2);
            negative = m.capturedLength(1) > 0;
        }
        // Terms without a word character are dropped and also cancel a pending OR, so in "a OR ...
        // b" the b starts a group of its own. An OR with nothing before it is ignored as well.
        if (!hasWordChar(text)) {
            orPending = false;
            continue;
        }
        if (negative) {
            excluded << quoteTerm(text);
        } else if (orPending) {
            groups.last() << quoteTerm(text);
        } else {
            groups.append(QStringList{quoteTerm(text)});
        }
        orPending = false;
    }
    if (groups.isEmpty())
        return {};
    QStringList parts;
    for (const QStringList &g : groups)
        parts << (g.size() == 1 ? g.first() : QLatin1Char('(') + g.join(QLatin1String(" OR ")) + QLatin1Char(')'));
    QString expr = parts.join(QLatin1String(" AND "));
    for (const QString &e : excluded)
        expr += QLatin1String(" NOT ") + e;
    return expr;
}

// Counts all matches first and fetches rows only when start lies inside them: with 25 matches,
// start 30 returns total 25 and no hits.
SearchPage SearchIndex::search(const QString &query, int start, int count)
{
    SearchPage page;
    const QString expr = matchExpression(query);
    if (expr.isEmpty())
        return page;
    auto c = m_pool.borrow();
    auto &counter = c->prepare(CountSql);
    counter.bind(1, expr);
    page.total = counter.step() ? int(counter.integer(0)) : 0;
    counter.reset();
    if (page.total <= start || count <= 0)
        return page;
    auto &q = c->prepare(HitsSql);
    q.bind(1, expr).bind(2, count).bind(3, start);
    while (q.step()) {
        Hit h;
        h.id = q.integer(0);
        h.titleHtml = markedToHtml(q.text(1));
        h.snippetHtml = markedToHtml(q.text(2));
        h.description = q.text(3);
        h.urlPath = q.text(4);
        h.size = q.integer(5);
        page.hits << h;
    }
    return page;
}

// Counts like search but fetches no rows; completions uses it to keep only candidates that match
// something.
int SearchIndex::countMatches(const QString &query)
{
    const QString expr = matchExpression(query);
    if (expr.isEmpty())
        return 0;
    auto c = m_pool.borrow();
    auto &counter = c->prepare(CountSql);
    counter.bind(1, expr);
    return counter.step() ? int(counter.integer(0)) : 0;
}

// Exact lookup on the unique url_path with no normalisation, so the caller's decoded path must
// match the stored form.
std::optional<StoredDocument> SearchIndex::documentByUrlPath(const QString &urlPath)
{
    auto c = m_pool.borrow();
    auto &q = c->prepare("SELECT id, url_path, file_path, content_type, searchable FROM documents WHERE url_path = ?1");
    q.bind(1, urlPath);
    if (!q.step())
        return std::nullopt;
    StoredDocument d;
    d.id = q.integer(0);
    d.urlPath = q.text(1);
    d.filePath = q.text(2);
    d.contentType = q.text(3);
    d.searchable = q.integer(4) != 0;
    return d;
}

int SearchIndex::documentCount()
{
    auto c = m_pool.borrow();
    auto &q = c->prepare("SELECT count(*) FROM documents WHERE searchable = 1");
    return q.step() ? int(q.integer(0)) : 0;
}

// Candidates come from two sources, in this order. First come title and heading phrases starting
// with the typed text, most documents first, then shortest. Then come the typed words with the
// last one completed from the vocabulary; "python li" can yield "python list". Each candidate is
// kept once regardless of case, only if fitsSuggestList accepts it, and candidates are counted in
// order until limit of them match something.
QList<QPair<QString, int>> SearchIndex::completions(const QString &typed, int limit)
{
    QList<QPair<QString, int>> out;
    const QString lowered = typed.toLower();
    QString prefix = lowered.simplified();
    if (prefix.isEmpty() || limit <= 0)
        return out;
    // A trailing blank means the last word is complete. The phrase range then starts at "list ",
    // so the bare phrase "list" sorts below it, and no vocabulary completion is tried.
    const bool endsWithBlank = !lowered.isEmpty() && lowered.back().isSpace();
    QStringList candidates;
    QSet<QString> seen;
    auto consider = [&](const QString &text) {
        const QString key = text.toLower();
        if (!seen.contains(key) && fitsSuggestList(text)) {
            seen.insert(key);
            candidates << text;
        }
    };
    {
        auto c = m_pool.borrow();
        auto &q = c->prepare("SELECT min(phrase), count(DISTINCT doc_id) AS n FROM phrases"
                             " WHERE phrase_lc >= ?1 AND phrase_lc < ?2 GROUP BY phrase_lc"
                             " ORDER BY n DESC, length(phrase_lc) LIMIT ?3");
        // Fetches three times the limit here and twice below, leaving room for candidates dropped
        // as duplicates, as unfit or for matching nothing.
        q.bind(1, endsWithBlank ? prefix + QLatin1Char(' ') : prefix).bind(2, rangeEnd(prefix)).bind(3, limit * 3);
        while (q.step())
            consider(q.text(0));
        q.reset();
        // The last word completed from the vocabulary, the words before it kept.
        const qsizetype cut = prefix.lastIndexOf(QLatin1Char(' '));
        const QString head = endsWithBlank ? prefix + QLatin1Char(' ') : prefix.left(cut + 1);
        const QString last = endsWithBlank ? QString() : prefix.mid(cut + 1);
        if (!last.isEmpty() && hasWordChar(last)) {
            auto &v = c->prepare("SELECT term FROM words_vocab WHERE term >= ?1 AND term < ?2 ORDER BY doc DESC LIMIT ?3");
            v.bind(1, last).bind(2, rangeEnd(last)).bind(3, limit * 2);
            while (v.step())
                consider(head + v.text(0));
        }
    }
    for (const QString &text : std::as_const(candidates)) {
        if (out.size() >= limit)
            break;
        // One count query per candidate, so up to five times limit queries in the worst case.
        const int n = countMatches(text);
        if (n > 0)
            out.append({text, n});
    }
    return out;
}

// Scores words that stand close to the examples in the 200 best pages matching any example,
// favours list-like neighbours, then reweights by rarity. The example words themselves, stop
// words, single characters and all-digit words never qualify.
QStringList SearchIndex::relatedTerms(const QStringList &examples, int limit)
{
    QList<QStringList> exampleWords;
    QSet<QString> exampleSet;
    QStringList alternatives;
    for (const QString &e : examples) {
        const QStringList w = words(e);
        if (w.isEmpty())
            continue;
        exampleWords << w;
        for (const QString &x : w)
            exampleSet.insert(x);
        alternatives << quoteTerm(e);
    }
    if (exampleWords.isEmpty() || limit <= 0)
        return {};
    auto c = m_pool.borrow();
    // Kept at least 1 so that the rarity factor below never becomes log(1) = 0.
    int totalDocs = 1;
    {
        auto &n = c->prepare("SELECT count(*) FROM pages");
        if (n.step())
            totalDocs = std::max(1, int(n.integer(0)));
    }
    QHash<QString, double> near;
    constexpr int Window = 6;
    auto &q = c->prepare("SELECT title, body FROM pages WHERE pages MATCH ?1 ORDER BY rank LIMIT 200");
    q.bind(1, alternatives.join(QLatin1String(" OR ")));
    while (q.step()) {
        QStringList gaps;
        // Title and body are scanned as one word list; the " . " between them keeps the last title
        // word and the first body word from counting as a list pair.
        const QStringList w = wordsWithGaps(q.text(0) + QLatin1String(" . ") + q.text(1), gaps);
        for (int i = 0; i < w.size(); ++i) {
            for (const QStringList &ex : std::as_const(exampleWords)) {
                // The whole word sequence of the example must match at i; then up to 6 words on
                // either side are scored, skipping the example itself.
                if (w[i] != ex.first() || i + ex.size() > w.size())
                    continue;
                if (!std::equal(ex.begin(), ex.end(), w.begin() + i))
                    continue;
                const int last = i + int(ex.size()) - 1;
                const int from = std::max(0, i - Window), to = std::min(int(w.size()) - 1, last + Window);
                for (int j = from; j <= to; ++j) {
                    if (j >= i && j <= last)
                        continue;
                    const QString &t = w[j];
                    if (t.size() < 2 || exampleSet.contains(t) || stopWords().contains(t) ||
                        std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.isDigit(); }))
                        continue;
                    const int d = j < i ? i - j : j - last;
                    // Weight is 1/distance. A neighbour right next to the example across a list
                    // gap, or two words away across "and" or "or" with only separators around it,
                    // gets 3 more. Example: in "list, tuple and dict" with example "list", tuple
                    // scores 1 + 3 = 4 and dict scores 1/3.
                    double weight = 1.0 / d;
                    // Items of one kind stand side by side in enumerations: "list, tuple", "list or tuple".
                    const int lo = std::min(j, i), hi = std::max(j, last);
                    if (d == 1 && isListGap(gaps[hi]))
                        weight += 3.0;
                    else if (d == 2 && (w[lo + 1] == QLatin1String("and") || w[lo + 1] == QLatin1String("or")) &&
                             isSeparatorOnly(gaps[lo + 1]) && isSeparatorOnly(gaps[hi]))
                        weight += 3.0;
                    near[t] += weight;
                }
            }
        }
    }
    q.reset();
    QList<QPair<double, QString>> scored;
    for (auto it = near.constBegin(); it != near.constEnd(); ++it)
        scored.append({it.value(), it.key()});
    // Only the 300 best raw scores go on to the rarity step.
    std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    scored = scored.mid(0, 300);
    auto &df = c->prepare("SELECT doc FROM words_vocab WHERE term = ?1");
    for (auto &s : scored) {
        df.bind(1, s.second);
        const double docs = df.step() ? double(df.integer(0)) : 1.0;
        df.reset();
        // Multiplies by log(1 + total/docs): with 1000 pages, a term found in 10 documents gains a
        // factor of about 4.6, and one found in all 1000 about 0.69. A term missing from the
        // vocabulary counts as appearing in one document.
        s.first *= std::log(1.0 + totalDocs / docs);
    }
    // stable_sort keeps the raw-score order among equal final scores.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (const auto &s : std::as_const(scored)) {
        if (out.size() >= limit)
            break;
        out << s.second;
    }
    return out;
}

// Replaces each unknown word of at least 3 characters with the closest vocabulary term that starts
// with the same letter. The distance limit is 1 for words of up to 4 characters and 2 beyond, and
// ties go to the term found in more documents. Tokens that are not exactly one word, are too short
// or are already known stay as typed. Returns empty when nothing changed, otherwise the phrase
// joined by single blanks.
QString SearchIndex::spellingSuggestion(const QString &phrase)
{
    auto c = m_pool.borrow();
    bool changed = false;
    QStringList out;
    for (const QString &raw : phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList w = words(raw);
        if (w.size() != 1 || w.first().size() < 3) {
            out << raw;
            continue;
        }
        const QString word = w.first();
        auto &exact = c->prepare("SELECT 1 FROM words_vocab WHERE term = ?1");
        exact.bind(1, word);
        const bool known = exact.step();
        exact.reset();
        if (known) {
            out << raw;
            continue;
        }
        const int cap = word.size() <= 4 ? 1 : 2;
        QString best;
        int bestDistance = cap + 1;
        qint64 bestDocs = -1;
        auto &cands = c->prepare("SELECT term, doc FROM words_vocab WHERE term >= ?1 AND term < ?2");
        const QString first = word.left(1);
        cands.bind(1, first).bind(2, rangeEnd(first));
        while (cands.step()) {
            const QString term = cands.text(0);
            const int d = editDistance(word, term, cap);
            const qint64 docs = cands.integer(1);
            if (d < bestDistance || (d == bestDistance && d <= cap && docs > bestDocs)) {
                best = term;
                bestDistance = d;
                bestDocs = docs;
            }
        }
        cands.reset();
        if (best.isEmpty() || bestDistance > cap) {
            out << raw;
        } else {
            out << best;
            changed = true;
        }
    }
    return changed ? out.join(QLatin1Char(' ')) : QString();
}

// True only when this exact key string is stored.
bool SearchIndex::keyExists(const QString &key)
{
    auto c = m_pool.borrow();
    auto &q = c->prepare("SELECT 1 FROM api_keys WHERE key = ?1");
    q.bind(1, key);
    return q.step();
}

// 24 random bytes from the system generator, filled as six 32-bit values, encode to exactly 32
// URL-safe base64 characters. The key is stored as the primary key of api_keys, together with the
// e-mail and the creation time in seconds.
QString SearchIndex::createKey(const QString &email)
{
    QByteArray raw(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QString key = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    auto c = m_pool.borrow();
    auto &q = c->prepare("INSERT INTO api_keys(key, email, created) VALUES(?1, ?2, ?3)");
    q.bind(1, key).bind(2, email).bind(3, QDateTime::currentSecsSinceEpoch());
    q.exec();
    return key;
}

QString encodeUrlPath(const QString &path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

} // namespace SearchService
