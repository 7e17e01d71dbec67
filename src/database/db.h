#pragma once
// The settings database: one SQLite file, one connection for the life of the
// process, used from the main thread only. Every statement runs inside a
// `cursor` scope, which is one transaction.
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

// Runs statements inside the transaction of a `Database::cursor` scope.
class DatabaseCursor final {
public:
    // Prepares, binds positionally and executes one statement; the returned
    // query is positioned before its first row. Throws DatabaseError with
    // the engine's message.
    QSqlQuery execute(const QString &sql, const QVariantList &bindings = {});

private:
    friend class Database;
    explicit DatabaseCursor(const QString &connection_name) : _connection_name(connection_name) {}
    QString _connection_name;
};

class Database final {
public:
    // Opens (creating when needed) the file and creates the schema when it is
    // missing. Throws DatabaseError "Could not open database at {path}: ..."
    // or "Could not initialize database schema: ...".
    explicit Database(const QString &path);
    Database();  // the per-user "lumidraw.db"
    ~Database(); // closes the connection
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &path() const { return _path; }

    // One transaction: committed when `block` returns, rolled back when it
    // throws. A DatabaseError (from `DatabaseCursor::execute` or from the commit)
    // is re-raised as is; any other exception passes through unchanged.
    void cursor(const std::function<void(DatabaseCursor &)> &block);

    // Idempotent; a failure is logged, never raised.
    void close();

private:
    void _open();
    void _create_schema();
    QString _path;
    QString _connection_name;
    bool _open_flag = false;
};

// The process-wide database at `get_database_path()`, created on first call.
// It is never closed. Throws DatabaseError when it cannot be opened (the
// next call tries again).
Database &get_database();
