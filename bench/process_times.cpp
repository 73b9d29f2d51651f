// Whole-process timings of commands started in turn, round after round, so
// that a machine that slows down or speeds up over the minutes weighs on
// every command alike. Each command runs in an empty folder with its output
// thrown away; wall time is taken around posix_spawn and waitpid, CPU time
// (user and system) from the child's resource usage. Prints the medians and
// their ratios to the first command, normally /bin/true.
//   molvane_process_times [--rounds N] -- COMMAND [ARGS...] [-- COMMAND ...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::vector<char*> argv;  // null-terminated
    std::string text;
    std::vector<double> wall;  // ms
    std::vector<double> cpu;   // ms
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Milliseconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

bool RunOnce(Command& command, const posix_spawn_file_actions_t& actions)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const auto end = std::chrono::steady_clock::now();
    command.wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    command.cpu.push_back(Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 300;
    std::vector<Command> commands;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (!commands.empty()) {
            commands.back().argv.push_back(argv[i]);
            commands.back().text += (commands.back().text.empty() ? "" : " ") + std::string(argv[i]);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] -- COMMAND [ARGS...] [-- COMMAND ...]\n", argv[0]);
            return 2;
        }
    }
    std::erase_if(commands, [](const Command& c) { return c.argv.empty(); });
    if (commands.empty()) {
        std::fprintf(stderr, "usage: %s [--rounds N] -- COMMAND [ARGS...] [-- COMMAND ...]\n", argv[0]);
        return 2;
    }
    for (Command& command : commands)
        command.argv.push_back(nullptr);

    char folder[] = "/tmp/molvane_times.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder);

    // One untimed round first, so that every program is in the page cache.
    bool ok = true;
    for (int round = 0; round <= rounds && ok; ++round) {
        for (Command& command : commands) {
            if (!RunOnce(command, actions)) {
                std::fprintf(stderr, "%s did not run to a clean exit\n", command.text.c_str());
                ok = false;
                break;
            }
            if (round == 0) {
                command.wall.clear();
                command.cpu.clear();
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    rmdir(folder);
    if (!ok)
        return 1;

    const double baseWall = Median(commands.front().wall);
    const double baseCpu = Median(commands.front().cpu);
    std::printf("%d rounds, medians\n", rounds);
    std::printf("%10s %8s %10s %8s  %s\n", "wall ms", "ratio", "CPU ms", "ratio", "command");
    for (const Command& command : commands) {
        const double wall = Median(command.wall);
        const double cpu = Median(command.cpu);
        std::printf("%10.3f %7.2fx %10.3f %7.2fx  %s\n", wall, wall / baseWall, cpu, baseCpu > 0 ? cpu / baseCpu : 0.0,
                    command.text.c_str());
    }
    return 0;
}
