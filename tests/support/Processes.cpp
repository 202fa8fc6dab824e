/*
 * Runs shell commands to their end, handles small files and temporary folders, and starts and
 * stops background programs for tests. A background program begins in SpawnLogged, whose pid then
 * goes to Ended or StopProcess. Both collect the exit status through waitpid, so a pid reported as
 * ended is used up and must not be passed on again. The command helpers report success as an empty
 * string.
 */
#include "support/Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace testing_process {

namespace {

using Clock = std::chrono::steady_clock;
// How often a wait for a child looks again; short against every limit the tests use.
constexpr auto PollInterval = std::chrono::milliseconds(10);

// True once the child has ended, looking until `deadline`.
bool EndedBy(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        if (Ended(pid)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(PollInterval);
    }
}

} // namespace

std::string RunCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "cannot run: " + command;
    std::string output;
    char buffer[4096];
    // Reading up to the end of the output before pclose keeps the command from blocking on a full
    // pipe.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    if (status == 0) return {};
    // The number is the raw wait status, so an exit code of 1 shows as 256.
    return "command failed (status " + std::to_string(status) + "): " + command + "\n" + output;
}

std::string RunCommands(const std::vector<std::string>& commands) {
    // Stops at the first failure; later commands may depend on earlier ones and are not run.
    for (const std::string& command : commands)
        if (std::string error = RunCommand(command); !error.empty()) return error;
    return {};
}

std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing before the check brings out write errors that buffering would hide; a failed open
    // gives false too.
    return static_cast<bool>(out.flush());
}

std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

pid_t SpawnLogged(const std::vector<std::string>& args, const std::filesystem::path& logFile,
                  bool newProcessGroup) {
    if (args.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> copies = args; // posix_spawn takes char*, not const char*
    std::vector<char*> argv;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order added: standard output must already be the log when standard
    // error is made a copy of it. Both then share one file position.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (newProcessGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid its group id, which is how StopProcess recognises a
        // leader.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawnp returns its error instead of setting errno. It is stored after the cleanup
        // calls so that they cannot overwrite it.
        errno = spawned;
        return -1;
    }
    return pid;
}

bool Ended(pid_t pid, std::string* how) {
    int status = 0;
    // With WNOHANG the result is 0 while the child runs and -1 for a pid that is no child or was
    // already collected; both give false.
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    if (how)
        *how = WIFEXITED(status) ? "with code " + std::to_string(WEXITSTATUS(status))
                                 : "on signal " + std::to_string(WTERMSIG(status));
    return true;
}

bool StopProcess(pid_t pid, std::chrono::milliseconds limit) {
    // To kill, 0 and -1 mean whole sets of processes, and -1 is what a failed SpawnLogged returns.
    if (pid <= 0) return true;
    // A leader of its own group may have left children (nginx workers) that must go with it.
    const bool leadsGroup = getpgid(pid) == pid;
    kill(pid, SIGTERM);
    if (EndedBy(pid, Clock::now() + limit)) return true;
    // A negative pid signals the whole group: -1234 reaches each process in group 1234.
    kill(leadsGroup ? -pid : pid, SIGKILL);
    // The limit starts afresh, so a stubborn child can take twice `limit` in all.
    return EndedBy(pid, Clock::now() + limit);
}

} // namespace testing_process
