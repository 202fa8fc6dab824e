// Character-for-character mapping between Simplified and Traditional Chinese in local text.
#pragma once

#include <string>
#include <string_view>

enum class ScriptDirection { ToTraditional, ToSimplified };

// Maps every local character that has a counterpart; everything else, invalid bytes included,
// is copied unchanged.
std::string MapScript(std::string_view local, ScriptDirection direction);
