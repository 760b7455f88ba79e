// SPDX-License-Identifier: MIT
// PostgreSQL, for when several servers on several machines share one queue and one table.
#include <pqxx/pqxx>

#include <array>
#include <stdexcept>
#include <memory>
#include <optional>

#include "storage.h"

namespace {

// Each entry moves the schema one number on; a database records the last it has.
constexpr std::array<const char*, 4> migrations{{
    "CREATE TABLE runs ("
    " id BIGSERIAL PRIMARY KEY,"
    " digest TEXT NOT NULL UNIQUE,"
    " body TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " sent_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " state TEXT NOT NULL DEFAULT 'queued',"
    " reason TEXT NOT NULL DEFAULT '',"
    " name TEXT NOT NULL DEFAULT '',"
    " score BIGINT NOT NULL DEFAULT 0,"
    " stage INTEGER NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " verifications INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX runs_waiting ON runs(state, id);",
    "CREATE INDEX runs_table ON runs(state, score DESC, id);",
    // Categories, one entry per game, and faults of the server's retried later.
    "ALTER TABLE runs ADD COLUMN category TEXT NOT NULL DEFAULT '',"
    " ADD COLUMN same_as BIGINT NOT NULL DEFAULT 0,"
    " ADD COLUMN fault TEXT NOT NULL DEFAULT '',"
    " ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0,"
    " ADD COLUMN retry_at TIMESTAMPTZ NOT NULL DEFAULT now();"
    "UPDATE runs SET category = 'main' WHERE state = 'verified';"
    "DROP INDEX runs_table;"
    "CREATE INDEX runs_table ON runs(state, category, score DESC, id);"
    "CREATE TABLE plays (play TEXT PRIMARY KEY, run BIGINT NOT NULL);",
    // A hidden name stays hidden: its runs verified later are hidden as they are stored.
    "CREATE TABLE hidden_names (name TEXT PRIMARY KEY);"
    "CREATE FUNCTION hide_hidden_names() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF NEW.state = 'verified' AND EXISTS (SELECT 1 FROM hidden_names WHERE name = NEW.name) THEN"
    " NEW.state := 'hidden'; END IF; RETURN NEW; END $$;"
    "CREATE TRIGGER runs_hidden_names BEFORE UPDATE OF state ON runs FOR EACH ROW"
    " EXECUTE FUNCTION hide_hidden_names();",
}};

// Any number that the servers agree on: migrations of one database run one at a time.
constexpr long long migration_lock = 0x5455564b;

// Keeps the runs in PostgreSQL and hands them to verifiers, with the database itself settling
// races between servers. A run is added as queued, claimed with a lease, then finished as verified
// or refused, or put back for a later retry. Most operations are a lambda given to guard, which
// opens a transaction's connection if needed and turns exceptions into failures; a transaction
// left without commit rolls back. Nothing here locks, and a connection carries one transaction at
// a time, so calls on one object must not overlap. migrate must succeed before any other call,
// because it also prepares the statements they run.
class PostgresStorage final : public Storage {
public:
    explicit PostgresStorage(const std::string& address)
        : address_(address), connection_(std::make_unique<pqxx::connection>(address)) {}

    void migrate() {
        pqxx::work work(*connection_);
        // Held until the transaction ends. A second server starting now waits here and then reads
        // the version the first one committed, so it does not repeat the same steps.
        work.exec_params("SELECT pg_advisory_xact_lock($1)", migration_lock);
        work.exec0("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        // An empty version table has no maximum, so COALESCE makes it 0 and the loop starts with
        // the first migration.
        const int current = work.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0].as<int>();
        if (current > static_cast<int>(migrations.size())) {
            throw std::runtime_error("its schema is number " + std::to_string(current) + ", newer than this server knows (" +
                                     std::to_string(migrations.size()) + "): run a newer tuvak-scores");
        }
        // With version 2 recorded, entry 2 runs and is recorded as 3, then entry 3 as 4. Schema
        // changes are transactional in PostgreSQL, so a failure on the way undoes all of them
        // along with their numbers. Entries are found by position: add new ones at the end and
        // never reorder them.
        for (int next = current; next < static_cast<int>(migrations.size()); ++next) {
            work.exec0(migrations[static_cast<std::size_t>(next)]);
            work.exec_params("INSERT INTO schema_version (version) VALUES ($1)", next + 1);
        }
        work.commit();
        // Comes after the commit because the statements name columns that the migrations add, and
        // the server checks those names when it prepares a statement.
        prepare();
    }

