// What gets installed beside the programs agrees with the programs: the window answers --help and
// --version without a display (help2man runs it while building), the desktop entry starts it in
// the config folder, the man pages render, and the bash completion offers exactly the options
// wendrop-cli's --help lists.
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct ShellResult {
    int status = -1;
    std::string out;
};

// Runs a shell command (bounded by timeout(1)) and collects its standard output.
ShellResult RunShell(const std::string& command) {
    ShellResult run;
    FILE* pipe = popen(("timeout 60 " + command).c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    run.status = pclose(pipe);
    return run;
}

// One shell word holding `text` as it is.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// wendrop-cli's options as its --help shows them: the first column of each line that starts,
// after blanks, with "-"; a name in capitals after the options is the value an option takes.
struct HelpOption {
    std::vector<std::string> names;
    std::string value; // "" for a switch
};

std::vector<HelpOption> CliHelpOptions() {
    const ShellResult help = RunShell(Quoted(WENDROP_CLI_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    std::vector<HelpOption> options;
    for (const std::string& line : Lines(help.out)) {
        const size_t start = line.find_first_not_of(' ');
        if (start == 0 || start == std::string::npos || line[start] != '-') continue;
        const size_t gap = line.find("  ", start);
        std::istringstream column(
            line.substr(start, gap == std::string::npos ? std::string::npos : gap - start));
        HelpOption option;
        for (std::string word; column >> word;) {
            if (word.back() == ',') word.pop_back();
            if (word.front() == '-')
                option.names.push_back(word);
            else if (option.value.empty())
                option.value = word;
        }
        options.push_back(option);
    }
    return options;
}

using Words = std::vector<std::string>;
using Offer = std::set<std::string>;

// What the completion offers for each list of words (the last one is the word under the cursor),
// all completed in one shell.
std::vector<Offer> CompleteAll(const std::vector<Words>& cases) {
    const std::string caseEnd = "@@";
    std::string script = "source " + Quoted(WENDROP_COMPLETION) + "\n";
    for (const Words& words : cases) {
        script += "COMP_WORDS=(";
        for (const std::string& word : words)
            script += Quoted(word) + " ";
        script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                  "; _wendrop_cli; printf '%s\\n' \"${COMPREPLY[@]}\" " + caseEnd + "\n";
    }
    const ShellResult run = RunShell("bash --norc --noprofile -c " + Quoted(script));
    EXPECT_EQ(run.status, 0) << script;
    std::vector<Offer> offers(1);
    for (const std::string& line : Lines(run.out)) {
        if (line == caseEnd)
            offers.emplace_back();
        else
            offers.back().insert(line);
    }
    offers.pop_back();
    EXPECT_EQ(offers.size(), cases.size()) << run.out;
    offers.resize(cases.size());
    return offers;
}

std::string DesktopEntryValue(const std::string& key) {
    const std::string entry = testing_process::ReadFile(fs::path(WENDROP_DIST_DIR) / "wendrop.desktop");
    std::smatch match;
    if (!std::regex_search(entry, match, std::regex("(^|\n)" + key + "=([^\n]*)"))) return {};
    return match[2];
}

} // namespace

TEST(WindowProgram, AnswersVersionAndHelpWithoutADisplay) {
    // With the X11 platform and no display, starting Qt would fail: the answers must come first.
    const std::string program =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + Quoted(WENDROP_PATH);
    const ShellResult version = RunShell(program + " --version 2>&1");
    EXPECT_EQ(version.status, 0) << version.out;
    EXPECT_EQ(version.out, "wendrop " WENDROP_VERSION "\n");

    const ShellResult help = RunShell(program + " -h 2>&1");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_EQ(help.out.rfind("Usage: wendrop ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--config-folder"), std::string::npos);
}

TEST(DesktopEntry, IsValidAndNamesTheInstalledIcon) {
    const ShellResult validate =
        RunShell("desktop-file-validate " + Quoted(WENDROP_DIST_DIR "/wendrop.desktop") + " 2>&1");
    EXPECT_EQ(validate.status, 0) << validate.out;
    // Hints (such as two main categories, which we want) are fine; warnings and errors are not.
    EXPECT_EQ(validate.out.find("warning"), std::string::npos) << validate.out;
    EXPECT_EQ(validate.out.find("error"), std::string::npos) << validate.out;
    EXPECT_TRUE(fs::is_regular_file(fs::path(WENDROP_DIST_DIR) / (DesktopEntryValue("Icon") + ".svg")));
}

TEST(DesktopEntry, StartsTheWindowInTheConfigFolderItMakes) {
    const fs::path root = testing_process::MakeTempDir("wendrop-desktop");
    ASSERT_FALSE(root.empty());
    const fs::path xdg = root / "new" / "config";
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", xdg.c_str(), 1), 0);

    // The entry's command, with the built program in place of the installed one.
    std::istringstream exec(DesktopEntryValue("Exec"));
    std::vector<std::string> args;
    for (std::string word; exec >> word;)
        args.push_back(word);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], "wendrop");
    args[0] = WENDROP_PATH;

    const pid_t pid = testing_process::SpawnLogged(args, root / "log", false);
    ASSERT_GT(pid, 0);
    // The program runs until it is stopped; look at its working directory while it does.
    const fs::path cwdLink = "/proc/" + std::to_string(pid) + "/cwd";
    fs::path cwd;
    std::string how;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && !testing_process::Ended(pid, &how)) {
        std::error_code error;
        cwd = fs::read_symlink(cwdLink, error);
        if (cwd == xdg / "wendrop") break;
        std::this_thread::sleep_for(20ms);
    }
    if (how.empty())
        EXPECT_TRUE(testing_process::StopProcess(pid, 10s));
    else
        ADD_FAILURE() << "the window ended " << how << ": " << testing_process::ReadFile(root / "log");
    EXPECT_EQ(cwd, xdg / "wendrop");
    EXPECT_TRUE(fs::is_directory(xdg / "wendrop"));
    fs::remove_all(root);
}

