#include "core/HeaderList.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_bytes::ToHex;
using Lines = std::vector<std::string>;

namespace {

std::string Duplicate(const std::string& key) {
    return "A key with the name of \"" + key + "\" already exists";
}

// The message of the HeaderListError that `action` throws, or a marker when it throws none.
template <class Action> std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const HeaderListError& error) {
        return error.what();
    }
    return "(no error)";
}

class HeaderListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "HeaderListTest.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "CustomHead.ini";
    }
    void TearDown() override {
        SetFileSyncForTesting(nullptr);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static void WriteBytes(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // A list loaded from a file holding `lines`, each ended by CR LF.
    HeaderList ListOf(const Lines& lines) {
        std::string bytes;
        for (const auto& line : lines)
            bytes += line + "\r\n";
        WriteBytes(file_, bytes);
        HeaderList list;
        list.Load(file_);
        EXPECT_EQ(list.Lines(), lines);
        return list;
    }

    // Files next to the target that a save left behind.
    Lines TempFiles() const {
        Lines found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("CustomHead.ini.")) found.push_back(name);
        }
        return found;
    }

    // Every name below the test's folder, links included, in order.
    Lines AllNames() const {
        Lines names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            names.push_back(entry.path().lexically_relative(dir_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(HeaderListTest, KeyIsTheTextBeforeTheFirstEqualsSignAndValueAllAfterIt) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"UserAgent=Baiduspider", "UserAgent", "Baiduspider"},
        {"Cookie=a=1; b=2", "Cookie", "a=1; b=2"},
        {"Accept=", "Accept", ""},
        {"=orphan value", "", "orphan value"},
        {"no equals sign", "", "no equals sign"}, // empty keys may repeat
        {"", "", ""},
        {" Spaced = kept ", " Spaced ", " kept "},
        {"\xD6\xD0\xCE\xC4=\xD6\xB5", "\xD6\xD0\xCE\xC4", "\xD6\xB5"}, // local text, untouched
    };
    Lines lines;
    for (const auto& c : cases)
        lines.push_back(c.line);
    HeaderList list = ListOf(lines);
    ASSERT_EQ(list.Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Key(i), cases[i].key) << cases[i].line;
        EXPECT_EQ(list.Value(i), cases[i].value) << cases[i].line;
    }
    EXPECT_EQ(ErrorOf([&] { list.Key(list.Count()); }), "List index out of bounds (8)");
    EXPECT_EQ(ErrorOf([&] { list.Value(-1); }), "List index out of bounds (-1)");
}

TEST_F(HeaderListTest, WithoutAFileTheBuiltInLineStaysAndIsSaved) {
    fs::create_directory(dir_ / "folder");
    fs::create_directory(dir_ / "folder" / "CustomHead.ini"); // a directory is no file
    for (const fs::path& path : {file_, dir_ / "folder" / "CustomHead.ini"}) {
        HeaderList list;
        list.Load(path);
        EXPECT_EQ(list.Lines(), Lines{"UserAgent=Baiduspider"}) << path;
    }
    HeaderList list;
    list.Load(file_);
    list.Save(file_);
    EXPECT_EQ(ReadBytes(file_), "UserAgent=Baiduspider\r\n");
}

TEST_F(HeaderListTest, LoadSplitsAtEveryKindOfLineBreak) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"A=1\r\nB=2\r\n", {"A=1", "B=2"}},
        {"A=1\nB=2\n", {"A=1", "B=2"}},
        {"A=1\rB=2\r", {"A=1", "B=2"}},
        {"A=1\r\nB=2", {"A=1", "B=2"}},
        {"A=1\r\n\r\nB=2\r\n", {"A=1", "", "B=2"}},
        {"A=1\r\n\r\n", {"A=1", ""}},
        {"A=1\n\r", {"A=1", ""}}, // LF then a lone CR: two breaks
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {std::string("A=1\r\nB=2\0C=3\r\n", 14), {"A=1", "B=2"}},
        {std::string("\0A=1", 4), {}},
        {"\xEF\xBB\xBFK=v\r\n", {"\xEF\xBB\xBFK=v"}}, // a BOM is just bytes of the first key
    };
    for (const auto& c : cases) {
        WriteBytes(file_, c.bytes);
        HeaderList list;
        list.Load(file_);
        EXPECT_EQ(list.Lines(), c.lines) << ToHex(c.bytes);
    }
}

