// Reading a whole file as bytes, for the files a user names (CustomHead.ini, a POST body file).
#pragma once

#include <filesystem>
#include <string>

// Reads every byte of the file at `path` into `bytes`. False, with the system's error number in
// `error` and `bytes` empty, when it cannot be opened or read. The file is opened without
// blocking, so a FIFO there reads as what is in it now (nothing without a writer) instead of
// waiting for more; a directory fails with EISDIR.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error);
