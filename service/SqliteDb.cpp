/*
 * Wraps the SQLite C API for the service. A Connection opens one database file and caches prepared
 * statements keyed by their SQL text. A Statement binds parameters, steps through rows and reads
 * columns. A Transaction issues BEGIN IMMEDIATE and rolls back in its destructor unless commit()
 * ran. A ConnectionPool lends connections to threads under a mutex and resets their open
 * statements when they come back. Every SQLite error is thrown as DbError carrying SQLite's own
 * message.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

namespace SearchService {

namespace {
// A null handle means SQLite could not even allocate the connection, so there is no error message
// to fetch and "out of memory" is used instead.
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
} // namespace

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const QString &value)
{
    // The UTF-8 array is a temporary; it may die after the call because the byte overload binds
    // with SQLITE_TRANSIENT.
    return bind(index, value.toUtf8());
}

Statement &Statement::bind(int index, const QByteArray &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The explicit byte length means no
    // terminating NUL is needed. Parameter indexes start at 1, following SQLite.
    if (sqlite3_bind_text(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

// SQLITE_ROW gives true and SQLITE_DONE gives false. Any other code, such as BUSY after the
// timeout or a constraint error, throws; fail() never returns.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "query");
}

void Statement::exec()
{
    while (step()) {
    }
}

QString Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // A NULL column gives a null QString. The byte count is read after sqlite3_column_text so that
    // it measures the UTF-8 form just produced.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::bytes(int column) const
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    // A NULL column or a zero-length blob gives a null pointer, which maps to an empty QByteArray.
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

void Statement::reset()
{
    // Bindings are cleared as well, so values from the previous use can never carry over; a
    // parameter left unbound reads as NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Connection::Connection(const QString &path, Mode mode)
{
    // NOMUTEX drops SQLite's per-connection locking, which is why a Connection must be used by one
    // thread at a time. Only ReadWrite may create a missing file.
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string msg = std::string("cannot open ") + path.toStdString() + ": " +
                                (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before
        // throwing to avoid leaking it.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(msg);
    }
    // Waits up to 10 s for another connection's lock instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 10000);
}

Connection::~Connection()
{
    // The cached statements are finalized before the close; sqlite3_close refuses to close while
    // unfinalized statements remain.
    m_cache.clear();
    sqlite3_close(m_db);
}

Statement &Connection::prepare(const char *sql)
{
    // The key is the SQL text, so every call with equal text gets the same Statement. The map node
    // owns it through a unique_ptr, so the returned reference survives later insertions.
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(m_db, "prepare");
        it = m_cache.emplace(sql, std::make_unique<Statement>(m_db, stmt)).first;
    } else {
        it->second->reset();
    }
    return *it->second;
}

// sqlite3_exec can run several ';'-separated statements. The error text SQLite allocates is copied
// and freed before the throw.
void Connection::exec(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

void Connection::resetStatements()
{
    // Walks every statement of this connection and resets only the busy ones, that is those still
    // partway through their rows, so their read snapshot ends.
    for (sqlite3_stmt *s = sqlite3_next_stmt(m_db, nullptr); s; s = sqlite3_next_stmt(m_db, s)) {
        if (sqlite3_stmt_busy(s))
            sqlite3_reset(s);
    }
}

Transaction::Transaction(Connection &c) : m_c(c)
{
    // IMMEDIATE takes the write lock at the start, so a write later inside the transaction cannot
    // fail while trying to upgrade a read lock.
    m_c.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!m_done) {
        m_c.resetStatements();
        try {
            // A failed rollback is swallowed: the destructor may run during stack unwinding, where
            // a second exception would terminate the program.
            m_c.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    // Half-read statements are reset first, since a busy statement can keep COMMIT from finishing.
    // If COMMIT throws, m_done stays false and the destructor rolls back.
    m_c.resetStatements();
    m_c.exec("COMMIT");
    m_done = true;
}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::borrow()
{
    std::lock_guard lock(m_mutex);
    // A new connection is opened, while still holding the lock, only when none is idle. The pool
    // therefore grows to the largest number of leases held at once and never shrinks. m_all owns
    // every connection and m_idle reuses the most recently returned one first.
    if (m_idle.empty()) {
        m_all.push_back(std::make_unique<Connection>(m_path, m_mode));
        return Lease(*this, m_all.back().get());
    }
    Connection *c = m_idle.back();
    m_idle.pop_back();
    return Lease(*this, c);
}

void ConnectionPool::giveBack(Connection *c)
{
    // Resetting happens before the lock is taken, so a returned connection never sits idle holding
    // an open read snapshot.
    c->resetStatements();
    std::lock_guard lock(m_mutex);
    m_idle.push_back(c);
}

} // namespace SearchService
