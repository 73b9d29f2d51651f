#pragma once

#include <ostream>
#include <string>

#include "cli/cli_options.h"
#include "element_data/message_sink.h"

namespace molvane::cli {

// Runs the analysis (or lists the elements, or explains a scan) and writes
// the result to out or to options.outputPath. Returns the exit status.
int Run(const CliOptions& options, std::ostream& out, std::ostream& err);

// ParseCommandLine, then Run: the whole program.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Core messages go to stderr, one "molvane-cli: " line per line of text.
class StreamMessageSink final : public MessageSink {
public:
    explicit StreamMessageSink(std::ostream& err) : err_(err) {}
    void ShowMessage(const std::string& text) override;

private:
    std::ostream& err_;
};

}  // namespace molvane::cli