    // The unique digest decides whether a text is new. A conflict inserts nothing and returns no
    // row, so the id is looked up and the first row keeps its body, address and state. Refused
    // inserts still use up a sequence number, so ids rise but may have gaps.
    Result<AddedRun> add_run(const std::string& text, const std::string& digest, const std::string& address) override {
        return guard([&] {
            pqxx::work work(*connection_);
            const pqxx::result inserted = work.exec_prepared("add_run", digest, text, address);
            const bool is_new = !inserted.empty();
            const std::int64_t id = is_new ? inserted[0][0].as<std::int64_t>()
                                           : work.exec_prepared1("run_by_digest", digest)[0].as<std::int64_t>();
            work.commit();
            return AddedRun{id, is_new};
        });
    }

    Result<std::optional<StoredRun>> find_run(std::int64_t id) override {
        return guard([&]() -> std::optional<StoredRun> {
            pqxx::read_transaction work(*connection_);
            const pqxx::result rows = work.exec_prepared("find_run", id);
            if (rows.empty()) return std::nullopt;
            // Columns are read by position, so this order must match the select list of find_run
            // in prepare. The 0 between category and same_as is the place, which is worked out
            // just below for verified runs and stays 0 for the others.
            const pqxx::row row = rows[0];
            StoredRun run{id, row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(),
                          row[3].as<std::int64_t>(), row[4].as<std::int32_t>(), row[5].as<std::string>(), 0,
                          row[6].as<std::int64_t>(), row[7].as<std::string>()};
            if (run.state == "verified") {
                run.place = work.exec_prepared1("place", run.category, run.score, id)[0].as<std::int64_t>();
            }
            return run;
        });
    }

    Result<std::optional<std::string>> run_text(std::int64_t id) override {
        return guard([&]() -> std::optional<std::string> {
            pqxx::read_transaction work(*connection_);
            const pqxx::result rows = work.exec_prepared("run_text", id);
            // No row means no such run. A refused run whose body was forgotten still has its row
            // and gives an empty text instead.
            if (rows.empty()) return std::nullopt;
            return rows[0][0].as<std::string>();
        });
    }

    Result<std::vector<TableEntry>> table(const std::string& category, int limit) override {
        return guard([&] {
            pqxx::read_transaction work(*connection_);
            std::vector<TableEntry> entries;
            // The row fields are taken by position here too, so a change to the table query's
            // columns must be made in both places.
            for (const pqxx::row row : work.exec_prepared("table", category, limit)) {
                entries.push_back({row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<std::int64_t>(),
                                   row[3].as<std::int32_t>(), row[4].as<std::string>()});
            }
            return entries;
        });
    }

    Result<std::vector<std::string>> categories() override {
        return guard([&] {
            pqxx::read_transaction work(*connection_);
            std::vector<std::string> names;
            for (const pqxx::row row : work.exec_prepared("categories")) names.push_back(row[0].as<std::string>());
            return names;
        });
    }

    Result<std::int64_t> waiting_count() override {
        return guard([&] {
            pqxx::read_transaction work(*connection_);
            // Counts runs being verified as well as queued ones, including those whose retry time
            // has not come yet.
            return work.exec_prepared1("waiting_count")[0].as<std::int64_t>();
        });
    }

