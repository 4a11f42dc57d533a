/*
 * Brings an SQLite full-text index in line with folders on disk. indexFolders first walks every
 * root with Walker, collecting the files whose extension kindOf recognises. For each root it then
 * compares those files with the stored rows by modification time and size. New or changed files go
 * through storeFile, which extracts text and fills the documents, pages, words and phrases tables;
 * rows whose file is gone go through removeDocument. removeText must run before a row's searchable
 * text is replaced or dropped, and writes run in transactions committed every 200 stored files.
 */
#include "Indexer.h"

#include "HtmlExtractor.h"
#include "SearchIndex.h"
#include "SqliteDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace SearchService {

namespace {

// Skip files are left out, Html and Text files become searchable pages, and Resource files are
// only recorded so that pages can be served with them.
enum class Kind { Skip, Html, Text, Resource };

struct FileKind
{
    Kind kind = Kind::Skip;
    const char *contentType = "";
};

FileKind kindOf(const QString &fileName)
{
    static const QHash<QString, FileKind> kinds = {
        {"html", {Kind::Html, "text/html"}},
        {"htm", {Kind::Html, "text/html"}},
        {"xhtml", {Kind::Html, "application/xhtml+xml"}},
        {"txt", {Kind::Text, "text/plain; charset=utf-8"}},
        {"text", {Kind::Text, "text/plain; charset=utf-8"}},
        {"md", {Kind::Text, "text/plain; charset=utf-8"}},
        {"rst", {Kind::Text, "text/plain; charset=utf-8"}},
        {"css", {Kind::Resource, "text/css"}},
        {"js", {Kind::Resource, "text/javascript"}},
        {"png", {Kind::Resource, "image/png"}},
        {"jpg", {Kind::Resource, "image/jpeg"}},
        {"jpeg", {Kind::Resource, "image/jpeg"}},
        {"gif", {Kind::Resource, "image/gif"}},
        {"svg", {Kind::Resource, "image/svg+xml"}},
        {"ico", {Kind::Resource, "image/x-icon"}},
        {"webp", {Kind::Resource, "image/webp"}},
        {"woff", {Kind::Resource, "font/woff"}},
        {"woff2", {Kind::Resource, "font/woff2"}},
        {"ttf", {Kind::Resource, "font/ttf"}},
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return kinds.value(fileName.mid(dot + 1).toLower());
}

// A searchable file larger than 64 MiB is still recorded, but its text is not read.
constexpr qint64 MaxPageBytes = 64 * 1024 * 1024;

// relPath uses '/' separators below the root and becomes part of the URL. mtime is in milliseconds
// since the epoch and is compared with the stored value to detect changes.
struct FoundFile
{
    QString relPath;
    QString absPath;
    qint64 mtime = 0;
    qint64 size = 0;
    FileKind kind;
};

class Walker
{
public:
    // Each exclude is a shell-style wildcard matched against whole single file or folder names,
    // never against paths.
    explicit Walker(const QStringList &excludes)
    {
        for (const QString &e : excludes)
            m_excludes << QRegularExpression(QRegularExpression::wildcardToRegularExpression(e));
    }

    // Recursive depth-first walk. Entries come sorted by name, so the output order is stable
    // between runs. Dot-named and excluded entries are skipped at any depth, and a skipped folder
    // takes its whole subtree with it.
    void walk(const QString &root, const QString &rel, QList<FoundFile> &out)
    {
        QDir dir(rel.isEmpty() ? root : root + QLatin1Char('/') + rel);
        const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable,
                                               QDir::Name);
        for (const QFileInfo &fi : entries) {
            const QString name = fi.fileName();
            if (name.startsWith(QLatin1Char('.')) || excluded(name))
                continue;
            const QString childRel = rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
            if (fi.isDir()) {
                if (!fi.isSymLink()) // never leave the root through a linked folder
                    walk(root, childRel, out);
                continue;
            }
            const FileKind kind = kindOf(name);
            // isFile() keeps only regular files, or links to them, even when some other entry
            // carries a known extension.
            if (kind.kind == Kind::Skip || !fi.isFile())
                continue;
            out.append({childRel, fi.absoluteFilePath(), fi.lastModified().toMSecsSinceEpoch(), fi.size(), kind});
        }
    }

private:
    bool excluded(const QString &name) const
    {
        for (const auto &re : m_excludes) {
            if (re.match(name).hasMatch())
                return true;
        }
        return false;
    }
    QList<QRegularExpression> m_excludes;
};

// The part of a title worth completing: before " — " / " | " / " - ", without section numbers.
QString phraseOf(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("\\s+(\u2014|\\||-|\u2013)\\s+"));
    static const QRegularExpression numbering(QStringLiteral("^[0-9]+(\\.[0-9]+)*\\.?\\s+"));
    QString p = text;
    const auto m = separators.match(p);
    if (m.hasMatch())
        p = p.left(m.capturedStart());
    p.remove(numbering);
    p = p.simplified();
    // Example: "3.2 Lists — Python tutorial" loses everything from " — " on, then the numbering
    // "3.2 ", leaving "Lists". A result shorter than 2 or longer than 80 characters gives an empty
    // string, which callers skip.
    return p.size() >= 2 && p.size() <= 80 ? p : QString();
}

