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
};

struct TableEntry {
    std::int64_t run = 0;
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
};

struct ClaimedRun {
    std::int64_t id = 0;
    std::string text;
};

struct Verdict {
    bool verified = false;
    std::string reason;  // why refused, or what the replay corrected
    std::string name;
    std::int64_t score = 0;
    std::int32_t stage = 0;
};

struct AddedRun {
    std::int64_t id = 0;
    bool is_new = false;  // false: the same bytes were sent before, under this id
};

// Every operation may throw std::exception when the database fails; the service answers 500.
// One object is used by one thread at a time: each server thread that needs one opens its own.
class Storage {
public:
    virtual ~Storage() = default;
    virtual AddedRun add_run(const std::string& text, const std::string& digest, const std::string& address) = 0;
    virtual std::optional<StoredRun> find_run(std::int64_t id) = 0;
    virtual std::optional<std::string> run_text(std::int64_t id) = 0;
    // Verified runs, best score first (the earlier run first among equals).
    virtual std::vector<TableEntry> table(int limit) = 0;
    virtual std::int64_t waiting_count() = 0;
    // The oldest run waiting, or one whose verifier's lease ran out (it died): now this
    // worker's for lease_seconds.
    virtual std::optional<ClaimedRun> claim_run(const std::string& worker, int lease_seconds) = 0;
    // Stores the verdict if the worker still holds the run; false when another took it over.
    virtual bool finish_run(std::int64_t id, const std::string& worker, const Verdict& verdict) = 0;
    // Puts a run the worker holds back in the queue (the server stops).
    virtual void release_run(std::int64_t id, const std::string& worker) = 0;
    // How many times runs were verified in all: one per run when none was done twice.
    virtual std::int64_t verification_count() = 0;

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
Failure not_on_table(std::int64_t id, const std::optional<StoredRun>& run);

// The operation's result, or the exception it threw as a failure.
template <typename T, typename Operation>
Result<T> guarded(Operation operation) {
    try {
        return operation();
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}
