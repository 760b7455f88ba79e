// SPDX-License-Identifier: MIT
// The default database: one SQLite file in WAL mode, so readers never wait for the verifier.
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "storage.h"

namespace {

// Each entry moves the schema one number on; a database records the last it has.
constexpr std::array<const char*, 3> migrations{{
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " digest TEXT NOT NULL UNIQUE,"
    " body TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " sent_at INTEGER NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'queued',"
    " reason TEXT NOT NULL DEFAULT '',"
    " name TEXT NOT NULL DEFAULT '',"
    " score INTEGER NOT NULL DEFAULT 0,"
    " stage INTEGER NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until INTEGER NOT NULL DEFAULT 0,"
    " verifications INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX runs_waiting ON runs(state, id);",
    "CREATE INDEX runs_table ON runs(state, score DESC, id);",
    // A hidden name stays hidden: its runs verified later are hidden as they are stored.
    "CREATE TABLE hidden_names (name TEXT PRIMARY KEY);"
    "CREATE TRIGGER runs_hidden_names AFTER UPDATE OF state ON runs"
    " WHEN NEW.state = 'verified' AND NEW.name IN (SELECT name FROM hidden_names)"
    " BEGIN UPDATE runs SET state = 'hidden' WHERE id = NEW.id; END;",
}};

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
            fail();
        }
        return *this;
    }
    Statement& bind(int index, std::int64_t number) {
        if (sqlite3_bind_int64(statement_, index, number) != SQLITE_OK) fail();
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW) return true;
        if (status != SQLITE_DONE) fail();
        return false;
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes == nullptr ? std::string{} : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }

