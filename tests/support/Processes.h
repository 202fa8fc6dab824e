// Child processes and files for tests that drive real programs (openssl, nginx): commands run to
// completion, servers spawned with their output in a log file, and every wait bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_process {

// Runs a shell command; "" on success, otherwise the command, its exit status and its output.
std::string RunCommand(const std::string& command);
// Runs the commands in order and stops at the first failure; "" or what RunCommand said of it.
std::string RunCommands(const std::vector<std::string>& commands);
// The whole file as bytes; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with `bytes`; false when it could not be written.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);
// A new directory /tmp/<prefix>.XXXXXX that only this user may enter; empty when none could be made.
std::filesystem::path MakeTempDir(const std::string& prefix);
// Starts args[0] (searched on PATH when it has no slash) with stdin from /dev/null and stdout and
// stderr into `logFile`, in a process group of its own if asked; the pid, or -1 with errno set.
pid_t SpawnLogged(const std::vector<std::string>& args, const std::filesystem::path& logFile,
                  bool newProcessGroup);
// True, and the child reaped, once it has ended; `how` then says "with code N" or "on signal N".
bool Ended(pid_t pid, std::string* how = nullptr);
// SIGTERM, then after `limit` SIGKILL to the child (its whole group when it leads one); false if
// it was still not reaped after a second `limit`.
bool StopProcess(pid_t pid, std::chrono::milliseconds limit);

} // namespace testing_process
