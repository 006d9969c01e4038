// The headless back end, for scripts, pipes and CI: text screens go to standard
// output as UTF-8 text, the graphics page stays in memory, polls deliver no key,
// a wait for an answer takes the next byte of standard input (carriage returns
// and line feeds skipped), and the speaker is silent.
#pragma once

#include <cstdio>
#include <memory>

#include "backends/common/Backend.h"
#include "backends/common/BackendParts.h"

namespace pixmar::platform {

class HeadlessBackend final : public Backend, private KeyDevice, private Speaker, private Messages {
public:
    // Text goes to `out`, questions and errors to `err`, answers come from `inFd`.
    HeadlessBackend(std::string programName, std::FILE* out, std::FILE* err, int inFd,
                    bool colours);
    Platform& platform() override { return parts_.platform; }
    FileError finishTextOutput() override {
        parts_.text.flush();
        return parts_.text.failure();
    }

private:
    void service(KeyQueue&) override {}
    bool waitForKey(KeyQueue& queue, std::string_view question) override;
    void click(int) override {}
    void error(std::string_view text) override;
    void summary(std::string_view text) override;

    std::FILE* err_;
    int inFd_;
    BackendParts parts_;
};

}  // namespace pixmar::platform
