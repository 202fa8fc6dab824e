// Reading a whole file as bytes, for the files a user names (CustomHead.ini, a POST body file).
#pragma once

#include <filesystem>
#include <string>

// How far a file that is no regular file (a FIFO, a terminal, a device) is read. The window reads
// what is there now, so that a FIFO in place of CustomHead.ini cannot hang it; wendrop-cli reads
// to the end, as a command-line user expects of `--data-file <(...)` or a terminal.
enum class ReadUntil { Now, End };

// Reads every byte of the file at `path` into `bytes`. False, with the system's error number in
// `error` and `bytes` empty, when it cannot be opened or read; a directory fails with EISDIR.
// With ReadUntil::Now the file is opened without blocking, so a FIFO there reads as what is in it
// now (nothing without a writer); with ReadUntil::End its open waits for a writer and its reads
// go on to the end.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error,
                   ReadUntil until = ReadUntil::Now);

// Every byte read from the open descriptor `fd` until its end (standard input), waiting for more
// whenever the descriptor has none ready. False, with the system's error number in `error` and
// `bytes` empty, when a read fails. The descriptor stays open.
bool ReadDescriptorBytes(int fd, std::string& bytes, int& error);
