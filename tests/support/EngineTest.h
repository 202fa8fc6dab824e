// Common ground for tests that run the engine against loopback servers: no proxy from the
// environment, and the debugger lines of the test captured instead of printed.
#pragma once

#include "engine/WinHttp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        SetDebugTraceSink([this](const std::string& line) { trace.push_back(line); });
        SetLastError(0);
    }
    void TearDown() override {
        SetDebugTraceSink(nullptr);
        SetTickSourceForTesting(nullptr);
    }

    std::vector<std::string> trace;
};
