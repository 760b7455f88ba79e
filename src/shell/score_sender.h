// SPDX-License-Identifier: MIT
// Sending runs to a score service, in the background: a run waits in the player's folder
// until the service has it, and what waits is sent at the next start.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/result.h"

// The file in the save folder whose first line may name the service.
inline constexpr const char* score_service_file = "scores.url";
// The folder in the save folder where runs wait.
inline constexpr const char* waiting_runs_folder = "runs-waiting";

// The service's address: the option's, else the first line of score_service_file in
// save_folder; empty for none. Fails on an address that is not http:// or https://.
Result<std::string> choose_score_service(const std::string& url_option, const std::string& save_folder);

// Starts the sender's thread, which first sends the runs waiting in save_folder.
Result<void> start_score_sender(const std::string& url, const std::string& save_folder);
// Puts a run in the waiting folder and hands it to the sender's thread; never waits.
void send_run(std::string run);
// Lets the sender finish what it has (each try ends within its timeouts) and joins it.
void stop_score_sender();
