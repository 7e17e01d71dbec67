/*
 * Opens the SQLite file through a named Qt connection, creates the tables and runs statements
 * inside transactions. The constructor opens the connection and then creates the schema through
 * cursor(), the same route other callers use. The connection name is the shared link:
 * DatabaseCursor and Database look the connection up by it instead of storing a handle, because Qt
 * wants no handles left when close() removes it. Failures surface as DatabaseError, except while
 * closing, where they are logged.
 */
#include "database/db.h"

#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>

#include <filesystem>

namespace {

Q_LOGGING_CATEGORY(lc_db, "app.database.db")

const char *const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS settings ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL,"
    " updated_at TEXT NOT NULL DEFAULT (datetime('now')))",
    "CREATE TABLE IF NOT EXISTS preferences ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " toolbar_x INTEGER,"
    " toolbar_y INTEGER,"
    " selected_tool TEXT,"
    " color TEXT,"
    " pen_size INTEGER,"
    " updated_at TEXT NOT NULL DEFAULT (datetime('now')))",
};

// The engine's own text ("no such table: x") rather than Qt's wrapper.
std::string engine_text(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.toStdString();
}

QString next_connection_name()
{
    // Gives each Database its own name, since adding a connection under a name in use would
    // replace the existing one. Relaxed ordering is enough because only uniqueness matters.
    static QAtomicInteger<int> counter = 0;
    return QStringLiteral("lumidraw-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QSqlQuery DatabaseCursor::execute(const QString &sql, const QVariantList &bindings)
{
    // The false argument stops Qt from reopening a closed connection on its own.
    QSqlQuery query(QSqlDatabase::database(_connection_name, false));
    // Has to be set before the statement runs. Rows can then only be read in forward order, which
    // spares Qt from caching them.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DatabaseError(engine_text(query.lastError()));
    for (const QVariant &value : bindings)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(engine_text(query.lastError()));
    return query;
}

namespace {

QString default_database_path()
{
    // Path lookup can fail before there is anything to open; translating the error lets callers
    // handle DatabaseError alone.
    try {
        return get_database_path();
    } catch (const std::filesystem::filesystem_error &error) {
        if (error.path1().empty())
            throw DatabaseError(std::string("Could not open database: ") + error.what());
        throw DatabaseError("Could not open database at " + error.path1().string() + "/lumidraw.db: " + error.what());
    }
}

} // namespace

Database::Database() : Database(default_database_path()) {}

Database::Database(const QString &path) : _path(path), _connection_name(next_connection_name())
{
    _open();
    try {
        _create_schema();
    } catch (...) {
        // A constructor that throws does not run its destructor, so the open connection has to be
        // released here.
        close();
        throw;
    }
    qCDebug(lc_db, "Database schema ready at %s", qPrintable(_path));
}

Database::~Database()
{
    close();
}

void Database::_open()
{
    QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection_name);
    // Set as soon as the name is registered, before opening is tried, so that close() also removes
    // a connection that never opened.
    _open_flag = true;
    connection.setDatabaseName(_path);
    // Connect options take effect only if set before open(). A locked file is retried for up to
    // 5000 ms before the statement fails.
    connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    std::string failure;
    if (!connection.isValid())
        failure = "the Qt SQLite driver (QSQLITE) is not available";
    else if (!connection.open())
        failure = engine_text(connection.lastError());
    else {
        QSqlQuery pragma(connection);
        // SQLite sets this per connection and ignores it inside a transaction, so it runs here and
        // not through cursor().
        if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
            failure = engine_text(pragma.lastError());
    }
    if (!failure.empty()) {
        // Drops the local handle first, because close() removes the connection and Qt warns if it
        // is still in use.
        connection = QSqlDatabase();
        close();
        throw DatabaseError("Could not open database at " + _path.toStdString() + ": " + failure);
    }
}

// Runs at each opening; IF NOT EXISTS leaves present tables as they are, so editing a column in
// SCHEMA does not alter an existing file. Both statements share one transaction.
void Database::_create_schema()
{
    try {
        cursor([](DatabaseCursor &cur) {
            for (const char *statement : SCHEMA)
                cur.execute(QString::fromUtf8(statement));
        });
    } catch (const DatabaseError &error) {
        throw DatabaseError(std::string("Could not initialize database schema: ") + error.what());
    }
}

// Calls must not be nested: SQLite has no transaction within a transaction, so an inner call
// throws, and if the block lets that through, the outer work is rolled back too.
void Database::cursor(const std::function<void(DatabaseCursor &)> &block)
{
    QSqlDatabase connection = QSqlDatabase::database(_connection_name, false);
    if (!connection.isOpen())
        throw DatabaseError("database connection is closed");
    if (!connection.transaction())
        throw DatabaseError(engine_text(connection.lastError()));
    DatabaseCursor cur(_connection_name);
    try {
        block(cur);
    } catch (...) {
        connection.rollback();
        throw;
    }
    if (!connection.commit()) {
        // Copied before the rollback, which could replace the connection's last error.
        const std::string text = engine_text(connection.lastError());
        connection.rollback();
        throw DatabaseError(text);
    }
}

void Database::close()
{
    if (!_open_flag)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit close, returns
    // at once.
    _open_flag = false;
    {
        QSqlDatabase connection = QSqlDatabase::database(_connection_name, false);
        if (connection.isOpen()) {
            // The driver keeps its last error; only a new one comes from closing.
            const QString before = connection.lastError().text();
            connection.close();
            const QSqlError after = connection.lastError();
            if (after.isValid() && after.text() != before)
                log_exception(lc_db, QStringLiteral("Error closing database connection."),
                              DatabaseError(engine_text(after)));
        }
    }
    // Must stay outside the block above, whose end destroys the local handle. Queries returned by
    // execute() should be gone by now as well.
    QSqlDatabase::removeDatabase(_connection_name);
}

Database &get_database()
{
    // Never destroyed: Qt's connection registry may be gone by the time static
    // destructors run, and every transaction is committed already.
    static Database *instance = nullptr;
    if (!instance)
        instance = new Database();
    return *instance;
}