TEST_F(HeaderListTest, SaveEndsEveryLineWithCrLf) {
    struct Case {
        std::string loaded;
        std::string saved;
    };
    const Case cases[] = {
        {"", ""},
        {"A=1\nB=2\n", "A=1\r\nB=2\r\n"},
        {"A=1\rB=2", "A=1\r\nB=2\r\n"},
        {"A=1\r\n\r\n", "A=1\r\n\r\n"},
        {"plain\n=v", "plain\r\n=v\r\n"},
        {std::string("A=1\0B=2", 7), "A=1\r\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(file_, c.loaded);
        HeaderList list;
        list.Load(file_);
        WriteBytes(file_, "Old=a much longer text than any list here\r\n");
        list.Save(file_);
        EXPECT_EQ(ToHex(ReadBytes(file_)), ToHex(c.saved)) << ToHex(c.loaded);
        EXPECT_EQ(fs::file_size(file_), c.saved.size());
    }
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(HeaderListTest, LoadStopsWithAnErrorAtARepeatedKey) {
    struct Case {
        std::string bytes;
        std::string error;
        Lines lines;
    };
    const Case cases[] = {
        {"A=1\r\na=2\r\nB=3\r\n", Duplicate("a"), {"A=1"}},
        {"X=1\r\nY=2\r\nx-y=3\r\ny\r\nY=4\r\n", Duplicate("Y"), {"X=1", "Y=2", "x-y=3", "y"}},
        {"=1\r\n=2\r\nplain\r\n\r\n\r\n", "(no error)", {"=1", "=2", "plain", "", ""}},
        {"K\x81"
         "0AB=1\r\nK\x81"
         "0ab=2\r\n",
         Duplicate("K\x81"
                   "0ab"),
         {"K\x81"
          "0AB=1"}},
    };
    for (const auto& c : cases) {
        WriteBytes(file_, c.bytes);
        HeaderList list;
        EXPECT_EQ(ErrorOf([&] { list.Load(file_); }), c.error) << c.bytes;
        EXPECT_EQ(list.Lines(), c.lines) << c.bytes; // the built-in line is gone either way
    }
}

// The user has to find the line to mend it: the error names it, counted as the load splits lines
// (a lone CR or LF is a line break too), and the file by its full path.
TEST_F(HeaderListTest, ARepeatedKeyNamesItsLineAndTheFile) {
    struct Case {
        std::string bytes;
        std::string key;
        int line;
    };
    const Case cases[] = {
        {"A=1\r\na=2\r\nB=3\r\n", "a", 2},
        {"X=1\nY=2\r\r\ny=3", "y", 4}, // the lone CR ends an empty third line
        {"\r\n=1\r\nK=1\rk=2\r\n", "k", 4},
    };
    for (const auto& c : cases) {
        WriteBytes(file_, c.bytes);
        HeaderList list;
        try {
            list.Load(file_);
            ADD_FAILURE() << "no error for " << c.bytes;
        } catch (const DuplicateKeyInFile& error) {
            EXPECT_EQ(error.what(), Duplicate(c.key));
            EXPECT_EQ(error.key, c.key);
            EXPECT_EQ(error.line, c.line) << c.bytes;
            EXPECT_EQ(fs::path(error.file), fs::absolute(file_));
            EXPECT_EQ(list.Count(), c.line - 1);
        }
    }
}

TEST_F(HeaderListTest, KeysMatchWithOnlyAsciiLettersFolded) {
    struct Case {
        const char* present;
        const char* added;
        bool refused;
    };
    const Case cases[] = {
        {"Accept", "accept", true},
        {"X-Forwarded-For", "x-fORWARDED-fOR", true},
        {"Accept", "Accept ", false}, // nothing is trimmed
        {"a[", "a{", false},          // bytes that differ by 0x20 but are no letters
        {"@", "`", false},
        {"K\xC4", "K\xE4", false},       // bytes above ASCII compare exactly
        {"\x81\x41", "\x81\x61", false}, // trail bytes are no letters
        {"\xD6\xD0"
         "A",
         "\xD6\xD0"
         "a",
         true},                                           // a letter after a local character
        {"\x81\x30\x81\x30Z", "\x81\x30\x81\x30z", true}, // and after a four-byte one
        {"\x81\x30\x81\x41", "\x81\x30\x81\x61", false},
        // A lead byte that completes no character stands alone, and what follows it is read
        // afresh: in 81 30 41 42 the letters are letters.
        {"K\x81"
         "0AB",
         "K\x81"
         "0ab",
         true},
        {"\x81"
         "A0",
         "\x81"
         "a0",
         false}, // 81 41 is one character
        {"\x80Z", "\x80z", true},
        {"\xFFZ", "\xFFz", true},
        {"Z\x81", "z\x81", true},
    };
    for (const auto& c : cases) {
        HeaderList list = ListOf({std::string(c.present) + "=1"});
        std::string error = ErrorOf([&] { list.Insert(c.added, "2", 0); });
        EXPECT_EQ(error, c.refused ? Duplicate(c.added) : "(no error)") << ToHex(c.added);
        EXPECT_EQ(list.Count(), c.refused ? 1 : 2) << ToHex(c.added);
    }
}

TEST_F(HeaderListTest, EmptyKeysNeverMatch) {
    EXPECT_FALSE(HeaderList::KeysMatch("", ""));
    EXPECT_TRUE(HeaderList::KeysMatch("a", "A"));
    EXPECT_FALSE(HeaderList::KeysMatch("a", "ab"));
}

// The load sees every earlier key, however many there are, and only those.
TEST_F(HeaderListTest, ALargeFileLoadsWholeAndStopsAtItsOneRepeatedKey) {
    constexpr int Keys = 100000;
    std::string bytes;
    Lines lines;
    for (int i = 0; i < Keys; ++i) {
        // Keys that differ in case from no other, local text among them.
        lines.push_back("X-Key-" + std::to_string(i) + (i % 2 ? "\xD6\xD0" : "") + "=v" + std::to_string(i));
        bytes += lines.back() + "\r\n";
    }
    WriteBytes(file_, bytes);
    HeaderList unique;
    unique.Load(file_);
    EXPECT_TRUE(unique.Lines() == lines);

    WriteBytes(file_, bytes + "x-KEY-77777\xD6\xD0=again\r\nAfter=1\r\n");
    HeaderList repeated;
    EXPECT_EQ(ErrorOf([&] { repeated.Load(file_); }), Duplicate("x-KEY-77777\xD6\xD0"));
    EXPECT_TRUE(repeated.Lines() == lines);
}

TEST_F(HeaderListTest, InsertAppendsANewKeyAndRefusesOneAlreadyPresent) {
    HeaderList list;
    EXPECT_EQ(list.Insert("Accept", "", 0), 1);
    EXPECT_EQ(list.Lines(), (Lines{"UserAgent=Baiduspider", "Accept="}));
    for (const char* key : {"accept", "USERAGENT", "Accept=text/html"}) {
        std::string refused = std::string(key).substr(0, std::string(key).find('='));
        EXPECT_EQ(ErrorOf([&] { list.Insert(key, "", 1); }), Duplicate(refused)) << key;
        EXPECT_EQ(list.Lines(), (Lines{"UserAgent=Baiduspider", "Accept="})) << key;
    }
}

TEST_F(HeaderListTest, InsertTakesAKeyTypedWithEqualsSignAsKeyAndValue) {
    HeaderList list;
    EXPECT_EQ(list.Insert("X=1", "", 0), 1);
    EXPECT_EQ(list.Key(1), "X");
    EXPECT_EQ(list.Value(1), "1");
    EXPECT_EQ(list.Insert("Y=a=b", "", 0), 2);
    EXPECT_EQ(list.Key(2), "Y");
    EXPECT_EQ(list.Value(2), "a=b");
    EXPECT_EQ(list.Insert("Z=", "", 0), 3);
    EXPECT_EQ(ErrorOf([&] { list.Insert("x=2", "", 0); }), Duplicate("x"));
    EXPECT_EQ(ErrorOf([&] { list.Insert("z", "", 0); }), Duplicate("z"));
    EXPECT_EQ(list.Insert("=v", "", 0), 4); // empty keys never clash
    EXPECT_EQ(list.Insert("", "w", 0), 5);
    EXPECT_EQ(list.Lines(), (Lines{"UserAgent=Baiduspider", "X=1", "Y=a=b", "Z=", "=v", "=w"}));
}

TEST_F(HeaderListTest, InsertFillsTheCurrentLineOnlyWhenItIsEmpty) {
    struct Case {
        int current;
        int index;
        Lines lines;
    };
    const Lines start{"A=1", "", "B=2", "=", "K=", "=x"};
    const Lines appended{"A=1", "", "B=2", "=", "K=", "=x", "New=v"};
    const Case cases[] = {
        {1, 1, {"A=1", "New=v", "B=2", "=", "K=", "=x"}},
        {3, 3, {"A=1", "", "B=2", "New=v", "K=", "=x"}}, // "=" has an empty key and value too
        {0, 6, appended},
        {4, 6, appended}, // an empty value alone is not enough
        {5, 6, appended}, // nor an empty key
        {-1, 6, appended},
        {6, 6, appended},
    };
    for (const auto& c : cases) {
        HeaderList list = ListOf(start);
        EXPECT_EQ(list.Insert("New", "v", c.current), c.index) << c.current;
        EXPECT_EQ(list.Lines(), c.lines) << c.current;
    }
    HeaderList list = ListOf(start);
    EXPECT_EQ(ErrorOf([&] { list.Insert("a", "", 1); }), Duplicate("a"));
    EXPECT_EQ(list.Lines(), start);

    HeaderList empty = ListOf({});
    EXPECT_EQ(empty.Insert("Accept", "", 0), 0);
    EXPECT_EQ(empty.Lines(), Lines{"Accept="});
}

TEST_F(HeaderListTest, SetKeyAndSetValueRewriteTheLine) {
    HeaderList list = ListOf({"UserAgent=Baiduspider", "Accept=text/html", "plain"});
    list.SetValue(1, "a=b");
    list.SetKey(0, "USERAGENT"); // its own key in another case
    list.SetKey(2, "Referer");
    EXPECT_EQ(list.Lines(), (Lines{"USERAGENT=Baiduspider", "Accept=a=b", "Referer=plain"}));
    list.SetKey(1, "Accept-Language");
    list.SetValue(2, "");
    EXPECT_EQ(list.Lines(), (Lines{"USERAGENT=Baiduspider", "Accept-Language=a=b", "Referer="}));

    const Lines before = list.Lines();
    struct Refusal {
        int index;
        const char* key;
        const char* error;
    };
    const Refusal refusals[] = {
        {1, "useragent", "A key with the name of \"useragent\" already exists"},
        {2, "ACCEPT-LANGUAGE", "A key with the name of \"ACCEPT-LANGUAGE\" already exists"},
        {1, "A=B", "Invalid key \"A=B\""},
        {1, "=", "Invalid key \"=\""},
        {3, "New", "List index out of bounds (3)"},
        {-1, "New", "List index out of bounds (-1)"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(ErrorOf([&] { list.SetKey(r.index, r.key); }), r.error) << r.key;
        EXPECT_EQ(list.Lines(), before) << r.key;
    }
    EXPECT_EQ(ErrorOf([&] { list.SetValue(3, "v"); }), "List index out of bounds (3)");
    EXPECT_EQ(list.Lines(), before);
}

TEST_F(HeaderListTest, EditingTheEmptyRowOfAnEmptyListCreatesALine) {
    HeaderList byKey = ListOf({});
    byKey.SetKey(0, "Accept");
    EXPECT_EQ(byKey.Lines(), Lines{"Accept="});

    HeaderList byValue = ListOf({});
    byValue.SetValue(0, "text/html");
    EXPECT_EQ(byValue.Lines(), Lines{"=text/html"});

    HeaderList refused = ListOf({});
    EXPECT_EQ(ErrorOf([&] { refused.SetKey(0, "A=B"); }), "Invalid key \"A=B\"");
    EXPECT_EQ(ErrorOf([&] { refused.SetKey(1, "A"); }), "List index out of bounds (1)");
    EXPECT_EQ(refused.Lines(), Lines{});
}

TEST_F(HeaderListTest, DeleteRowRemovesTheLineAndMovesTheCurrentRowOffTheEnd) {
    struct Case {
        int lineCount;
        int gridRow;
        int current;
        int newCurrent;
        Lines left;
    };
    const Case cases[] = {
        {3, 2, 2, 2, {"L1=", "L3="}},
        {3, 2, 1, 1, {"L1=", "L3="}},
        {3, 3, 3, 2, {"L1=", "L2="}},
        {3, 1, 3, 2, {"L2=", "L3="}}, // the current row is the last one, whichever row goes
        {3, 3, 2, 2, {"L1=", "L2="}},
        {2, 2, 2, 1, {"L1="}},
        {1, 1, 1, 1, {}}, // the only line: the grid keeps its one empty row selected
    };
    for (const auto& c : cases) {
        Lines lines;
        for (int i = 1; i <= c.lineCount; ++i)
            lines.push_back(std::string("L").append(std::to_string(i)).append("="));
        HeaderList list = ListOf(lines);
        EXPECT_EQ(list.DeleteRow(c.gridRow, c.current), c.newCurrent)
            << c.lineCount << c.gridRow << c.current;
        EXPECT_EQ(list.Lines(), c.left) << c.lineCount << c.gridRow << c.current;
    }
}

TEST_F(HeaderListTest, DeleteRowWithoutALineThereThrowsAndRemovesNothing) {
    struct Case {
        Lines lines;
        int gridRow;
        const char* error;
    };
    const Case cases[] = {
        {{}, 1, "List index out of bounds (0)"},
        {{"A=1", "B=2"}, 3, "List index out of bounds (2)"},
        {{"A=1"}, 0, "List index out of bounds (-1)"},
    };
    for (const auto& c : cases) {
        HeaderList list = ListOf(c.lines);
        EXPECT_EQ(ErrorOf([&] { list.DeleteRow(c.gridRow, 1); }), c.error);
        EXPECT_EQ(list.Lines(), c.lines);
    }
}

TEST_F(HeaderListTest, LeavingALineWithEmptyKeyAndValueRemovesIt) {
    struct Step {
        int index;
        bool removed;
        Lines after;
    };
    const Lines rest{"A=1", "=x", "x", "k="};
    const Step steps[] = {
        {0, false, {"A=1", "", "=", "=x", "x", "k="}},
        {1, true, {"A=1", "=", "=x", "x", "k="}},
        {1, true, rest},
        {1, false, rest}, // an empty key alone is not enough
        {2, false, rest}, // nor an empty value
        {3, false, rest},
        {4, false, rest},
        {-1, false, rest},
    };
    HeaderList list = ListOf({"A=1", "", "=", "=x", "x", "k="});
    for (const auto& s : steps) {
        EXPECT_EQ(list.LeaveRow(s.index), s.removed) << s.index;
        EXPECT_EQ(list.Lines(), s.after) << s.index;
    }
}

TEST_F(HeaderListTest, AFileThatCannotBeOpenedKeepsTheListAndNamesItsFullPath) {
    struct Case {
        const char* name;
        fs::path path;
        std::string reason;
    };
    std::vector<Case> cases;

    // A socket exists at the path but open() refuses it, for root too.
    fs::path socketPath = dir_ / "CustomHead.ini";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path) << "temporary folder path too long";
    std::strcpy(address.sun_path, socketPath.c_str());
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    cases.push_back({"socket", socketPath, "No such device or address"});

    // Permission bits stop everyone but root, who reads anyway; the case runs where it can.
    fs::path locked = dir_ / "locked.ini";
    WriteBytes(locked, "A=1\r\n");
    fs::permissions(locked, fs::perms::none);
    int probe = ::open(locked.c_str(), O_RDONLY);
    if (probe >= 0) {
        ::close(probe);
    } else {
        cases.push_back({"no permission", locked, "Permission denied"});
    }

    for (const auto& c : cases) {
        HeaderList list;
        EXPECT_EQ(ErrorOf([&] { list.Load(c.path); }),
                  "Cannot open file \"" + c.path.string() + "\". " + c.reason)
            << c.name;
        EXPECT_EQ(list.Lines(), Lines{"UserAgent=Baiduspider"}) << c.name;
    }

    // The window passes a relative name; the message gives the absolute one.
    fs::path before = fs::current_path();
    fs::current_path(dir_);
    HeaderList list;
    std::string error = ErrorOf([&] { list.Load("CustomHead.ini"); });
    fs::current_path(before);
    EXPECT_EQ(error, "Cannot open file \"" + socketPath.string() + "\". No such device or address");
}

TEST_F(HeaderListTest, AFifoAtThePathDoesNotBlockTheLoad) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    HeaderList list;
    list.Load(file_); // no writer: reads as an empty file instead of waiting for one
    EXPECT_EQ(list.Lines(), Lines{});
}

TEST_F(HeaderListTest, SaveIntoAFolderThatCannotExistThrowsAndLeavesNothing) {
    WriteBytes(dir_ / "file", "not a folder");
    struct Case {
        fs::path path;
        const char* reason;
    };
    const Case cases[] = {
        {dir_ / "file" / "CustomHead.ini", "Not a directory"},
        {dir_ / "missing" / "CustomHead.ini", "No such file or directory"},
    };
    for (const auto& c : cases) {
        HeaderList list;
        EXPECT_EQ(ErrorOf([&] { list.Save(c.path); }),
                  "Cannot create file \"" + c.path.string() + "\". " + c.reason);
    }
    EXPECT_EQ(ReadBytes(dir_ / "file"), "not a folder");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(HeaderListTest, AFailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
    fs::create_directory(file_);
    WriteBytes(file_ / "inside", "kept");
    HeaderList list;
    EXPECT_EQ(ErrorOf([&] { list.Save(file_); }),
              "Cannot create file \"" + file_.string() + "\". Is a directory");
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(ReadBytes(file_ / "inside"), "kept");
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(HeaderListTest, AFailedWriteKeepsTheOldFileWhole) {
    WriteBytes(file_, "Old=1\r\n");
    HeaderList list;
    list.Insert("Accept", "text/html,application/xhtml+xml", 0);

    // A file size limit makes the write fail part way, for root too; SIGXFSZ would kill us.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error = ErrorOf([&] { list.Save(file_); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, "Cannot create file \"" + file_.string() + "\". File too large");
    EXPECT_EQ(ReadBytes(file_), "Old=1\r\n");
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(HeaderListTest, SaveFlushesTheNewFileBeforeItReplacesTheOldOne) {
    WriteBytes(file_, "Old=1\r\n");
    HeaderList list;
    list.Insert("Accept", "*/*", 0);
    // At the flush, the new bytes are in the file being flushed and the old file is still there.
    std::vector<std::string> flushed, targetAtFlush;
    SetFileSyncForTesting([&](int fd) {
        flushed.push_back(ReadBytes("/proc/self/fd/" + std::to_string(fd)));
        targetAtFlush.push_back(ReadBytes(file_));
        return ::fsync(fd);
    });
    list.Save(file_);
    EXPECT_EQ(flushed, Lines{"UserAgent=Baiduspider\r\nAccept=*/*\r\n"});
    EXPECT_EQ(targetAtFlush, Lines{"Old=1\r\n"});
    EXPECT_EQ(ReadBytes(file_), "UserAgent=Baiduspider\r\nAccept=*/*\r\n");

    // A flush that fails is a failed save: the old file stays whole and nothing is left beside it.
    SetFileSyncForTesting([](int) {
        errno = EIO;
        return -1;
    });
    list.Insert("X", "1", 0);
    const std::string error = ErrorOf([&] { list.Save(file_); });
    SetFileSyncForTesting(nullptr);
    EXPECT_EQ(error, "Cannot create file \"" + file_.string() + "\". " + std::strerror(EIO));
    EXPECT_EQ(ReadBytes(file_), "UserAgent=Baiduspider\r\nAccept=*/*\r\n");
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(HeaderListTest, SaveKeepsTheModeOfAReplacedFileAndGivesANewOneTheUsualMode) {
    mode_t oldMask = ::umask(027);
    HeaderList list;
    list.Save(file_);
    auto fresh = fs::status(file_).permissions();
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    list.Save(file_);
    auto replaced = fs::status(file_).permissions();
    ::umask(oldMask);

    EXPECT_EQ(fresh, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(replaced, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(ReadBytes(file_), "UserAgent=Baiduspider\r\n");
}

// What a save through `link` leaves, for links set up by `make` in the test's folder.
TEST_F(HeaderListTest, SaveReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; // name -> what it points to
        const char* target;                                     // the file that gets the text
    };
    const Case cases[] = {
        {"relative link", {{"CustomHead.ini", "real.ini"}}, "real.ini"},
        {"chain through folders",
         {{"CustomHead.ini", "sub/second"}, {"sub/second", "../data/real.ini"}},
         "data/real.ini"},
        {"absolute link", {{"CustomHead.ini", "ABSOLUTE"}}, "data/real.ini"},
        {"dangling link: the target is made", {{"CustomHead.ini", "new.ini"}}, "new.ini"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        fs::create_directories(dir_ / "data");
        for (const char* existing : {"real.ini", "data/real.ini"}) {
            WriteBytes(dir_ / existing, "Old=1\r\n");
            fs::permissions(dir_ / existing,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        for (const auto& [name, to] : c.links) {
            const std::string pointsTo =
                std::string(to) == "ABSOLUTE" ? (dir_ / "data/real.ini").string() : to;
            fs::create_symlink(pointsTo, dir_ / name);
        }
        const Lines namesBefore = AllNames();

        HeaderList list;
        list.Save(file_);

        EXPECT_EQ(ReadBytes(dir_ / c.target), "UserAgent=Baiduspider\r\n") << c.name;
        for (const auto& [name, to] : c.links)
            EXPECT_TRUE(fs::is_symlink(dir_ / name)) << c.name << ": " << name;
        Lines namesAfter = namesBefore;
        if (std::find(namesAfter.begin(), namesAfter.end(), c.target) == namesAfter.end()) {
            namesAfter.push_back(c.target);
            std::sort(namesAfter.begin(), namesAfter.end());
        }
        EXPECT_EQ(AllNames(), namesAfter) << c.name; // nothing else made, nothing left behind
        if (std::string(c.target) != "new.ini") {
            EXPECT_EQ(fs::status(dir_ / c.target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                << c.name;
        }
    }
}

TEST_F(HeaderListTest, SaveThroughALoopOfLinksFailsAndChangesNothing) {
    fs::create_symlink("second", file_);
    fs::create_symlink("CustomHead.ini", dir_ / "second");
    HeaderList list;
    EXPECT_EQ(ErrorOf([&] { list.Save(file_); }),
              "Cannot create file \"" + file_.string() + "\". Too many levels of symbolic links");
    EXPECT_EQ(AllNames(), (Lines{"CustomHead.ini", "second"}));
}

// The message a save by a user without root's power throws: as nobody in a child process when the
// tests run as root, since root may write any file.
std::string SaveErrorWithoutPrivileges(const HeaderList& list, const fs::path& path) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t Nobody = 65534;
        if (::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) ::_exit(2);
        const std::string error = ErrorOf([&] { list.Save(path); });
        const bool written =
            ::write(pipeEnds[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string error;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the saving process failed)";
    return error;
}

// The folder allows the rename that a save does, but the file itself refuses to be written, so a
// write in place would fail: the save fails the same way and leaves the file as it was.
TEST_F(HeaderListTest, SaveRefusesAFileTheUserMayNotWrite) {
    fs::permissions(dir_, fs::perms::all); // anyone may make and rename files here
    WriteBytes(file_, "Old=1\r\n");
    fs::permissions(file_, ::geteuid() == 0
                               ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read
                               : fs::perms::owner_read | fs::perms::others_read);
    fs::create_symlink("CustomHead.ini", dir_ / "link.ini");
    HeaderList list;
    for (const fs::path& path : {file_, dir_ / "link.ini"})
        EXPECT_EQ(SaveErrorWithoutPrivileges(list, path),
                  "Cannot create file \"" + path.string() + "\". Permission denied");
    EXPECT_EQ(ReadBytes(file_), "Old=1\r\n");
    EXPECT_EQ(AllNames(), (Lines{"CustomHead.ini", "link.ini"}));
}

TEST_F(HeaderListTest, SaveByRootKeepsTheFilesOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file that belongs to another user";
    WriteBytes(file_, "Old=1\r\n");
    ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    HeaderList list;
    list.Save(file_);
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(ReadBytes(file_), "UserAgent=Baiduspider\r\n");
}

} // namespace
