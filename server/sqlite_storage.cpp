// SPDX-License-Identifier: MIT
// The default database: one SQLite file in WAL mode, so readers never wait for the verifier.
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ctime>
#include <stdexcept>

#include "storage.h"

namespace {

// Each entry moves the schema one number on; a database records the last it has.
constexpr std::array<const char*, 4> migrations{{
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
    // Categories, one entry per game, and faults of the server's retried later.
    "ALTER TABLE runs ADD COLUMN category TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE runs ADD COLUMN same_as INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE runs ADD COLUMN fault TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE runs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE runs ADD COLUMN retry_at INTEGER NOT NULL DEFAULT 0;"
    "UPDATE runs SET category = 'main' WHERE state = 'verified';"
    "DROP INDEX runs_table;"
    "CREATE INDEX runs_table ON runs(state, category, score DESC, id);"
    "CREATE TABLE plays (play TEXT PRIMARY KEY, run INTEGER NOT NULL);",
    // A hidden name stays hidden: its runs verified later are hidden as they are stored.
    "CREATE TABLE hidden_names (name TEXT PRIMARY KEY);"
    "CREATE TRIGGER runs_hidden_names AFTER UPDATE OF state ON runs"
    " WHEN NEW.state = 'verified' AND NEW.name IN (SELECT name FROM hidden_names)"
    " BEGIN UPDATE runs SET state = 'hidden' WHERE id = NEW.id; END;",
}};

// Unix time in whole seconds. Leases and retry times written by one process are compared by others
// on the same file, so they need this shared wall clock, not one that starts with the process.
std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// One prepared statement, finalized when it leaves scope. Parameters count from 1 and columns from
// 0. An error from preparing, binding or stepping becomes an exception, which guard or guarded
// later turns into a failed Result.
class Statement {
public:
    // Only the first statement in sql is compiled, so texts holding several, like the migrations,
    // go through execute instead. When preparing fails SQLite leaves statement_ null, so nothing
    // leaks although the destructor won't run.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text during the call. Callers pass temporaries, as
    // finish_run does for the state, and those are gone before step runs.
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
        // An INSERT or UPDATE without RETURNING runs to its end in this single call and gives
        // false. A query needs one call per row, and its columns may be read only after a call
        // that gave true.
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW) return true;
        if (status != SQLITE_DONE) fail();
        return false;
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        // The text must be fetched before its length, since fetching may convert the value and so
        // change the byte count. The pointer lasts only until the next step or finalize, hence the
        // copy. An SQL NULL reads as an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes == nullptr ? std::string{} : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }

private:
    // sqlite3_errmsg describes the connection's most recent call, so this has to run directly
    // after the call that failed.
    [[noreturn]] void fail() const { throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Owns the connection from construction on. Each operation prepares its statements afresh and lets
// them go before it returns, so no cursor stays open between calls.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(sqlite3* db) : db_(db) {}
    ~SqliteStorage() override { sqlite3_close_v2(db_); }

    // Runs every statement in sql in turn and stops at the first that fails; those before it stay
    // done unless a surrounding transaction is rolled back.
    void execute(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The message is SQLite's own allocation: it is copied first, then freed, because the
            // throw leaves the function.
            const std::string what = message != nullptr ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error("sqlite: " + what);
        }
    }

    // An operation's value, or the database's failure as a message.
    template <typename Operation>
    auto guard(Operation operation) -> Result<decltype(operation())> {
        try {
            return operation();
        } catch (const std::exception& e) {
            return failure(e.what());
        }
    }

