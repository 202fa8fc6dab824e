// Common ground for tests that run the engine against loopback servers: no proxy from the
// environment, and the debugger lines of the test captured instead of printed.
#pragma once

#include "engine/Session.h"
#include "support/ProxyEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_environment::UnsetProxyEnvironment();
        SetDebugTraceSink([this](const std::string& line) { trace.push_back(line); });
        SetLastError(0);
    }
    void TearDown() override {
        SetDebugTraceSink(nullptr);
        SetTickSourceForTesting(nullptr);
    }

    std::vector<std::string> trace;
};