TEST(ManPages, RenderWithoutWarningsAndListEveryOption) {
    for (const char* program : {"wendrop", "wendrop-cli"}) {
        const std::string page = std::string(WENDROP_MAN_DIR) + "/" + program + ".1.gz";
        const ShellResult man = RunShell("env MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l " + Quoted(page) +
                                         " 2>&1 >/dev/null");
        EXPECT_EQ(man.status, 0) << program;
        EXPECT_EQ(man.out, "") << program;
    }
    const ShellResult page =
        RunShell("env MANWIDTH=200 LC_ALL=C.UTF-8 man -l " + Quoted(WENDROP_MAN_DIR "/wendrop-cli.1.gz"));
    for (const HelpOption& option : CliHelpOptions())
        for (const std::string& name : option.names)
            EXPECT_NE(page.out.find(name), std::string::npos) << name;
}

TEST(CliCompletion, OffersExactlyTheOptionsOfHelp) {
    std::set<std::string> all, longOnes;
    for (const HelpOption& option : CliHelpOptions())
        for (const std::string& name : option.names) {
            all.insert(name);
            if (name.rfind("--", 0) == 0) longOnes.insert(name);
        }
    // A few options that every version has, so that a help text neither side can read fails here.
    for (const char* name :
         {"-X", "--method", "-o", "--output", "--data-file", "--json", "--help", "--version"})
        EXPECT_EQ(all.count(name), 1u) << name;

    const std::vector<Offer> offers = CompleteAll({
        {WENDROP_CLI_PATH, "-"},
        {WENDROP_CLI_PATH, "--"},
        {WENDROP_CLI_PATH, "--js"},
        {WENDROP_CLI_PATH, "--json", ""}, // the URL: nothing to offer
    });
    EXPECT_EQ(offers[0], all);
    EXPECT_EQ(offers[1], longOnes);
    EXPECT_EQ(offers[2], Offer{"--json"});
    EXPECT_EQ(offers[3], Offer{});
}

TEST(CliCompletion, ValuesCompleteAsFilesMethodsOrNotAtAll) {
    const fs::path dir = testing_process::MakeTempDir("wendrop-completion");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(testing_process::WriteFile(dir / "report.txt", "x"));
    ASSERT_TRUE(testing_process::WriteFile(dir / "other.txt", "x"));
    const std::string prefix = (dir / "rep").string();
    const Offer report{(dir / "report.txt").string()};

    std::vector<Words> cases;
    std::vector<Offer> expected;
    auto expect = [&](Words words, Offer offer) {
        words.insert(words.begin(), WENDROP_CLI_PATH);
        cases.push_back(std::move(words));
        expected.push_back(std::move(offer));
    };
    bool outputSeen = false;
    for (const HelpOption& option : CliHelpOptions()) {
        if (option.value.empty()) continue;
        for (const std::string& name : option.names) {
            if (option.value == "FILE") {
                outputSeen = outputSeen || name == "--output";
                expect({name, prefix}, report);
            } else if (name == "-X" || name == "--method") {
                expect({name, ""}, {"GET", "POST"});
            } else {
                // A text value: neither file names nor options.
                expect({name, prefix}, {});
                expect({name, ""}, {});
                expect({name, "--"}, {});
            }
        }
    }
    EXPECT_TRUE(outputSeen) << "--output FILE is missing from --help";
    // "--output=rep": bash hands the words over split at "=".
    expect({"--output", "=", prefix}, report);

    const std::vector<Offer> offers = CompleteAll(cases);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(offers[i], expected[i]) << testing::PrintToString(cases[i]);
    fs::remove_all(dir);
}
