// What an import could not carry, and why one failed, in words: English for wendrop-cli and
// Chinese for the window, from one table so that both say the same thing. UTF-8.
#pragma once

#include "core/ImportedRequest.h"

#include <string>

enum class Words { English, Chinese };

std::string GapText(const ImportGap& gap, Words words);
std::string ErrorText(const ImportError& error, Words words);
