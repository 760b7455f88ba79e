// SPDX-License-Identifier: MIT
// Sending runs to a score service, in the background: a run waits in the player's folder
// until the service has taken it or refused it with its reason, and what waits is sent at
// the next start. Nothing here stops the game or holds up its end.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/result.h"

// The file in the save folder whose first line may name the service (any letter case).
inline constexpr const char* score_service_file = "scores.url";
// The folder in the save folder where runs wait.
inline constexpr const char* waiting_runs_folder = "runs-waiting";
// Where runs the service refused are kept, each with a NAME.reason beside it.
inline constexpr const char* refused_runs_folder = "runs-refused";

// The service's address: the option's, else the first line of score_service_file in
// save_folder; empty for none. Fails on an option that is no http:// or https:// address;
// a scores.url that cannot be read or holds no such address is reported and sends nothing.
Result<std::string> choose_score_service(const std::string& url_option, const std::string& save_folder);

// How long the sender gives things; tests shorten them.
struct SenderTimes {
    int exchange_deadline_ms = 20000;  // a whole exchange, name lookup included
    int first_back_off_ms = 5000;      // after a failure, doubled after each up to 10 minutes
    int first_poll_ms = 2000;          // the first look for a sent run's verdict
    int end_grace_ms = 1000;           // what can go at once may still go when the game ends
};
// Starts the sender's thread, which first sends the runs waiting in save_folder. A folder
// that cannot hold runs is reported; runs are then sent from memory.
void start_score_sender(const std::string& url, const std::string& save_folder, const SenderTimes& times = {});
// Puts a run in the waiting folder and hands it to the sender's thread; never waits.
void send_run(std::string run);
// Ends the sender within its grace: what was not sent stays waiting for the next start.
void stop_score_sender();
// For tests: waits at most wait_ms until the sender has nothing it could do now (runs held
// back by a back-off count as done); true when it got there.
bool wait_for_score_sender(int wait_ms);
