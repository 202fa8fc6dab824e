#include "ui/ExchangeWindow.h"

#include "core/CommandLine.h"
#include "core/Outcome.h"
#include "core/OutcomeText.h"
#include "ui/LocalText.h"
#include "ui/Placement.h"
#include "ui/TimingView.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <string>
#include <string_view>

namespace {

constexpr QSize WindowSize(760, 480);
constexpr int HopListWidth = 230;

// Each line of a head (CR LF lines, ending with an empty line) behind `mark`.
QString MarkedLines(std::string_view head, const QString& mark) {
    QString text;
    while (!head.empty()) {
        size_t end = head.find("\r\n");
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        if (line.empty()) break;
        text += mark + QStringFromLocal(line) + QLatin1Char('\n');
    }
    return text;
}

// "GET /path" from the request line "GET /path HTTP/1.1".
QString RequestLineStart(std::string_view head) {
    std::string_view line = head.substr(0, head.find("\r\n"));
    return QStringFromLocal(line.substr(0, line.rfind(' ')));
}

// A request that failed before it went out (a refused connection, an address that does not
// resolve) still has its place in the record, with no head.
bool WasSent(const HttpExchange& exchange) {
    return !exchange.requestHead.empty();
}

const QString NotSent = QStringLiteral("(请求没有发出)");

QString HopTitle(int number, const HttpExchange& exchange, bool failed) {
    QString title = QStringLiteral("%1  %2").arg(number).arg(
        WasSent(exchange) ? RequestLineStart(exchange.requestHead) : NotSent);
    if (exchange.status != 0) title += QStringLiteral("  → %1").arg(exchange.status);
    if (failed) title += QStringLiteral("  失败");
    return title;
}

// A handshake was begun: it agreed on something, or the peer's certificate or a failure is known.
bool TriedTls(const HttpExchange& exchange) {
    return exchange.tls || exchange.tlsFailure.check != TlsCheck::None;
}

// The handshake and the certificate the peer presented, also one that was refused; then which check
// refused it, or that it was taken without verification.
QString TlsText(const HttpExchange& exchange) {
    QString text;
    if (exchange.tls) {
        const TlsFacts& tls = *exchange.tls;
        if (!tls.protocol.empty())
            text += QStringLiteral("TLS: %1, %2\n")
                        .arg(QString::fromStdString(tls.protocol), QString::fromStdString(tls.cipher));
        text += QStringLiteral("证书: %1\n颁发者: %2\n")
                    .arg(QString::fromStdString(tls.subject), QString::fromStdString(tls.issuer));
        if (tls.validFrom.empty())
            text += QStringLiteral("有效期至: %1 UTC\n").arg(QString::fromStdString(tls.expiry));
        else
            text += QStringLiteral("有效期: %1 至 %2 UTC\n")
                        .arg(QString::fromStdString(tls.validFrom), QString::fromStdString(tls.expiry));
        if (!tls.verified && exchange.tlsFailure.check == TlsCheck::None)
            text += QStringLiteral("证书未验证\n");
    } else if (exchange.tlsFailure.check == TlsCheck::None) {
        text += QStringLiteral("TLS: 无\n");
    }
    if (exchange.tlsFailure.check != TlsCheck::None)
        text += QStringLiteral("TLS 失败: %1 (%2)\n")
                    .arg(QString::fromUtf8(TlsCheckWords(exchange.tlsFailure.check).chinese),
                         QStringFromLocal(exchange.tlsFailure.detail));
    return text;
}

// The request went over TLS: a handshake was begun, or finished (an older stored record may hold
// the time alone).
bool Secure(const HttpExchange& exchange) {
    return TriedTls(exchange) || exchange.timings.tlsUs > 0;
}

// Where the time went, as copyable text beside the picture: when each phase ended. A phase that
// never happened shows "—": a TLS handshake only happens with TLS, whatever the clock says for
// plain http.
QString TimingLine(const HttpExchange& exchange) {
    const ExchangeTimings& t = exchange.timings;
    return QStringLiteral("耗时: DNS %1 · 连接 %2 · TLS %3 · 首字节 %4 · 总计 %5\n")
        .arg(MillisecondsLabel(t.dnsUs), MillisecondsLabel(t.connectUs),
             MillisecondsLabel(Secure(exchange) ? t.tlsUs : -1), MillisecondsLabel(t.firstByteUs),
             MillisecondsLabel(t.totalUs));
}

// The text shown for one exchange: why it failed (when it did), peer, TLS, timings, then "> "
// request lines and "< " response lines. Header text is local bytes.
QString ExchangeText(const HttpExchange& exchange, const QString& failure) {
    QString text;
    if (!failure.isEmpty()) text += QStringLiteral("失败: %1\n").arg(failure);
    text += QStringLiteral("远程地址: %1\n").arg(QString::fromStdString(exchange.remote));
    text += QStringLiteral("代理: %1\n")
                .arg(exchange.proxy.empty() ? QStringLiteral("无") : QString::fromStdString(exchange.proxy));
    text += TlsText(exchange);
    text += TimingLine(exchange) + QLatin1Char('\n');
    if (WasSent(exchange)) {
        text += MarkedLines(exchange.requestHead, QStringLiteral("> "));
        text += QStringLiteral("> (请求体 %1 字节)\n\n").arg(exchange.requestBodyBytes);
    } else {
        text += QStringLiteral("> ") + NotSent + QStringLiteral("\n\n");
    }
    if (exchange.responseHead.empty()) {
        text += QStringLiteral("< (没有响应)\n");
    } else {
        text += MarkedLines(exchange.responseHead, QStringLiteral("< "));
        text += QStringLiteral("< (响应体 %1 字节)\n").arg(exchange.bodyBytes);
        if (const std::string coding = ContentCodingText(exchange); !coding.empty())
            text += QStringLiteral("< (") + QString::fromStdString(coding) + QStringLiteral(")\n");
    }
    return text;
}

} // namespace

