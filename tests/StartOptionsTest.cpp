// The window program's own options and its config folder, without starting Qt.
#include "ui/StartOptions.h"
#include "support/Processes.h"
#include "ui/ConfigFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Taken {
    StartOptions options;
    std::vector<std::string> left; // what Qt gets, the program name first
};

// Builds an argument list like the one main receives and runs TakeStartOptions on it, which takes
// our options out by lowering argc and closing the gaps in argv.
Taken Take(std::vector<std::string> args) {
    args.insert(args.begin(), "wendrop");
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here on; the program name
    // therefore has to be inserted before this loop.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The closing null pointer is not counted in argc. For --help alone argc drops from 2 to 1,
    // and argv[1] must then be null.
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    Taken taken{TakeStartOptions(argc, argv.data()), {}};
    for (int i = 0; i < argc; ++i)
        taken.left.emplace_back(argv[static_cast<size_t>(i)]);
    EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr) << "argv[argc] must stay the null pointer";
    return taken;
}

// Restores the working directory and an environment variable when a test ends.
class InFolder {
  public:
    InFolder() : before_(fs::current_path()) {}
    // Runs even when an ASSERT leaves the test early. The working directory belongs to the whole
    // process, so a change would otherwise carry over into later tests.
    ~InFolder() { fs::current_path(before_); }

  private:
    fs::path before_;
};

class EnvValue {
  public:
    EnvValue(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. A
        // null value removes the variable while this object lives.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvValue() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

  private:
    // Kept as a pointer, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::string old_;
};

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A failed
// stat gives 0, which matches none of the modes expected below.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(StartOptions, OurOptionsAreTakenAndQtsAreLeftInOrder) {
    struct Case {
        std::vector<std::string> args;
        bool help, version, configFolder;
        std::vector<std::string> left;
    } const cases[] = {
        {{}, false, false, false, {"wendrop"}},
        {{"--help"}, true, false, false, {"wendrop"}},
        {{"-h"}, true, false, false, {"wendrop"}},
        {{"--version"}, false, true, false, {"wendrop"}},
        {{"-V"}, false, true, false, {"wendrop"}},
        {{"--config-folder"}, false, false, true, {"wendrop"}},
        {{"-platform", "offscreen", "--config-folder", "-style", "Fusion"},
         false,
         false,
         true,
         {"wendrop", "-platform", "offscreen", "-style", "Fusion"}},
        // Only whole words count: a longer option is Qt's business.
        {{"--config-folders", "--helper"}, false, false, false, {"wendrop", "--config-folders", "--helper"}},
    };
    for (const Case& c : cases) {
        const Taken taken = Take(c.args);
        EXPECT_EQ(taken.options.help, c.help) << testing::PrintToString(c.args);
        EXPECT_EQ(taken.options.version, c.version) << testing::PrintToString(c.args);
        EXPECT_EQ(taken.options.configFolder, c.configFolder) << testing::PrintToString(c.args);
        EXPECT_EQ(taken.left, c.left);
    }
}

// An absolute XDG value wins, then .config under HOME; with neither, the path is empty. Both
// values are arguments, so the table leaves the real environment alone.
TEST(ConfigFolder, FollowsXdgConfigHomeAndFallsBackToDotConfig) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } const cases[] = {
        {"/xdg", "/home/u", "/xdg/wendrop"},
        {"/xdg/", "/home/u", "/xdg/wendrop"},
        {nullptr, "/home/u", "/home/u/.config/wendrop"},
        {"", "/home/u", "/home/u/.config/wendrop"},
        {"relative/cfg", "/home/u", "/home/u/.config/wendrop"}, // not absolute: ignored
        {"/xdg", nullptr, "/xdg/wendrop"},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    // Both sides are normalized, so differences in spelling such as a doubled slash do not count.
    // The labels stand in for null pointers, which must not be streamed as text.
    for (const Case& c : cases)
        EXPECT_EQ(ConfigFolderPath(c.xdg, c.home).lexically_normal(), fs::path(c.expected).lexically_normal())
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(ConfigFolder, FirstStartMakesTheFolderAndItsParentsPrivateAndEntersIt) {
    const fs::path root = testing_process::MakeTempDir("wendrop-config");
    ASSERT_FALSE(root.empty());
    InFolder restore;
    // Neither a nor b exists yet, so one call has to create three levels.
    EnvValue xdg("XDG_CONFIG_HOME", (root / "a" / "b").c_str());

    std::string error;
    ASSERT_TRUE(EnterConfigFolder(error)) << error;
    EXPECT_EQ(fs::current_path(), root / "a" / "b" / "wendrop");
    for (const fs::path& made : {root / "a", root / "a" / "b", root / "a" / "b" / "wendrop"})
        EXPECT_EQ(ModeOf(made), S_IRWXU) << made;

    // A later start finds the folder, leaves it as the user set it, and enters it again.
    fs::current_path(root);
    // 0750 differs from the 0700 given at creation, so a start that reset the mode would show.
    ASSERT_EQ(::chmod((root / "a" / "b" / "wendrop").c_str(), 0750), 0);
    ASSERT_TRUE(EnterConfigFolder(error)) << error;
    EXPECT_EQ(fs::current_path(), root / "a" / "b" / "wendrop");
    EXPECT_EQ(ModeOf(root / "a" / "b" / "wendrop"), 0750u);
    fs::remove_all(root);
}

TEST(ConfigFolder, AFileInTheWayIsReportedAndTheWorkingDirectoryStays) {
    const fs::path root = testing_process::MakeTempDir("wendrop-config");
    ASSERT_FALSE(root.empty());
    InFolder restore;
    fs::current_path(root);
    ASSERT_TRUE(testing_process::WriteFile(root / "file", "x"));
    ASSERT_TRUE(fs::create_directory(root / "xdg"));
    ASSERT_TRUE(testing_process::WriteFile(root / "xdg" / "wendrop", "x"));

    // The first value fails because it is itself a file, the second because wendrop inside it is
    // one. The expected text ends with the XDG part of the path, so it fits both messages.
    for (const fs::path& xdg : {root / "file", root / "xdg"}) {
        EnvValue env("XDG_CONFIG_HOME", xdg.c_str());
        std::string error;
        EXPECT_FALSE(EnterConfigFolder(error)) << xdg;
        EXPECT_NE(error.find("Cannot create folder \"" + xdg.string()), std::string::npos) << error;
        EXPECT_EQ(fs::current_path(), root);
    }
    fs::remove_all(root);
}

TEST(ConfigFolder, WithoutXdgConfigHomeTheHomeFolderIsUsed) {
    const fs::path root = testing_process::MakeTempDir("wendrop-home");
    ASSERT_FALSE(root.empty());
    InFolder restore;
    EnvValue xdg("XDG_CONFIG_HOME", nullptr);
    // HOME points to a new temporary folder, so .config has to be created too and the user's real
    // home is not involved.
    EnvValue home("HOME", root.c_str());

    std::string error;
    ASSERT_TRUE(EnterConfigFolder(error)) << error;
    EXPECT_EQ(fs::current_path(), root / ".config" / "wendrop");
    fs::remove_all(root);
}