    // Takes the lowest id that is either queued and due, or running with its lease run out. The
    // second case is how a run comes back when its verifier died: with a lease of 300 seconds it
    // can be claimed again after five minutes. No value means that nothing is due.
    Result<std::optional<ClaimedRun>> claim_run(const std::string& worker, int lease_seconds) override {
        return guard([&]() -> std::optional<ClaimedRun> {
            pqxx::work work(*connection_);
            const pqxx::result rows = work.exec_prepared("claim_run", worker, lease_seconds);
            // The claim must be committed before the run is handed out; until then other servers
            // would skip the row only because it is locked, and a rollback would queue it again.
            work.commit();
            if (rows.empty()) return std::nullopt;
            return ClaimedRun{rows[0][0].as<std::int64_t>(), rows[0][1].as<std::string>(), rows[0][2].as<std::int64_t>()};
        });
    }

    // Stores a verdict if the worker still holds the run, and returns false if it does not. A
    // verified game that an earlier run already played is stored as refused: when run 7 repeats
    // run 3, it gets same_as 3 and a reason naming run 3, but keeps its score and category.
    Result<bool> finish_run(std::int64_t id, const std::string& worker, const Verdict& verdict) override {
        return guard([&] {
            pqxx::work work(*connection_);
            std::int64_t same_as = 0;
            // A refused verdict looks up no plays, so a failed run is never called a copy of
            // another. The first play that is known settles it.
            for (const std::string& play : verdict.verified ? verdict.plays : std::vector<std::string>{}) {
                const pqxx::result same = work.exec_prepared("same_play", play);
                if (!same.empty()) same_as = same[0][0].as<std::int64_t>();
                if (same_as != 0) break;
            }
            const bool verified = verdict.verified && same_as == 0;
            const std::string reason =
                same_as != 0 ? "the same game as run " + std::to_string(same_as) + ", verified before" : verdict.reason;
            const pqxx::result done = work.exec_prepared(
                "finish_run", verified ? "verified" : "refused", reason, verdict.name, verdict.score, verdict.stage,
                verdict.verified ? verdict.category : std::string{}, same_as, id, worker);
            // No row changes when the run was claimed by another worker or already finished. The
            // plays are then not kept either, so a verdict that came too late leaves no trace.
            const bool stored = done.affected_rows() == 1;
            // Two servers verifying one game at once: the second insert conflicts and waits for
            // the first's commit, so its run is taken again later and then found the same game.
            if (stored && verified) {
                for (const std::string& play : verdict.plays) {
                    if (work.exec_prepared("keep_play", play, id).affected_rows() != 1) {
                        // Leaving by exception undoes the verdict stored above as well. The run
                        // stays running under this worker until its lease ends, and then claim_run
                        // offers it again.
                        throw std::runtime_error("the game was verified meanwhile by another server");
                    }
                }
            }
            work.commit();
            return stored;
        });
    }

    // Puts a run back in the queue without a verdict, not to be claimed before the delay has
    // passed. Each call adds one to attempts, which claim_run returns with the run. False means
    // the worker no longer held it.
    Result<bool> retry_run(std::int64_t id, const std::string& worker, const std::string& fault,
                           int delay_seconds) override {
        return guard([&] {
            pqxx::work work(*connection_);
            const pqxx::result back = work.exec_prepared("retry_run", fault, delay_seconds, id, worker);
            work.commit();
            return back.affected_rows() == 1;
        });
    }

    Result<FaultCount> fault_count() override {
        return guard([&] {
            pqxx::read_transaction work(*connection_);
            const std::int64_t runs = work.exec_prepared1("fault_count")[0].as<std::int64_t>();
            const pqxx::result last = work.exec_prepared("last_fault");
            // The fault text is empty when no run has one; the query then returns no row, which is
            // not an error.
            return FaultCount{runs, last.empty() ? std::string{} : last[0][0].as<std::string>()};
        });
    }

    Result<std::int64_t> verification_count() override {
        return guard([&] {
            pqxx::read_transaction work(*connection_);
            // Adds up the counters that finish_run raises. Retries do not count, and an empty
            // table gives 0.
            return work.exec_prepared1("verification_count")[0].as<std::int64_t>();
        });
    }

