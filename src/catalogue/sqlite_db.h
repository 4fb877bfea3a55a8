// A small RAII layer over SQLite 3: a connection, prepared statements with
// bound values, and a transaction that rolls back unless committed.
//
// Every failure throws DatabaseError. A connection and its statements belong
// to one thread at a time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvo {

class DatabaseError : public std::runtime_error {
public:
    // `code` is SQLite's result code (0 when none applies).
    DatabaseError(const std::string& message, std::string sql, int code = 0)
        : std::runtime_error(message), sql_(std::move(sql)), code_(code) {}
    // The statement that failed, with its bound values filled in where known;
    // empty when no statement was involved (opening the file).
    const std::string& sql() const { return sql_; }
    // Another connection (another program) holds the file: SQLITE_BUSY or
    // SQLITE_LOCKED after the wait for it ran out. Trying again later may work.
    bool busy() const;
    int code() const { return code_; }

private:
    std::string sql_;
    int code_ = 0;
};

class SqliteDb {
public:
    enum class Mode {
        kReadOnly,
        kReadWrite,  // the file must exist
        kCreate,     // created when missing
    };

    // Opens the database file at `path`. Throws DatabaseError when the file is
    // missing (unless kCreate) or is not an SQLite database.
    SqliteDb(const std::string& path, Mode mode);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;

    // Runs one or more statements without bound values (schema scripts, BEGIN ...).
    void Execute(const std::string& sql);

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(SqliteDb& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view utf8);

    // Advances to the next row. Returns true iff a row is there to read; false
    // once the statement has run to its end.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    // Columns of the current row, numbered from 0. NULL reads as 0 and "".
    std::int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;

    // The statement's text with its current bound values filled in.
    std::string ExpandedSql() const;

private:
    [[noreturn]] void Fail(int code) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless Commit()
// succeeded, so nothing done inside it outlives an exception.
class Transaction {
public:
    explicit Transaction(SqliteDb& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    SqliteDb& db_;
    bool open_ = true;
};

}  // namespace zelvo
