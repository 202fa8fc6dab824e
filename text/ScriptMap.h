// Character-for-character mapping between Simplified and Traditional Chinese in local text.
#pragma once

#include <string>
#include <string_view>

enum class ScriptDirection { ToTraditional, ToSimplified };

// Maps every local character that has a counterpart; everything else, invalid bytes included,
// is copied unchanged.
std::string MapScript(std::string_view local, ScriptDirection direction);

// Simplified to Traditional characters and back, one character for one; characters without a
// counterpart, and bytes that are no valid local character, stay as they are. The input ends at
// its first zero byte.
std::string ChsToCht(std::string_view text);
std::string ChtToChs(std::string_view text);