private:
    [[noreturn]] void fail() const { throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(sqlite3* db) : db_(db) {}
    ~SqliteStorage() override { sqlite3_close_v2(db_); }

    void execute(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string what = message != nullptr ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error("sqlite: " + what);
        }
    }

    void migrate() {
        execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        execute("BEGIN IMMEDIATE");
        try {
            execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            Statement current(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
            current.step();
            if (current.number(0) > static_cast<std::int64_t>(migrations.size())) {
                throw std::runtime_error("its schema is number " + std::to_string(current.number(0)) +
                                         ", newer than this server knows (" + std::to_string(migrations.size()) +
                                         "): run a newer tuvak-scores");
            }
            for (std::int64_t next = current.number(0); next < static_cast<std::int64_t>(migrations.size()); ++next) {
                execute(migrations[static_cast<std::size_t>(next)]);
                Statement done(db_, "INSERT INTO schema_version (version) VALUES (?)");
                done.bind(1, next + 1).step();
            }
            execute("COMMIT");
        } catch (...) {
            execute("ROLLBACK");
            throw;
        }
    }

    AddedRun add_run(const std::string& text, const std::string& digest, const std::string& address) override {
        Statement insert(db_, "INSERT INTO runs (digest, body, address, sent_at) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (digest) DO NOTHING");
        insert.bind(1, digest).bind(2, text).bind(3, address).bind(4, now_seconds()).step();
        const bool is_new = sqlite3_changes(db_) == 1;
        Statement find(db_, "SELECT id FROM runs WHERE digest = ?");
        find.bind(1, digest);
        if (!find.step()) throw std::runtime_error("sqlite: the run just stored is not there");
        return {find.number(0), is_new};
    }

    std::optional<StoredRun> find_run(std::int64_t id) override {
        Statement find(db_, "SELECT state, reason, name, score, stage FROM runs WHERE id = ?");
        find.bind(1, id);
        if (!find.step()) return std::nullopt;
        return StoredRun{id, find.text(0), find.text(1), find.text(2), find.number(3),
                         static_cast<std::int32_t>(find.number(4))};
    }

    std::optional<std::string> run_text(std::int64_t id) override {
        Statement find(db_, "SELECT body FROM runs WHERE id = ?");
        find.bind(1, id);
        if (!find.step()) return std::nullopt;
        return find.text(0);
    }

    std::vector<TableEntry> table(int limit) override {
        Statement rows(db_, "SELECT id, name, score, stage FROM runs WHERE state = 'verified' "
                            "ORDER BY score DESC, id LIMIT ?");
        rows.bind(1, std::int64_t{limit});
        std::vector<TableEntry> entries;
        while (rows.step()) {
            entries.push_back({rows.number(0), rows.text(1), rows.number(2), static_cast<std::int32_t>(rows.number(3))});
        }
        return entries;
    }

    std::int64_t waiting_count() override {
        Statement count(db_, "SELECT COUNT(*) FROM runs WHERE state IN ('queued', 'running')");
        count.step();
        return count.number(0);
    }

    std::optional<ClaimedRun> claim_run(const std::string& worker, int lease_seconds) override {
        // One writer at a time across processes: the run is read and taken in one transaction.
        execute("BEGIN IMMEDIATE");
        try {
            const std::int64_t now = now_seconds();
            Statement next(db_, "SELECT id, body FROM runs WHERE state = 'queued' "
                                "OR (state = 'running' AND lease_until < ?) ORDER BY id LIMIT 1");
            next.bind(1, now);
            std::optional<ClaimedRun> claimed;
            if (next.step()) {
                claimed = ClaimedRun{next.number(0), next.text(1)};
                Statement take(db_, "UPDATE runs SET state = 'running', worker = ?, lease_until = ? WHERE id = ?");
                take.bind(1, worker).bind(2, now + lease_seconds).bind(3, claimed->id).step();
            }
            execute("COMMIT");
            return claimed;
        } catch (...) {
            execute("ROLLBACK");
            throw;
        }
    }

    bool finish_run(std::int64_t id, const std::string& worker, const Verdict& verdict) override {
        Statement done(db_, "UPDATE runs SET state = ?, reason = ?, name = ?, score = ?, stage = ?, worker = '', "
                            "verifications = verifications + 1 WHERE id = ? AND worker = ? AND state = 'running'");
        done.bind(1, std::string(verdict.verified ? "verified" : "refused"))
            .bind(2, verdict.reason)
            .bind(3, verdict.name)
            .bind(4, verdict.score)
            .bind(5, std::int64_t{verdict.stage})
            .bind(6, id)
            .bind(7, worker)
            .step();
        return sqlite3_changes(db_) == 1;
    }

    void release_run(std::int64_t id, const std::string& worker) override {
        Statement back(db_, "UPDATE runs SET state = 'queued', worker = '' WHERE id = ? AND worker = ? AND state = 'running'");
        back.bind(1, id).bind(2, worker).step();
    }

    std::int64_t verification_count() override {
        Statement count(db_, "SELECT COALESCE(SUM(verifications), 0) FROM runs");
        count.step();
        return count.number(0);
    }

    Result<void> remove_run(std::int64_t id) override {
        return guarded<void>([&]() -> Result<void> {
            Statement off(db_, "UPDATE runs SET state = 'removed' WHERE id = ? AND state IN ('verified', 'hidden')");
            off.bind(1, id).step();
            if (sqlite3_changes(db_) == 1) return {};
            return not_on_table(id, find_run(id));
        });
    }

    Result<std::int64_t> hide_name(const std::string& name) override {
        return guarded<std::int64_t>([&] {
            execute("BEGIN IMMEDIATE");
            try {
                Statement keep(db_, "INSERT INTO hidden_names (name) VALUES (?) ON CONFLICT (name) DO NOTHING");
                keep.bind(1, name).step();
                Statement hide(db_, "UPDATE runs SET state = 'hidden' WHERE state = 'verified' AND name = ?");
                hide.bind(1, name).step();
                const std::int64_t hidden = sqlite3_changes(db_);
                execute("COMMIT");
                return hidden;
            } catch (...) {
                execute("ROLLBACK");
                throw;
            }
        });
    }

    Result<void> backup(const std::string& file) override {
        // Copied to a neighbour first: a file of that name is always a whole backup.
        const std::string part = file + ".part";
        sqlite3* copy = nullptr;
        int status = sqlite3_open(part.c_str(), &copy);
        if (status == SQLITE_OK) {
            sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
            if (backup != nullptr) {
                sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
            }
            status = sqlite3_errcode(copy);
        }
        const std::string why = copy != nullptr ? sqlite3_errmsg(copy) : "out of memory";
        sqlite3_close_v2(copy);
        if (status != SQLITE_OK) {
            std::remove(part.c_str());
            return failure("cannot back up to " + file + ": " + why);
        }
        if (std::rename(part.c_str(), file.c_str()) != 0) {
            return failure("cannot rename " + part + " to " + file + ": " + std::strerror(errno));
        }
        return {};
    }

    Result<std::int64_t> forget_refused_bodies(std::int64_t max_age_seconds, std::int64_t max_bytes) override {
        return guarded<std::int64_t>([&] {
            Statement forget(db_, "UPDATE runs SET body = '' WHERE state = 'refused' AND body <> '' AND (sent_at < ? "
                                  "OR id IN (SELECT id FROM (SELECT id, SUM(LENGTH(CAST(body AS BLOB))) "
                                  "OVER (ORDER BY id DESC) AS newer FROM runs WHERE state = 'refused' AND body <> '') "
                                  "WHERE newer > ?))");
            forget.bind(1, now_seconds() - max_age_seconds).bind(2, max_bytes).step();
            return std::int64_t{sqlite3_changes(db_)};
        });
    }

private:
    sqlite3* db_;
};

}  // namespace

Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return failure("cannot open the database " + file + ": " + why);
    }
    sqlite3_busy_timeout(db, 10000);
    auto storage = std::make_unique<SqliteStorage>(db);
    try {
        storage->migrate();
    } catch (const std::exception& e) {
        return failure("cannot prepare the database " + file + ": " + e.what());
    }
    return std::unique_ptr<Storage>(std::move(storage));
}