    // IMMEDIATE takes the write lock before the operation reads, so what it reads can't be changed
    // by another writer before it writes. The operation must return a value, and its statements
    // are finalized before COMMIT because they live inside it.
    template <typename Operation>
    auto in_transaction(Operation operation) -> decltype(operation()) {
        execute("BEGIN IMMEDIATE");
        try {
            auto value = operation();
            execute("COMMIT");
            return value;
        } catch (...) {
            // The result is ignored on purpose: after some errors SQLite has already rolled back
            // and this fails, and the exception worth reporting is the one in flight. It also ends
            // a transaction whose COMMIT failed.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void migrate() {
        // This has to come before BEGIN, as SQLite can't switch to WAL inside a transaction. With
        // NORMAL in WAL mode a power cut may lose the latest commits but doesn't corrupt the file.
        execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        // All missing migrations share one transaction, so a failure in any leaves the schema as
        // it was. When two servers start together, the second waits here and then finds the work
        // done.
        execute("BEGIN IMMEDIATE");
        try {
            execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            std::int64_t version = 0;
            {
                // Finished before the migrations: an open statement keeps DROP from its table.
                Statement current(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
                // The aggregate gives one row even on an empty table, where COALESCE turns the
                // NULL into 0, the number of a new database.
                current.step();
                version = current.number(0);
            }
            if (version > static_cast<std::int64_t>(migrations.size())) {
                throw std::runtime_error("its schema is number " + std::to_string(version) +
                                         ", newer than this server knows (" + std::to_string(migrations.size()) +
                                         "): run a newer tuvak-scores");
            }
            // Version n means the first n entries have run. A database at 2 runs migrations[2] and
            // migrations[3] and records 3 and 4. Entries therefore may only be appended:
            // reordering or editing old ones would leave existing databases with a different
            // schema from new ones.
            for (std::int64_t next = version; next < static_cast<std::int64_t>(migrations.size()); ++next) {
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

    Result<AddedRun> add_run(const std::string& text, const std::string& digest, const std::string& address) override {
        return guard([&] {
            Statement insert(db_, "INSERT INTO runs (digest, body, address, sent_at) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (digest) DO NOTHING");
            insert.bind(1, digest).bind(2, text).bind(3, address).bind(4, now_seconds()).step();
            // With DO NOTHING a known digest changes no row, so the count is 0 and is_new is
            // false. The SELECT below then finds the id in both cases; the first text and address
            // stay as stored.
            const bool is_new = sqlite3_changes(db_) == 1;
            Statement find(db_, "SELECT id FROM runs WHERE digest = ?");
            find.bind(1, digest);
            if (!find.step()) throw std::runtime_error("sqlite: the run just stored is not there");
            return AddedRun{find.number(0), is_new};
        });
    }

    Result<std::optional<StoredRun>> find_run(std::int64_t id) override {
        return guard([&]() -> std::optional<StoredRun> {
            Statement find(db_, "SELECT state, reason, name, score, stage, category, same_as, fault FROM runs "
                                "WHERE id = ?");
            find.bind(1, id);
            if (!find.step()) return std::nullopt;
            // The fields are filled by position in StoredRun's order, so a field added there must
            // be added here too. The literal 0 is place, which stays 0 unless the run is verified.
            StoredRun run{id, find.text(0), find.text(1), find.text(2), find.number(3),
                          static_cast<std::int32_t>(find.number(4)), find.text(5), 0, find.number(6), find.text(7)};
            if (run.state == "verified") {
                // One plus the number of entries ahead. With 900 for run 4 and 700 for runs 2 and
                // 7, run 7 has two ahead and gets place 3. SQLite numbers $1, $2 and $3 by first
                // appearance, so the repeated $2 is bound once.
                Statement place(db_, place_query);
                place.bind(1, run.category).bind(2, run.score).bind(3, id).step();
                run.place = place.number(0);
            }
            return run;
        });
    }

    Result<std::optional<std::string>> run_text(std::int64_t id) override {
        return guard([&]() -> std::optional<std::string> {
            Statement find(db_, "SELECT body FROM runs WHERE id = ?");
            find.bind(1, id);
            if (!find.step()) return std::nullopt;
            return find.text(0);
        });
    }

    Result<std::vector<TableEntry>> table(const std::string& category, int limit) override {
        return guard([&] {
            Statement rows(db_, table_query);
            rows.bind(1, category).bind(2, std::int64_t{limit});
            std::vector<TableEntry> entries;
            while (rows.step()) {
                entries.push_back({rows.number(0), rows.text(1), rows.number(2), static_cast<std::int32_t>(rows.number(3)),
                                   rows.text(4)});
            }
            return entries;
        });
    }

    Result<std::vector<std::string>> categories() override {
        return guard([&] {
            Statement rows(db_, categories_query);
            std::vector<std::string> names;
            while (rows.step()) names.push_back(rows.text(0));
            return names;
        });
    }

    Result<std::int64_t> waiting_count() override {
        return guard([&] {
            // Runs put back by retry_run count as well, even while their retry time lies ahead.
            Statement count(db_, "SELECT COUNT(*) FROM runs WHERE state IN ('queued', 'running')");
            count.step();
            return count.number(0);
        });
    }

    Result<std::optional<ClaimedRun>> claim_run(const std::string& worker, int lease_seconds) override {
        return guard([&] {
            // One writer at a time across processes: the run is read and taken in one transaction.
            return in_transaction([&]() -> std::optional<ClaimedRun> {
                const std::int64_t now = now_seconds();
                // A retry is due from retry_at itself, a lease only once its last second has
                // passed. Runs with a future retry_at are skipped, so a failing run doesn't block
                // those behind it.
                Statement next(db_, "SELECT id, body, attempts FROM runs WHERE (state = 'queued' AND retry_at <= ?) "
                                    "OR (state = 'running' AND lease_until < ?) ORDER BY id LIMIT 1");
                next.bind(1, now).bind(2, now);
                if (!next.step()) return std::nullopt;
                ClaimedRun claimed{next.number(0), next.text(1), next.number(2)};
                // Writing the new worker's name is what shuts out the former holder: finish_run
                // and retry_run match on it, so a late verdict under another name changes nothing.
                Statement take(db_, "UPDATE runs SET state = 'running', worker = ?, lease_until = ? WHERE id = ?");
                take.bind(1, worker).bind(2, now + lease_seconds).bind(3, claimed.id).step();
                return claimed;
            });
        });
    }

    Result<bool> finish_run(std::int64_t id, const std::string& worker, const Verdict& verdict) override {
        return guard([&] {
            return in_transaction([&] {
                std::int64_t same_as = 0;
                // One shared play is enough to make it the same game. Plays stay recorded when a
                // run is hidden or removed, so sending such a game again is still refused. A
                // verdict already refused skips the search and keeps its own reason.
                for (const std::string& play : verdict.verified ? verdict.plays : std::vector<std::string>{}) {
                    Statement same(db_, same_play_query);
                    same.bind(1, play);
                    if (same.step()) same_as = same.number(0);
                    if (same_as != 0) break;
                }
                const bool verified = verdict.verified && same_as == 0;
                const std::string reason =
                    same_as != 0 ? "the same game as run " + std::to_string(same_as) + ", verified before" : verdict.reason;
                // The WHERE clause checks ownership in the same statement that writes. Clearing
                // worker and leaving 'running' makes a second call for the same run return false,
                // and clearing fault takes the run out of fault_count. A run refused only as a
                // repeat still records its category.
                Statement done(db_, "UPDATE runs SET state = ?, reason = ?, name = ?, score = ?, stage = ?, "
                                    "category = ?, same_as = ?, fault = '', worker = '', "
                                    "verifications = verifications + 1 WHERE id = ? AND worker = ? AND state = 'running'");
                done.bind(1, std::string(verified ? "verified" : "refused"))
                    .bind(2, reason)
                    .bind(3, verdict.name)
                    .bind(4, verdict.score)
                    .bind(5, std::int64_t{verdict.stage})
                    .bind(6, verdict.verified ? verdict.category : std::string{})
                    .bind(7, same_as)
                    .bind(8, id)
                    .bind(9, worker)
                    .step();
                // sqlite3_changes leaves out rows changed by triggers, so this is 1 even when
                // runs_hidden_names turns the run from verified to hidden at once.
                const bool stored = sqlite3_changes(db_) == 1;
                // Plays are kept only if the verdict was stored; otherwise a worker that lost its
                // lease could claim the game for a run that isn't verified. They commit together
                // with the state, so the next finish_run sees both or neither.
                for (const std::string& play : stored && verified ? verdict.plays : std::vector<std::string>{}) {
                    Statement keep(db_, keep_play_query);
                    keep.bind(1, play).bind(2, id).step();
                }
                return stored;
            });
        });
    }

    Result<bool> retry_run(std::int64_t id, const std::string& worker, const std::string& fault,
                           int delay_seconds) override {
        return guard([&] {
            // With the clock at 1000 and a delay of 20, claim_run can take the run from 1020 on. A
            // worker that no longer holds the run changes no row and gets false.
            Statement back(db_, "UPDATE runs SET state = 'queued', worker = '', fault = ?, attempts = attempts + 1, "
                                "retry_at = ? WHERE id = ? AND worker = ? AND state = 'running'");
            back.bind(1, fault).bind(2, now_seconds() + delay_seconds).bind(3, id).bind(4, worker).step();
            return sqlite3_changes(db_) == 1;
        });
    }

    Result<FaultCount> fault_count() override {
        return guard([&] {
            Statement count(db_, fault_count_query);
            count.step();
            Statement last(db_, last_fault_query);
            return FaultCount{count.number(0), last.step() ? last.text(0) : std::string{}};
        });
    }

    Result<std::int64_t> verification_count() override {
        return guard([&] {
            // SUM over no runs is NULL, hence the COALESCE. Runs verified 1, 1 and 2 times give 4.
            Statement count(db_, "SELECT COALESCE(SUM(verifications), 0) FROM runs");
            count.step();
            return count.number(0);
        });
    }

    Result<void> remove_run(std::int64_t id) override {
        return guarded<void>([&]() -> Result<void> {
            // Hidden runs can be removed too. A second removal matches no row and ends in
            // not_on_table, which gets the run's current record to explain why.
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
                // The stored name makes the trigger hide runs verified later, while the UPDATE
                // hides those on the table now. Sharing a transaction leaves no gap between them
                // for a verdict. Names match exactly, including upper and lower case.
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
                // -1 copies all remaining pages in one call. The result isn't needed here because
                // finish leaves any error on the destination handle, as a failed init does, and
                // sqlite3_errcode reads it from there.
                sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
            }
            status = sqlite3_errcode(copy);
        }
        // The message belongs to the handle, so it is copied before the close.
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
            // The inner query sums body sizes from the newest refused run down, each run included.
            // With max_bytes 100 and sizes 60, 30 and 20 the sums are 60, 90 and 110, so only the
            // third is emptied. The cast to BLOB counts bytes, not characters. Row and digest
            // remain, so the same run sent again is still recognised.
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
        // SQLite usually hands back a handle even when opening fails; it carries the message and
        // must still be closed. It is null only when memory ran out.
        const std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return failure("cannot open the database " + file + ": " + why);
    }
    // Lets a statement wait up to 10 seconds for another connection's lock before it fails as
    // busy. Set before migrate, which may have to wait for another server's migrations.
    sqlite3_busy_timeout(db, 10000);
    // From here the storage object closes the connection, also on the failure return below.
    auto storage = std::make_unique<SqliteStorage>(db);
    try {
        storage->migrate();
    } catch (const std::exception& e) {
        return failure("cannot prepare the database " + file + ": " + e.what());
    }
    return std::unique_ptr<Storage>(std::move(storage));
}