// Title and body are joined by a newline; removeText must rebuild exactly this text for its delete
// to match what was inserted.
QString wordsText(const QString &title, const QString &text)
{
    return title + QLatin1Char('\n') + text;
}

// Drops a document's searchable text; the contentless word table needs the old text to do so.
void removeText(Connection &c, qint64 id)
{
    auto &old = c.prepare("SELECT title, body FROM pages WHERE rowid=?1");
    old.bind(1, id);
    if (old.step()) {
        const QString text = wordsText(old.text(0), old.text(1));
        old.reset();
        c.prepare("INSERT INTO words(words, rowid, text) VALUES('delete', ?1, ?2)").bind(1, id).bind(2, text).exec();
    }
    // Leaves the statement reset even when no row was found.
    old.reset();
    c.prepare("DELETE FROM pages WHERE rowid=?1").bind(1, id).exec();
    c.prepare("DELETE FROM phrases WHERE doc_id=?1").bind(1, id).exec();
}

// Returns the document id, or -1 when a searchable file cannot be opened, in which case nothing is
// written. An existingId above 0 updates that row in place, keeping rel_path and url_path, and
// clears its old text; otherwise a new row is inserted. Pages, words and phrases are filled only
// for searchable kinds.
qint64 storeFile(Connection &c, qint64 rootId, qint64 existingId, const FoundFile &f)
{
    ExtractedPage page;
    const bool searchable = f.kind.kind == Kind::Html || f.kind.kind == Kind::Text;
    if (searchable && f.size <= MaxPageBytes) {
        QFile file(f.absPath);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        page = f.kind.kind == Kind::Html ? extractHtml(bytes) : extractText(bytes);
    }
    // A page with no title, or one too large to read, is titled with its file name.
    if (searchable && page.title.isEmpty())
        page.title = QFileInfo(f.relPath).fileName();
    // URL paths take the form /doc/<root id>/<relative path>, unencoded, and serveDocument looks
    // up the decoded request path against this form.
    const QString urlPath = QStringLiteral("/doc/%1/%2").arg(rootId).arg(f.relPath);
    qint64 id = existingId;
    if (id > 0) {
        auto &u = c.prepare("UPDATE documents SET file_path=?2, searchable=?3, content_type=?4, mtime=?5, size=?6,"
                            " title=?7, description=?8 WHERE id=?1");
        u.bind(1, id).bind(2, f.absPath).bind(3, searchable ? 1 : 0).bind(4, QString::fromLatin1(f.kind.contentType));
        u.bind(5, f.mtime).bind(6, f.size).bind(7, page.title).bind(8, page.description);
        u.exec();
        removeText(c, id);
    } else {
        auto &i = c.prepare("INSERT INTO documents(root_id, rel_path, url_path, file_path, searchable, content_type,"
                            " mtime, size, title, description) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
        i.bind(1, rootId).bind(2, f.relPath).bind(3, urlPath).bind(4, f.absPath).bind(5, searchable ? 1 : 0);
        i.bind(6, QString::fromLatin1(f.kind.contentType)).bind(7, f.mtime).bind(8, f.size).bind(9, page.title);
        i.bind(10, page.description);
        i.exec();
        id = c.lastInsertId();
    }
    if (searchable) {
        c.prepare("INSERT INTO pages(rowid, title, body) VALUES(?1, ?2, ?3)")
            .bind(1, id)
            .bind(2, page.title)
            .bind(3, page.text)
            .exec();
        // The words table receives the title and body as one text, and its vocabulary feeds
        // completions and spelling suggestions.
        c.prepare("INSERT INTO words(rowid, text) VALUES(?1, ?2)").bind(1, id).bind(2, wordsText(page.title, page.text)).exec();
        QSet<QString> phrases;
        // The title and each heading become completion phrases, each kept at most once per
        // document regardless of case: of "Lists" and "LISTS" only the first is stored.
        for (const QString &t : QStringList{page.title} + page.headings) {
            const QString p = phraseOf(t);
            if (!p.isEmpty() && !phrases.contains(p.toLower())) {
                phrases.insert(p.toLower());
                c.prepare("INSERT INTO phrases(doc_id, phrase, phrase_lc) VALUES(?1, ?2, ?3)")
                    .bind(1, id)
                    .bind(2, p)
                    .bind(3, p.toLower())
                    .exec();
            }
        }
    }
    return id;
}

// Text goes first, while the pages row still holds what removeText reads.
void removeDocument(Connection &c, qint64 id)
{
    removeText(c, id);
    c.prepare("DELETE FROM documents WHERE id=?1").bind(1, id).exec();
}

} // namespace

