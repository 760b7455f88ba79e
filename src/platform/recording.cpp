// SPDX-License-Identifier: MIT
// The key recording: the session's key changes written as a script while it plays.
#include <string>

#include "platform/program.h"
#include "platform/run_state.h"

namespace {

// Room kept for the END line, so a recording at the cap still ends whole.
constexpr std::size_t end_line_room = 32;

std::string end_line() { return std::to_string(current_run.retraces) + " END\n"; }

void give_up_recording(const std::string& why) {
    abandon_output_file(current_run.record);
    report_problem("recording stopped: " + why + "; " + current_run.record_file + " is as it was; the game goes on");
}

}  // namespace

Result<void> open_recording(const std::string& file, const std::string& head) {
    Run& run = current_run;
    run.record_file = file;
    Result<OutputFile> opened = open_output_file(file);
    if (!opened) return failure("cannot create the key recording " + opened.error(), opened.kind());
    run.record = std::move(opened).value();
    run.recorded_bytes = head.size();
    if (Result<void> written = write_output(run.record, head); !written) give_up_recording(written.error());
    record_keys();
    return {};
}

void record_keys() {
    Run& run = current_run;
    if (run.record.fd < 0 || run.held == run.recorded) return;
    run.recorded = run.held;
    const std::string line = format_script_line(run.retraces, run.held) + '\n';
    // A recording stays one that can be played back: at the script cap it ends there.
    if (run.recorded_bytes + line.size() + end_line_room > max_script_bytes) {
        report_problem("the key recording " + run.record_file + " reached " + std::to_string(max_script_bytes) +
                       " bytes, the most a key script may hold; recording stopped, the game goes on");
        finish_recording();
        return;
    }
    run.recorded_bytes += line.size();
    // A recording that cannot be written is given up; the game in progress goes on.
    if (Result<void> written = write_output(run.record, line); !written) give_up_recording(written.error());
}

// The recording ends here: what it holds is kept, closed by its END line.
void finish_recording() {
    Run& run = current_run;
    if (run.record.fd < 0) return;
    Result<void> done = write_output(run.record, end_line());
    if (done) done = commit_output_file(run.record);
    if (!done) {
        abandon_output_file(run.record);
        report_problem("the key recording was not kept: " + done.error() + "; " + run.record_file + " is as it was");
    }
}

void drop_recording() { abandon_output_file(current_run.record); }
