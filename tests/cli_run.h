#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"

namespace molvane::testing {

// What one run of the command line wrote and returned.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line in process, as "molvane-cli ARGS...".
inline CliRun RunInProcess(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"molvane-cli"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.status = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace molvane::testing