IndexStats indexFolders(const QString &dbPath, const QStringList &roots, const IndexOptions &options)
{
    QElapsedTimer timer;
    timer.start();
    IndexStats stats;
    Connection c(dbPath, Connection::Mode::ReadWrite);
    SearchIndex::initializeSchema(c);
    // Fewer disk syncs per commit, which speeds up the many small writes below.
    c.exec("PRAGMA synchronous=NORMAL");

    struct RootFiles
    {
        qint64 id;
        QList<FoundFile> files;
    };
    QList<RootFiles> work;
    Walker walker(options.excludeNames);
    // Every root is checked and walked before any document row is written, so a root that is not a
    // folder throws before any document changes.
    for (const QString &r : roots) {
        const QFileInfo info(r);
        // canonicalFilePath resolves links and is empty for a path that does not exist, so the
        // same folder named two ways maps to one roots row.
        const QString root = info.canonicalFilePath();
        if (root.isEmpty() || !info.isDir())
            throw std::runtime_error("not a folder: " + r.toStdString());
        // INSERT OR IGNORE followed by SELECT gives the existing id for a known root and a fresh
        // id otherwise.
        c.prepare("INSERT OR IGNORE INTO roots(path) VALUES(?1)").bind(1, root).exec();
        auto &q = c.prepare("SELECT id FROM roots WHERE path=?1");
        q.bind(1, root);
        q.step();
        RootFiles rf{q.integer(0), {}};
        q.reset();
        walker.walk(root, QString(), rf.files);
        stats.filesSeen += int(rf.files.size());
        work << rf;
    }

    int done = 0;
    bool changed = false;
    for (const RootFiles &rf : std::as_const(work)) {
        struct Known
        {
            qint64 id, mtime, size;
        };
        // Stored rows of this root, keyed by relative path. Each file found on disk is removed
        // from this map, so whatever remains afterwards has no file any more and is deleted.
        QHash<QString, Known> known;
        {
            auto &q = c.prepare("SELECT id, rel_path, mtime, size FROM documents WHERE root_id=?1");
            q.bind(1, rf.id);
            while (q.step())
                known.insert(q.text(1), {q.integer(0), q.integer(2), q.integer(3)});
        }
        auto tx = std::make_unique<Transaction>(c);
        int inBatch = 0;
        for (const FoundFile &f : rf.files) {
            const auto it = known.constFind(f.relPath);
            // Equal mtime and size count as unchanged; the content itself is not compared.
            if (it != known.constEnd() && it->mtime == f.mtime && it->size == f.size) {
                ++stats.unchanged;
            } else {
                const qint64 id = storeFile(c, rf.id, it == known.constEnd() ? 0 : it->id, f);
                // A failed read (-1) counts in no total and leaves any old row as it was. Its
                // stored mtime then still differs, so the file is tried again on the next run;
                // because it is also removed from known, it is not deleted.
                if (id > 0) {
                    ++(it == known.constEnd() ? stats.added : stats.updated);
                    changed = true;
                    ++inBatch;
                }
            }
            if (it != known.constEnd())
                known.remove(f.relPath);
            ++done;
            // Commits after every 200 stored files, so a huge folder does not build up a single
            // transaction. tx is held by pointer so that a fresh Transaction can replace the
            // committed one.
            if (inBatch >= 200) {
                tx->commit();
                tx = std::make_unique<Transaction>(c);
                inBatch = 0;
            }
            // done and filesSeen count across all roots, so progress runs up to the grand total,
            // reported every 25 files and once at the very last file.
            if (options.progress && (done % 25 == 0 || done == stats.filesSeen))
                options.progress(done, stats.filesSeen, f.relPath);
        }
        for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
            removeDocument(c, it->id);
            ++stats.removed;
            changed = true;
        }
        tx->commit();
    }
    // The FTS5 optimize command merges each full-text index into a single segment; it runs only
    // when something changed.
    if (changed) {
        c.exec("INSERT INTO pages(pages) VALUES('optimize')");
        c.exec("INSERT INTO words(words) VALUES('optimize')");
    }
    // Counts every searchable row, including untouched ones, not only this run's.
    auto &n = c.prepare("SELECT count(*) FROM documents WHERE searchable = 1");
    stats.pages = n.step() ? int(n.integer(0)) : 0;
    n.reset();
    stats.seconds = timer.elapsed() / 1000.0;
    return stats;
}

} // namespace SearchService
