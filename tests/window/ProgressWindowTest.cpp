// The status bar while a body arrives: its bytes of the total with a moving progress bar (a busy
// bar when no length was announced), the rate, the hop of a redirect chain, the seconds beside
// them; and all of it gone once the result is shown.
#include "WindowFixture.h"

#include "support/ScriptedServer.h"
#include "ui/ProgressStatus.h"

#include <QProgressBar>
#include <QRegularExpression>

#include <atomic>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace window_testing {
namespace {

constexpr size_t PieceBytes = 30'000;
constexpr int Pieces = 4;

TEST_F(WindowTest, WhileABodyArrivesTheStatusBarShowsItsBytesOfTheTotalAndTheHop) {
    const struct {
        const char* name;
        bool redirect, chunked;
        const char* prefix; // the label's start while the body arrives
        const char* total;  // after the bytes so far
    } cases[] = {
        {"redirect, then a Content-Length", true, false, "第 2 跳 · 已接收 ", " / 120.0 KB"},
        {"chunked", false, true, "已接收 ", ""},
    };
    const std::string body(PieceBytes * Pieces, 'p');
    Start();
    // A status bar already nearly full, as after a large response: the progress takes the room
    // that is left, and never makes the window wider.
    const int width = frmMain->width();
    auto* status = Main<QLabel>("stat1Panel0");
    for (int shown = 0; status->sizeHint().width() < width - 250;)
        status->setText(QString(++shown * 8, QChar('8')));
    ASSERT_EQ(frmMain->width(), width);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each piece goes out once the status bar has shown the ones before it.
        std::atomic<int> piecesShown{0};
        ScriptedServer server([&](const ReceivedRequest& request) {
            if (c.redirect && request.target == "/start")
                return Reply::Http("302 Found", {"Location: /body"}, "");
            Reply reply = Reply::Raw(std::string("HTTP/1.1 200 OK\r\n") +
                                     (c.chunked ? "Transfer-Encoding: chunked\r\n"
                                                : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                                     "\r\n");
            for (int piece = 0; piece < Pieces; ++piece) {
                std::string bytes = body.substr(piece * PieceBytes, PieceBytes);
                if (c.chunked)
                    bytes = QByteArray::number(qulonglong(PieceBytes), 16).toStdString() + "\r\n" + bytes +
                            "\r\n";
                reply.ThenWhen([&piecesShown, piece] { return piecesShown >= piece; }, bytes);
            }
            if (c.chunked) reply.Then("0\r\n\r\n");
            return reply;
        });
        StartSubmit(server.Url("/start"));
        auto* label = Main<QLabel>("stat1Progress");
        auto* bar = Main<QProgressBar>("stat1ProgressBar");
        for (int piece = 1; piece < Pieces; ++piece) {
            const QString kb = QStringLiteral("%1.0 KB").arg(piece * 30);
            const QRegularExpression shown("^" + QRegularExpression::escape(Q(c.prefix) + kb + Q(c.total)) +
                                           "( · [0-9.]+ [KMG]?B/s)?$");
            ASSERT_TRUE(WaitUntil([&] { return shown.match(label->text()).hasMatch(); }, SubmissionLimit))
                << label->text().toStdString();
            EXPECT_TRUE(label->isVisible());
            EXPECT_TRUE(bar->isVisible());
            if (c.chunked) {
                EXPECT_EQ(bar->maximum(), 0); // busy: no length to measure against
            } else {
                EXPECT_EQ(bar->maximum(), 1000);
                EXPECT_EQ(bar->value(), piece * 250);
            }
            // The seconds go on counting beside it.
            EXPECT_TRUE(Outcome().startsWith(QStringLiteral("请求中 "))) << Outcome().toStdString();
            EXPECT_EQ(frmMain->width(), width);
            piecesShown = piece;
        }
        // By the last piece the rate has two readings of the body to go by.
        EXPECT_TRUE(label->text().endsWith("/s")) << label->text().toStdString();
        piecesShown = Pieces;
        WaitForSubmission();
        EXPECT_FALSE(label->isVisible());
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(Outcome(), c.redirect ? QStringLiteral("200 OK → 1 跳") : QStringLiteral("200 OK"));
        EXPECT_TRUE(Status().startsWith(" 120") && Status().contains("KB / ")) << Status().toStdString();
    }
}

TEST(ProgressStatusText, SaysTheHopTheBytesOfTheTotalAndTheRateOrThatTheBodyIsIn) {
    TransferProgress::Snapshot s;
    s.hop = 1;
    EXPECT_EQ(ProgressStatusText(s, std::nullopt), QString()); // connecting, or waiting for the answer
    s.hop = 2;
    EXPECT_EQ(ProgressStatusText(s, 5.0), QStringLiteral("第 2 跳"));
    s.headReceived = true;
    s.received = 45'249'999;
    EXPECT_EQ(ProgressStatusText(s, std::nullopt), QStringLiteral("第 2 跳 · 已接收 45.2 MB"));
    s.hop = 1;
    s.announced = 524'288'000;
    EXPECT_EQ(ProgressStatusText(s, 20'123'456.0), QStringLiteral("已接收 45.2 MB / 524.3 MB · 20.1 MB/s"));
    s.received = 524'288'000;
    s.bodyEnded = true;
    EXPECT_EQ(ProgressStatusText(s, 0.0), QStringLiteral("已接收 524.3 MB / 524.3 MB · 接收完毕，处理中"));
}

} // namespace
} // namespace window_testing