ExchangeWindow::ExchangeWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), mainWindow_(mainWindow) {
    setObjectName("frmExchanges");
    setWindowTitle(QStringLiteral("请求记录"));
    resize(WindowSize);

    lstHops = new QListWidget(this);
    lstHops->setObjectName("lstHops");
    mmoExchange = new QPlainTextEdit(this);
    mmoExchange->setObjectName("mmoExchange");
    mmoExchange->setReadOnly(true);
    mmoExchange->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoExchange->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pnlTimings = new TimingView(this);
    pnlTimings->hide(); // until there is a record
    pnlTimings->onRowClicked = [this](int row) { lstHops->setCurrentRow(row); };
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(lstHops);
    split->addWidget(mmoExchange);
    split->setStretchFactor(1, 1);
    split->setSizes({HopListWidth, WindowSize.width() - HopListWidth});

    btnCopyCurl = new QPushButton(QStringLiteral("复制为 curl 命令"), this);
    btnCopyCurl->setObjectName("btnCopyCurl");
    btnCopyCli = new QPushButton(QStringLiteral("复制为 wendrop-cli 命令"), this);
    btnCopyCli->setObjectName("btnCopyCli");
    btnExportHar = new QPushButton(QStringLiteral("导出 HAR..."), this);
    btnExportHar->setObjectName("btnExportHar");
    lblCopied = new QLabel(this);
    lblCopied->setObjectName("lblCopied");
    lblState = new QLabel(this);
    lblState->setObjectName("lblState");
    lblState->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; padding: 3px; }"));
    lblState->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopyCurl);
    buttons->addWidget(btnCopyCli);
    buttons->addWidget(btnExportHar);
    buttons->addWidget(lblCopied, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblState);
    layout->addWidget(pnlTimings);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    connect(lstHops, &QListWidget::currentRowChanged, this, [this](int row) { ShowHop(row); });
    connect(btnCopyCurl, &QPushButton::clicked, this, [this] { btnCopyCurlClick(); });
    connect(btnCopyCli, &QPushButton::clicked, this, [this] { btnCopyCliClick(); });
    connect(btnExportHar, &QPushButton::clicked, this, [this] { btnExportHarClick(); });
    mmoExchange->setPlainText(QStringLiteral("还没有提交。"));
    btnCopyCurl->setEnabled(false);
    btnCopyCli->setEnabled(false);
    btnExportHar->setEnabled(false);
}

void ExchangeWindow::SetRecord(const SubmissionSettings& settings, std::vector<HttpExchange> exchanges,
                               const QString& failure) {
    settings_ = settings;
    exchanges_ = std::move(exchanges);
    failure_ = failure;
    submitted_ = true;
    lblState->hide();
    lblCopied->clear();
    lstHops->clear();
    std::vector<std::vector<PhaseSpan>> phases;
    for (size_t i = 0; i < exchanges_.size(); ++i) {
        lstHops->addItem(HopTitle(static_cast<int>(i) + 1, exchanges_[i], FailedHop(static_cast<int>(i))));
        phases.push_back(RequestPhases(exchanges_[i].timings, Secure(exchanges_[i])));
    }
    pnlTimings->SetRequests(std::move(phases));
    pnlTimings->setVisible(!exchanges_.empty());
    if (exchanges_.empty()) {
        QString text = QStringLiteral("没有记录：这次提交没有发出请求。\n");
        if (!failure_.isEmpty()) text += QStringLiteral("失败: %1\n").arg(failure_);
        mmoExchange->setPlainText(text);
    } else {
        lstHops->setCurrentRow(0);
    }
    btnCopyCurl->setEnabled(!exchanges_.empty() && WasSent(exchanges_.front()));
    btnCopyCli->setEnabled(true);
}

void ExchangeWindow::ShowRunning() {
    lblState->setText(submitted_
                          ? QStringLiteral("请求中… 下面是上一次提交的记录，这次的记录在请求结束后显示。")
                          : QStringLiteral("请求中… 记录在请求结束后显示。"));
    lblState->show();
}

bool ExchangeWindow::FailedHop(int row) const {
    return !failure_.isEmpty() && row == static_cast<int>(exchanges_.size()) - 1;
}

void ExchangeWindow::ShowHop(int row) {
    pnlTimings->SetCurrent(row);
    if (row >= 0 && row < static_cast<int>(exchanges_.size()))
        mmoExchange->setPlainText(
            ExchangeText(exchanges_[static_cast<size_t>(row)], FailedHop(row) ? failure_ : QString()));
}

void ExchangeWindow::ShowAndRaise() {
    if (!shownBefore_) {
        const QRect over = mainWindow_->frameGeometry();
        PlaceByFrame(this, [over](QSize frame) { return CentredIn(over, frame); });
        shownBefore_ = true;
    }
    show();
    raise();
    activateWindow();
}

void ExchangeWindow::btnCopyCurlClick() {
    if (exchanges_.empty() || !WasSent(exchanges_.front())) return;
    // The first request is the one the user asked for; its body is the POST data box.
    const std::string command = CurlCommand(exchanges_.front(), settings_.postData);
    QGuiApplication::clipboard()->setText(QString::fromStdString(command));
    lblCopied->setText(QStringLiteral("已复制 curl 命令"));
}

void ExchangeWindow::btnCopyCliClick() {
    if (!submitted_) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(WendropCliCommand(settings_)));
    lblCopied->setText(QStringLiteral("已复制 wendrop-cli 命令"));
}
