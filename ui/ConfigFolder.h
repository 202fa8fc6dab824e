// The user's config folder for the window program: $XDG_CONFIG_HOME/wendrop, or
// ~/.config/wendrop when that is not set. Started from the desktop menu, the program works there,
// so that CustomHead.ini has one home whatever folder the menu starts programs in.
#pragma once

#include <filesystem>
#include <string>

// The folder for these environment values (null when unset); empty when there is no home folder
// to fall back on. A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
std::filesystem::path ConfigFolderPath(const char* xdgConfigHome, const char* home);

// Makes the config folder and any missing parent (mode 0700: header lists can hold cookies and
// tokens) and makes it the working directory. False, with a message for the user, when either
// step fails.
bool EnterConfigFolder(std::string& error);
