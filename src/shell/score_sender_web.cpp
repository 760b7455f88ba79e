// SPDX-License-Identifier: MIT
// The page's sender: the page posts the run to the service it came from, and keeps it in the
// browser's storage while the service cannot be reached.
#include "platform/window_backend.h"
#include "shell/score_sender.h"

namespace {

bool sending = false;

}  // namespace

Result<std::string> choose_score_service(const std::string& url_option, const std::string&) {
    if (!url_option.empty() && !url_option.starts_with("http://") && !url_option.starts_with("https://")) {
        return failure("the score service " + url_option + " is not an http:// or https:// address");
    }
    return url_option;
}

Result<void> start_score_sender(const std::string&, const std::string&) {
    sending = true;
    return {};
}

void send_run(std::string run) {
    if (sending) post_run_to_page(run);
}

void stop_score_sender() { sending = false; }
