// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

// Nothing to show and nothing to wait for: the run goes as fast as the game can draw.
class HeadlessBackend final : public Backend {
public:
    Result<void> open(int /*flags*/) override { return {}; }
    void retrace(std::int64_t /*n*/, const std::uint8_t* /*page*/,
                 const std::array<Rgb8, 256>& /*palette*/) override {}
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }
