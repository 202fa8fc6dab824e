// Times the history: storing an entry with a 1 MiB body as the writer thread does it (and the
// window thread's part, making the entry), opening the history window on 10,000 entries to its
// first painted frame, each keystroke of a filter typed into it, and two 1 MiB bodies compared to
// the compare window painted. Runs the windows the program shows (QT_QPA_PLATFORM=offscreen works).
//   bench_history fill DIR N     stores N ordinary entries in DIR (the history folder)
//   bench_history add DIR        prints make_entry_ms and add_ms (medians) for 1 MiB bodies
//   bench_history open DIR       prints open_ms
//   bench_history filter DIR     prints keystroke_ms_max and keystroke_ms_median
//   bench_history compare        prints compare_ms
#include "core/HistoryEntry.h"
#include "core/HistorySettings.h"
#include "core/HistoryStore.h"
#include "text/CodePage.h"
#include "ui/Application.h"
#include "ui/CompareWindow.h"
#include "ui/HistoryService.h"
#include "ui/HistoryTableModel.h"
#include "ui/HistoryWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t MiB = 1024 * 1024;
constexpr int AddRuns = 30;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A page of `size` bytes in lines of HTML, with `variant` changing every 40th line.
std::string Page(size_t size, int variant) {
    std::string page = "<html>\n<head><title>基准页面</title></head>\n<body>\n";
    for (int line = 0; page.size() < size; ++line) {
        page += "  <p class=\"row\">第 " + std::to_string(line) + " 行：Wendrop 历史记录比较的测试文本";
        if (line % 40 == 0) page += " v" + std::to_string(variant);
        page += "</p>\n";
    }
    return page;
}

// An entry as a submission of the window leaves it: settings, a head, one exchange, the body.
HistoryEntry Entry(int n, const std::string& body, double* makeMs = nullptr) {
    SubmissionResult result;
    result.codePage = cpUTF8;
    result.caption = "HTML-cpUTF8";
    result.headersText = "HTTP/1.1 200 OK\r\nServer: nginx\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Set-Cookie: sid=" +
                         std::to_string(n) + "; Path=/\r\n\r\n";
    result.received = result.complete = true;
    result.elapsedMs = static_cast<uint32_t>(20 + n % 300);
    HttpExchange hop;
    hop.requestHead =
        "GET /item/" + std::to_string(n) + " HTTP/1.1\r\nHost: shop.example\r\nAccept: */*\r\n\r\n";
    hop.status = 200;
    hop.responseHead = result.headersText;
    hop.bodyBytes = body.size();
    result.exchanges = {hop};
    result.receivedBytes = body;
    SubmissionSettings settings;
    settings.url =
        "http://shop.example/item/" + std::to_string(n) + "?ref=list&page=" + std::to_string(n % 50);
    settings.headerLines = {"UserAgent=Mozilla/5.0", "Accept-Language=zh-CN"};
    const Clock::time_point start = Clock::now();
    HistoryEntry entry = MakeHistoryEntry(settings, result, 1'765'800'000'000 + n * 1000LL);
    if (makeMs) *makeMs = MsSince(start);
    return entry;
}

std::unique_ptr<HistoryStore> Writer(const char* folder) {
    HistoryStore::Opened opened = HistoryStore::Open({folder, HistoryStore::Mode::Write});
    if (!opened.store) std::fprintf(stderr, "cannot open: %s\n", opened.result.detail.c_str());
    return std::move(opened.store);
}

int Fill(const char* folder, int count) {
    auto store = Writer(folder);
    if (!store) return 1;
    const std::string body = Page(4096, 0);
    for (int n = 0; n < count; ++n) {
        int64_t id = 0;
        if (!store->Add(Entry(n, body), id)) return 1;
    }
    return 0;
}

// The writer's work for one submission (store, then keep the cap) and the window thread's
// (make the entry from the result), each as a median.
int Add(const char* folder) {
    auto store = Writer(folder);
    if (!store) return 1;
    const std::string body = Page(MiB, 1);
    std::vector<double> make, add;
    for (int run = 0; run < AddRuns; ++run) {
        double makeMs = 0;
        const HistoryEntry entry = Entry(run, body, &makeMs);
        make.push_back(makeMs);
        const Clock::time_point start = Clock::now();
        int64_t id = 0;
        if (!store->Add(entry, id)) return 1;
        if (!store->DropOldest(DefaultHistorySizeCap, id)) return 1;
        add.push_back(MsSince(start));
    }
    std::printf("make_entry_ms=%.2f\nadd_ms=%.2f\n", Median(make), Median(add));
    return 0;
}

// Runs `then` once the widget has painted.
void AfterPaint(QWidget* widget, std::function<void()> then) {
    QTimer::singleShot(0, widget, [widget, then = std::move(then)] {
        widget->repaint();
        then();
    });
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fill" && argc == 4) return Fill(argv[2], std::atoi(argv[3]));
    if (mode == "add" && argc == 3) return Add(argv[2]);
    if ((mode != "open" && mode != "filter" && mode != "compare") || (mode != "compare" && argc != 3)) {
        std::fprintf(stderr, "usage: bench_history fill DIR N | add DIR | open DIR | filter DIR | compare\n");
        return 2;
    }
    TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QWidget owner;
    owner.resize(900, 600);
    // The program shows its response view before any comparison: QScintilla is set up by then.
    QsciScintilla view(&owner);
    owner.show();
    view.repaint();
    if (mode == "compare") {
        auto left = std::make_shared<HistoryEntry>(Entry(1, Page(MiB, 1)));
        auto right = std::make_shared<HistoryEntry>(Entry(2, Page(MiB, 2)));
        const Clock::time_point start = Clock::now();
        auto* compare = new CompareWindow({"left", left}, {"right", right}, &owner);
        QObject::connect(compare, &CompareWindow::Compared, &app, [compare, start] {
            compare->repaint();
            std::printf("compare_ms=%.1f\n", MsSince(start));
            QCoreApplication::exit(0);
        });
        compare->show();
        return app.exec();
    }
    HistoryService history(argv[2]);
    const Clock::time_point start = Clock::now();
    auto* window = new HistoryWindow(&history, nullptr, &owner);
    window->ShowAndRaise();
    AfterPaint(window, [&] {
        if (mode == "open") {
            std::printf("open_ms=%.1f rows=%d\n", MsSince(start), window->Model->rowCount());
            return QCoreApplication::exit(window->Model->rowCount() > 0 ? 0 : 1);
        }
        // A word that matches no entry: each keystroke searches every one of them.
        std::vector<double> keystrokes;
        for (const char c : std::string("notfound-zz")) {
            const Clock::time_point key = Clock::now();
            QTest::keyClick(window->edtFilter, c);
            window->lstEntries->repaint();
            keystrokes.push_back(MsSince(key));
        }
        std::printf("keystroke_ms_max=%.1f\nkeystroke_ms_median=%.1f\n",
                    *std::max_element(keystrokes.begin(), keystrokes.end()), Median(keystrokes));
        QCoreApplication::exit(0);
    });
    return app.exec();
}
