/*
 * Holds the help text and picks the program's own switches out of the argument vector.
 * TakeStartOptions sets a flag for each switch it knows and moves the other arguments down over
 * the gap, so Qt finds a shorter vector without them.
 */
#include "ui/StartOptions.h"

#include <cstring>

const char* const WindowUsage =
    "Usage: wendrop [OPTION]...\n"
    "Sends one HTTP request by hand and shows exactly what comes back: the window takes a URL,\n"
    "the method, a Referer, POST data, cookies and custom headers, and shows the response's\n"
    "headers, its cookies and its body decoded from the character set it came in.\n"
    "\n"
    "The custom header list CustomHead.ini is read from and saved to the working directory.\n"
    "\n"
    "Options:\n"
    "      --config-folder  start in the user's config folder, $XDG_CONFIG_HOME/wendrop\n"
    "                       (~/.config/wendrop when XDG_CONFIG_HOME is not set), made if\n"
    "                       missing, so that CustomHead.ini is kept there; the desktop menu\n"
    "                       entry starts the program this way\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the program's name and version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME or -style NAME, are accepted too.\n";

StartOptions TakeStartOptions(int& argc, char** argv) {
    StartOptions options;
    // The program's name in argv[0] is kept unexamined; with argc 0 nothing is read.
    int kept = argc > 0 ? 1 : 0;
    // Moving in place works because kept never passes i: with "wendrop -h -style x", "-style"
    // moves to slot 1, "x" to slot 2, and argc becomes 3.
    for (int i = kept; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            options.help = true;
        else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0)
            options.version = true;
        else if (std::strcmp(arg, "--config-folder") == 0)
            options.configFolder = true;
        else
            argv[kept++] = argv[i];
    }
    // QApplication, like main, expects argv[argc] to be the null pointer.
    if (kept < argc) argv[kept] = nullptr;
    argc = kept;
    return options;
}
