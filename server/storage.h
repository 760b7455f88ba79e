// SPDX-License-Identifier: MIT
// The score service's records, and the one interface both databases give: the runs as sent,
// the queue of runs to verify (shared by every server on the database), and the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/result.h"

struct StoredRun {
    std::int64_t id = 0;
    std::string state;  // queued, running (a verifier has it), verified, refused
    std::string reason;
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
    std::string category;     // of a verified run
    std::int64_t place = 0;   // a verified run's rank in its category
    std::int64_t same_as = 0;  // the verified run a refused one was the same game as
    std::string fault;        // why the server could not verify it yet; it is tried again
};

struct TableEntry {
    std::int64_t run = 0;
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
    std::string category;
};

struct ClaimedRun {
    std::int64_t id = 0;
    std::string text;
    std::int64_t attempts = 0;  // times the server failed at it before
};

struct Verdict {
    bool verified = false;
    std::string reason;  // why refused, or what the replay corrected
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
    std::string category = "main";
    // The game's play, told three ways (see play_identities): a verified run that shares any
    // of them with one on the table is that game again.
    std::vector<std::string> plays;
};

struct AddedRun {
    std::int64_t id = 0;
    bool is_new = false;  // false: the same run was sent before, under this id
};

struct FaultCount {
    std::int64_t runs = 0;  // runs waiting to be tried again after a fault of the server's
    std::string last;       // the latest such fault
};

// The table's order, written once for both databases: best score first, the earlier run
// first among equals. $1 category, $2 limit.
inline constexpr const char* table_query =
    "SELECT id, name, score, stage, category FROM runs WHERE state = 'verified' AND category = $1 "
    "ORDER BY score DESC, id LIMIT $2";
// A verified run's place in that order: $1 category, $2 score, $3 id.
inline constexpr const char* place_query =
    "SELECT COUNT(*) + 1 FROM runs WHERE state = 'verified' AND category = $1 AND (score > $2 OR (score = $2 AND id < $3))";
inline constexpr const char* categories_query =
    "SELECT category FROM runs WHERE state = 'verified' GROUP BY category ORDER BY category = 'main' DESC, category";

// The verified run that played a game ($1 one of its plays), and a play kept ($1 play, $2 run).
inline constexpr const char* same_play_query = "SELECT run FROM plays WHERE play = $1";
inline constexpr const char* keep_play_query = "INSERT INTO plays (play, run) VALUES ($1, $2) ON CONFLICT (play) DO NOTHING";
inline constexpr const char* fault_count_query =
    "SELECT COUNT(*) FROM runs WHERE fault <> '' AND state IN ('queued', 'running')";
inline constexpr const char* last_fault_query =
    "SELECT fault FROM runs WHERE fault <> '' AND state IN ('queued', 'running') ORDER BY id DESC LIMIT 1";

// Each operation fails with the database's message when the database fails. One object is
// used by one thread at a time: each server thread that needs one opens its own.
class Storage {
public:
    virtual ~Storage() = default;
    // Keeps a run; one whose digest is known is that run again.
    virtual Result<AddedRun> add_run(const std::string& text, const std::string& digest, const std::string& address) = 0;
    virtual Result<std::optional<StoredRun>> find_run(std::int64_t id) = 0;
    virtual Result<std::optional<std::string>> run_text(std::int64_t id) = 0;
    // Verified runs of a category in table order.
    virtual Result<std::vector<TableEntry>> table(const std::string& category, int limit) = 0;
    // The categories that hold verified runs, main first.
    virtual Result<std::vector<std::string>> categories() = 0;
    virtual Result<std::int64_t> waiting_count() = 0;
    // The oldest run due (waiting, its retry time passed, or one whose verifier's lease ran
    // out: it died): now this worker's for lease_seconds.
    virtual Result<std::optional<ClaimedRun>> claim_run(const std::string& worker, int lease_seconds) = 0;
    // Stores the verdict if the worker still holds the run; false when another took it over.
    // A verified run whose game is already on the table is refused as the same game: the
    // first verified keeps its place (the plays table holds each play once).
    virtual Result<bool> finish_run(std::int64_t id, const std::string& worker, const Verdict& verdict) = 0;
    // Puts a run the worker holds back in the queue after a fault of the server's, due again
    // in delay_seconds.
    virtual Result<bool> retry_run(std::int64_t id, const std::string& worker, const std::string& fault,
                                   int delay_seconds) = 0;
    virtual Result<FaultCount> fault_count() = 0;
    // How many times runs were verified in all: one per run when none was done twice.
    virtual Result<std::int64_t> verification_count() = 0;

    // The operator's tools and the keeping of refused runs; these never throw.
    // Takes a verified run off the table (its state becomes removed); the run stays on record.
    virtual Result<void> remove_run(std::int64_t id) = 0;
    // Hides every entry under this name, now and to come (their state becomes hidden); how
    // many were on the table.
    virtual Result<std::int64_t> hide_name(const std::string& name) = 0;
    // A consistent copy of the whole database in file, taken while servers run.
    virtual Result<void> backup(const std::string& file) = 0;
    // Empties the bodies of refused runs sent more than max_age_seconds ago, and of older ones
    // past the newest max_bytes; how many were emptied.
    virtual Result<std::int64_t> forget_refused_bodies(std::int64_t max_age_seconds, std::int64_t max_bytes) = 0;
};

// "sqlite:FILE" (the default, one file in WAL mode) or "postgresql://..." (a libpq address).
// Opening applies the numbered migrations the database lacks, and fails on a database whose
// schema is newer than this program knows.
Result<std::unique_ptr<Storage>> open_storage(const std::string& where);
Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string& file);
Result<std::unique_ptr<Storage>> open_postgres_storage(const std::string& address);

// Why remove_run found nothing to take off the table.
Failure not_on_table(std::int64_t id, const Result<std::optional<StoredRun>>& found);

// The operation's result, or the exception it threw as a failure.
template <typename T, typename Operation>
Result<T> guarded(Operation operation) {
    try {
        return operation();
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}
