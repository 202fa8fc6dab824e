// The window program's own command-line options. Qt's options (-platform, -style, ...) are left
// in the argument vector for QApplication.
#pragma once

struct StartOptions {
    bool help = false;
    bool version = false;
    bool configFolder = false; // start in the user's config folder (ConfigFolder.h)
};

// Takes our options out of argv (argc shrinks to match) and returns them; everything else stays,
// in order, for Qt.
StartOptions TakeStartOptions(int& argc, char** argv);

// The text of --help, also the source of the man page.
extern const char* const WindowUsage;
