#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace SearchService {

class DbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Reset (not finalized) when a Query goes out of scope, so a
// connection can keep it for the next call.
class Statement
{
public:
    Statement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const QByteArray &value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bindNull(int index);

    // true while a row is available.
    bool step();
    // Runs to completion.
    void exec();

    QString text(int column) const;
    QByteArray bytes(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    void reset();

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};

// A connection with a cache of prepared statements. Not shared between threads at once.
class Connection
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    Connection(const QString &path, Mode mode);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // A cached statement, reset and with its bindings cleared; valid until the next prepare
    // of the same text, so use it within one scope.
    Statement &prepare(const char *sql);
    void exec(const char *sql);
    qint64 lastInsertId() const;
    int changes() const;
    // Ends every statement still holding rows, so no read snapshot stays open.
    void resetStatements();
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, std::unique_ptr<Statement>> m_cache;
};

// A transaction that rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    void commit();

private:
    Connection &m_c;
    bool m_done = false;
};

// Connections for worker threads: each borrow gets a connection no other thread holds.
class ConnectionPool
{
public:
    ConnectionPool(QString path, Connection::Mode mode) : m_path(std::move(path)), m_mode(mode) {}
    ~ConnectionPool();

    class Lease
    {
    public:
        Lease(ConnectionPool &pool, Connection *c) : m_pool(pool), m_c(c) {}
        ~Lease() { m_pool.giveBack(m_c); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Connection &operator*() const { return *m_c; }
        Connection *operator->() const { return m_c; }

    private:
        ConnectionPool &m_pool;
        Connection *m_c;
    };

    Lease borrow();
    const QString &path() const { return m_path; }

private:
    void giveBack(Connection *c);
    QString m_path;
    Connection::Mode m_mode;
    std::mutex m_mutex;
    std::vector<Connection *> m_idle;
    std::vector<std::unique_ptr<Connection>> m_all;
};

} // namespace SearchService