    Result<void> remove_run(std::int64_t id) override {
        return guarded<void>([&]() -> Result<void> {
            pqxx::work work(*connection_);
            // Hidden runs may be removed too. No statement here takes a run out of the removed
            // state, so this is final, though the row and its digest remain.
            const pqxx::result off = work.exec_params(
                "UPDATE runs SET state = 'removed' WHERE id = $1 AND state IN ('verified', 'hidden')", id);
            work.commit();
            if (off.affected_rows() == 1) return {};
            // find_run starts a transaction of its own on the same connection, which is possible
            // only because this one has been committed. Its answer explains why no row matched.
            return not_on_table(id, find_run(id));
        });
    }

    Result<std::int64_t> hide_name(const std::string& name) override {
        return guarded<std::int64_t>([&] {
            pqxx::work work(*connection_);
            // The name is recorded even when it has no entries, since the trigger checks this list
            // whenever a run becomes verified. Hiding a name twice is no error; the second call
            // just counts the entries it moved itself.
            work.exec_params("INSERT INTO hidden_names (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", name);
            const pqxx::result hidden =
                work.exec_params("UPDATE runs SET state = 'hidden' WHERE state = 'verified' AND name = $1", name);
            work.commit();
            return static_cast<std::int64_t>(hidden.affected_rows());
        });
    }

    Result<void> backup(const std::string&) override {
        return failure("a PostgreSQL database is backed up with pg_dump (see docs/scores.md), not by tuvak-scores");
    }

    Result<std::int64_t> forget_refused_bodies(std::int64_t max_age_seconds, std::int64_t max_bytes) override {
        return guarded<std::int64_t>([&] {
            pqxx::work work(*connection_);
            // Blanks the bodies of refused runs that are too old or beyond the byte limit, counted
            // from the newest id down with each row included in its own sum. With a limit of 80
            // and bodies of 40, 30 and 50 bytes, the sums are 40, 70 and 120, so only the oldest
            // goes. Rows stay, so a text sent again is still recognised by its digest. Blank
            // bodies are left out, so the result counts new ones only.
            const pqxx::result forgotten = work.exec_params(
                "UPDATE runs SET body = '' WHERE state = 'refused' AND body <> '' AND "
                "(sent_at < now() - make_interval(secs => $1) OR id IN (SELECT id FROM (SELECT id, "
                "SUM(octet_length(body)) OVER (ORDER BY id DESC) AS newer FROM runs "
                "WHERE state = 'refused' AND body <> '') AS sizes WHERE newer > $2))",
                static_cast<double>(max_age_seconds), max_bytes);
            work.commit();
            return static_cast<std::int64_t>(forgotten.affected_rows());
        });
    }

private:
    // An operation's value, or the database's failure as a message; a connection that broke
    // is opened again for the next operation.
    template <typename Operation>
    auto guard(Operation operation) -> Result<decltype(operation())> {
        try {
            // Prepared statements belong to one session, so a new connection has none until
            // prepare has run on it.
            if (!connection_) {
                connection_ = std::make_unique<pqxx::connection>(address_);
                prepare();
            }
            return operation();
        } catch (const pqxx::broken_connection& e) {
            // The operation's transaction was destroyed while the exception travelled here, so the
            // connection can go. The failed operation is not repeated; the caller gets the
            // failure, and the next call reconnects.
            connection_.reset();
            return failure(std::string("postgresql: ") + e.what());
        } catch (const std::exception& e) {
            return failure(std::string("postgresql: ") + e.what());
        }
    }

