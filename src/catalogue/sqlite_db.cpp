/*
 * Wraps the SQLite C API so that every failure becomes a DatabaseError carrying the connection's
 * message, the failing SQL and the result code. A SqliteDb owns one connection; Statement and
 * Transaction borrow it and must not outlive it. Statement is prepared on construction, bound with
 * Bind, then driven by Step or Run. Transaction issues BEGIN IMMEDIATE and ROLLBACK or COMMIT
 * through SqliteDb::Execute.
 */
#include "catalogue/sqlite_db.h"

#include <sqlite3.h>

namespace zelvo {
namespace {

// Waits this long for another connection's write lock (the window and the
// maintenance program may share the file).
constexpr int kBusyTimeoutMs = 5000;

std::string ErrorText(sqlite3* db, int code) {
    // Prefers the connection's own message, which names the actual cause; falls back to the
    // generic text for the code when there is no handle or the message is empty.
    std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return text.empty() ? std::string(sqlite3_errstr(code)) : text;
}

}  // namespace

bool DatabaseError::busy() const {
    // For example, SQLITE_BUSY_SNAPSHOT is 517 (0x205), whose low byte 5 is SQLITE_BUSY. Masking
    // is needed because extended codes are switched on for every connection.
    const int primary = code_ & 0xff;  // extended codes carry the primary one in the low byte
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SqliteDb::SqliteDb(const std::string& path, Mode mode) {
    // NOMUTEX leaves out SQLite's per-connection locking, which relies on one thread at a time
    // using the connection.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
        case Mode::kReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Mode::kReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Mode::kCreate:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
    }
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    // SQLite may hand back a handle even when opening fails, so it is closed before the throw.
    if (rc != SQLITE_OK) {
        const std::string why = ErrorText(db_, rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path + ": " + why, {}, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Opening is lazy: read the schema now so that a file that is no database
    // fails here rather than at the first query.
    try {
        // The probe lives only inside the try block, so it is finalized before the catch closes
        // the connection; closing with a live statement would fail.
        Statement probe(*this, "SELECT count(*) FROM sqlite_master");
        probe.Step();
    } catch (const DatabaseError& error) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path + ": " + error.what(), {}, error.code());
    }
}

SqliteDb::~SqliteDb() {
    sqlite3_close(db_);
}

// The moved-from object keeps a null handle, and closing a null handle does nothing, so its
// destructor is harmless.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void SqliteDb::Execute(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it.
        std::string why = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw DatabaseError(why, sql, rc);
    }
}

Statement::Statement(SqliteDb& db, std::string_view sql) : db_(db.handle()) {
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(ErrorText(db_, rc), std::string(sql), rc);
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `utf8` may go away right after the call.
    const int rc =
        sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) Fail(rc);
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(rc);
}

void Statement::Run() {
    // Any rows the statement returns are read and dropped.
    while (Step()) {
    }
}

std::int64_t Statement::ColumnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) return {};
    // Reading the length after the text keeps embedded NUL bytes.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Statement::ExpandedSql() const {
    char* expanded = sqlite3_expanded_sql(stmt_);
    // Expansion returns null when it fails, for example when out of memory; the SQL is then shown
    // without its values.
    if (expanded == nullptr) return sqlite3_sql(stmt_);
    std::string text(expanded);
    sqlite3_free(expanded);
    return text;
}

void Statement::Fail(int code) const {
    throw DatabaseError(ErrorText(db_, code), ExpandedSql(), code);
}

Transaction::Transaction(SqliteDb& db) : db_(db) {
    // IMMEDIATE takes the write lock at once, so a busy database fails here, before any work is
    // done.
    db_.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        // A destructor must not throw, so a failed ROLLBACK is swallowed.
        db_.Execute("ROLLBACK");
    } catch (const DatabaseError&) {
        // SQLite has already rolled back after some errors; nothing is left to undo.
    }
}

void Transaction::Commit() {
    // When COMMIT throws, open_ stays true and the destructor rolls back.
    db_.Execute("COMMIT");
    open_ = false;
}

}  // namespace zelvo
