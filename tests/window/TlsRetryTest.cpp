// A refused certificate in the window, against `openssl s_server` on loopback: the exchange record
// shows the certificate presented and the check that refused it, and the outcome panel offers to
// send once more without verification, for that one submission only.
#include "WindowFixture.h"

#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TlsServer.h"
#include "ui/ExchangeWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>

using testing_server::Reply;
using testing_server::ScriptedServer;
using testing_tls::TlsServer;
namespace fs = std::filesystem;

namespace window_testing {
namespace {

class TlsRetryTest : public WindowTest {
  protected:
    static void SetUpTestSuite() {
        dir = testing_process::MakeTempDir("wendrop-window-tls");
        failure = dir.empty() ? "mkdtemp failed" : MakeCertificates();
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
        dir.clear();
    }
    void SetUp() override {
        WindowTest::SetUp();
        if (!failure.empty()) GTEST_FAIL() << failure;
    }
    void TearDown() override {
        ::unsetenv("WENDROP_CA_BUNDLE");
        WindowTest::TearDown();
    }

    QToolButton* Retry() { return Main<QToolButton>("btnRetryUnverified"); }
    QString RecordText() { return frmMain->frmExchanges->mmoExchange->toPlainText(); }
    QString CopiedCurl() {
        frmMain->frmExchanges->btnCopyCurl->click();
        return QGuiApplication::clipboard()->text();
    }

    static inline fs::path dir;
    static inline std::string failure;

  private:
    static std::string MakeCertificates() {
        if (std::string error = testing_certificates::MakeCaAndServerRequest(dir, "Wendrop Window CA", 2);
            !error.empty())
            return error;
        return testing_certificates::MakeFailingServerCertificates(dir, "IP:127.0.0.1");
    }
};

// The certificate presented (subject, issuer, validity) and the check that refused it, in words.
TEST_F(TlsRetryTest, TheRecordShowsTheRefusedCertificateAndTheCheck) {
    struct {
        const char* cert;
        bool caTrusted;
        const char* outcome;
        const char* lines; // of the record, in order
    } const cases[] = {
        {"selfsigned.pem", false, "安全连接失败 (12175)：自签名证书",
         "证书: CN=127.0.0.1\n颁发者: CN=127.0.0.1\n有效期: "},
        {"expired.pem", true, "安全连接失败 (12175)：证书已过期",
         "证书: CN=127.0.0.1\n颁发者: CN=Wendrop Window CA\n有效期: 2020-01-01 00:00:00 至 2020-01-02 "
         "00:00:00 UTC\nTLS 失败: 证书已过期 ("},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cert);
        if (c.caTrusted) ::setenv("WENDROP_CA_BUNDLE", (dir / "ca.pem").c_str(), 1);
        TlsServer server(dir, c.cert, "server.key");
        ASSERT_EQ(server.Error(), "");
        Submit(server.Url());
        EXPECT_EQ(Outcome(), Q(c.outcome));
        const QString record = RecordText();
        EXPECT_TRUE(record.startsWith(Q(std::string("失败: ") + c.outcome + "\n"))) << record.toStdString();
        EXPECT_TRUE(record.contains(Q(c.lines))) << record.toStdString();
        EXPECT_FALSE(record.contains(QStringLiteral("TLS: "))) << record.toStdString(); // no handshake done
        // The handshake never finished, and no byte of an answer came.
        EXPECT_TRUE(record.contains(QStringLiteral("TLS — · 首字节 —"))) << record.toStdString();
        ::unsetenv("WENDROP_CA_BUNDLE");
    }
    EXPECT_TRUE(messages.empty());
}

// After a refused certificate the panel offers the retry; it takes the certificate once and says
// "未验证" in the panel and the record. Nothing is remembered: 提交 verifies again.
TEST_F(TlsRetryTest, RetryWithoutVerificationHoldsForOneSubmissionOnly) {
    TlsServer server(dir, "selfsigned.pem", "server.key");
    ASSERT_EQ(server.Error(), "");
    ScriptedServer plain(Reply::Http("200 OK", {}, "plain"));
    Start();
    Submit(plain.Url("/"));
    EXPECT_FALSE(Retry()->isVisible()); // nothing to retry after a page that came

    Submit(server.Url());
    ASSERT_EQ(Outcome(), QStringLiteral("安全连接失败 (12175)：自签名证书"));
    ASSERT_TRUE(Retry()->isVisible());

    Retry()->click();
    EXPECT_FALSE(Retry()->isVisible()); // while it runs, and after it
    WaitForSubmission();
    EXPECT_TRUE(Outcome().endsWith(QStringLiteral("（证书未验证）"))) << Outcome().toStdString();
    EXPECT_FALSE(Outcome().contains(QStringLiteral("12175"))) << Outcome().toStdString();
    EXPECT_FALSE(View().Read().empty()); // s_server's own page
    EXPECT_FALSE(Retry()->isVisible());
    const QString record = RecordText();
    EXPECT_TRUE(record.contains(QStringLiteral("证书: CN=127.0.0.1\n"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("证书未验证\n"))) << record.toStdString();
    // The copies take the certificate as the window did.
    EXPECT_TRUE(CopiedCurl().contains(QStringLiteral(" -k ")));
    frmMain->frmExchanges->btnCopyCli->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("wendrop-cli -k ")))
        << QGuiApplication::clipboard()->text().toStdString();

    Main<QPushButton>("btnSubmit")->click();
    WaitForSubmission();
    EXPECT_EQ(Outcome(), QStringLiteral("安全连接失败 (12175)：自签名证书"));
    EXPECT_TRUE(Retry()->isVisible());
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace window_testing