    // Runs once for each connection, after the migrations or after reconnecting. Parameters are
    // matched by position, so a changed statement needs its caller changed with it.
    void prepare() {
        pqxx::connection& c = *connection_;
        c.prepare("add_run", "INSERT INTO runs (digest, body, address) VALUES ($1, $2, $3) "
                             "ON CONFLICT (digest) DO NOTHING RETURNING id");
        c.prepare("run_by_digest", "SELECT id FROM runs WHERE digest = $1");
        c.prepare("find_run", "SELECT state, reason, name, score, stage, category, same_as, fault FROM runs WHERE id = $1");
        c.prepare("place", place_query);
        c.prepare("run_text", "SELECT body FROM runs WHERE id = $1");
        c.prepare("table", table_query);
        c.prepare("categories", categories_query);
        c.prepare("waiting_count", "SELECT COUNT(*) FROM runs WHERE state IN ('queued', 'running')");
        // Servers skip the rows another is taking: each run goes to one verifier at a time.
        c.prepare("claim_run",
                  "UPDATE runs SET state = 'running', worker = $1, "
                  "lease_until = now() + make_interval(secs => $2) "
                  "WHERE id = (SELECT id FROM runs WHERE (state = 'queued' AND retry_at <= now()) "
                  "OR (state = 'running' AND lease_until < now()) "
                  "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, body, attempts");
        c.prepare("same_play", same_play_query);
        c.prepare("keep_play", keep_play_query);
        // The worker and state conditions let only the present holder store a verdict. The lease
        // time is not compared, so a late verdict still counts if nobody has claimed the run
        // since. Two verifiers with the same worker name could not be told apart here, so names
        // must differ. Clearing worker makes a second call match nothing.
        c.prepare("finish_run",
                  "UPDATE runs SET state = $1, reason = $2, name = $3, score = $4, stage = $5, category = $6, "
                  "same_as = $7, fault = '', worker = '', verifications = verifications + 1 "
                  "WHERE id = $8 AND worker = $9 AND state = 'running'");
        // Has the same holder check as finish_run. Only the state, fault and retry fields change;
        // the id stays, so a run that is due again goes ahead of newer ones.
        c.prepare("retry_run",
                  "UPDATE runs SET state = 'queued', worker = '', fault = $1, attempts = attempts + 1, "
                  "retry_at = now() + make_interval(secs => $2) WHERE id = $3 AND worker = $4 AND state = 'running'");
        c.prepare("fault_count", fault_count_query);
        c.prepare("last_fault", last_fault_query);
        c.prepare("verification_count", "SELECT COALESCE(SUM(verifications), 0) FROM runs");
    }

    std::string address_;
    // Empty from a broken connection until the next guarded operation opens a new one.
    std::unique_ptr<pqxx::connection> connection_;
};

}  // namespace

// Failing to connect, to migrate or to prepare all end as one message, and the half-opened storage
// is destroyed on the way out. A database at version 5 with four migrations known gives "its
// schema is number 5, newer than this server knows (4)" after the prefix.
Result<std::unique_ptr<Storage>> open_postgres_storage(const std::string& address) {
    try {
        auto storage = std::make_unique<PostgresStorage>(address);
        storage->migrate();
        return std::unique_ptr<Storage>(std::move(storage));
    } catch (const std::exception& e) {
        return failure(std::string("cannot open the PostgreSQL database: ") + e.what());
    }
}

// Words the answer for a removal that matched nothing: the lookup's own failure if it failed, then
// a missing run, then the state that kept it from being removed, as in "run 12 is queued, not on
// the table".
Failure not_on_table(std::int64_t id, const Result<std::optional<StoredRun>>& found) {
    if (!found) return failure(found.error());
    const std::optional<StoredRun>& run = found.value();
    if (!run) return failure("there is no run " + std::to_string(id));
    return failure("run " + std::to_string(id) + " is " + run->state + ", not on the table");
}

Result<std::unique_ptr<Storage>> open_storage(const std::string& where) {
    // The seven characters of "sqlite:" are cut off, so "sqlite:scores.db" opens scores.db. A
    // PostgreSQL address is passed on whole, because its client library reads the scheme as part
    // of the address.
    if (where.starts_with("sqlite:")) return open_sqlite_storage(where.substr(7));
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) return open_postgres_storage(where);
    return failure("the database " + where + " is neither sqlite:FILE nor postgresql://...");
}
