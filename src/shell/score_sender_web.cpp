// SPDX-License-Identifier: MIT
// The page's sender: the page posts the run to the service it came from, and keeps it in the
// browser's storage while the service cannot be reached.
#include "platform/window_backend.h"
#include "shell/score_sender.h"
#include "shell/score_sender_text.h"

namespace {

bool sending = false;

}  // namespace

Result<std::string> choose_score_service(const std::string& url_option, const std::string&) {
    if (url_option.empty()) return url_option;
    if (const Result<ServiceAddress> checked = parse_service_address(url_option); !checked) return failure(checked.error());
    return url_option;
}

void start_score_sender(const std::string&, const std::string&, const SenderTimes&) { sending = true; }

void send_run(std::string run) {
    if (sending) post_run_to_page(run);
}

void stop_score_sender() { sending = false; }

bool wait_for_score_sender(int) { return true; }
