#include "ui/MainWindow.h"

#include "core/BodyFile.h"
#include "core/DefaultUrl.h"
#include "core/OutcomeText.h"
#include "core/ViewDecode.h"
#include "core/ViewText.h"
#include "text/CodePage.h"
#include "text/ScriptMap.h"
#include "text/UrlCodec.h"
#include "ui/Application.h"
#include "ui/ByteView.h"
#include "ui/ClippingPanel.h"
#include "ui/Dialogs.h"
#include "ui/ExchangeWindow.h"
#include "ui/FindBar.h"
#include "ui/GuardedSplitter.h"
#include "ui/HeaderEditor.h"
#include "ui/HexView.h"
#include "ui/LocalText.h"
#include "ui/Placement.h"
#include "ui/ProgressStatus.h"
#include "ui/SubmissionRunner.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <limits>

TfrmMain* frmMain = nullptr;
THTTP* CurrentHttp = nullptr;

namespace {

// The request panel's smallest height: below it the panel would vanish.
constexpr int MinRequestPanelHeight = 2;
// What the splitter itself allows each side before asking the guard (its minimum size).
constexpr int SplitterMinSize = 1;
constexpr int SplitterThickness = 3;
// The client area the layout was drawn for, and the fixed heights within it.
constexpr QSize ClientSize(913, 550);
constexpr int InputGroupHeight = 57;
constexpr int RequestPanelHeight = 216;
// Above this many bytes of view text a body starts without word wrap. With wrap on, a jump past
// the part wrapped so far (Ctrl+End, a Find, a click further down, any move after a resize) makes
// the editor wrap every line up to it at once, about a second per MiB of text on a busy machine:
// half a MiB keeps that wait near what a user does not notice.
constexpr size_t WrapLimitBytes = 512 * 1024;
// Above this many a body starts without HTML highlighting: with wrap switched on, every line up
// to a jump's target would be lexed at once too (some 25 MB/s).
constexpr size_t HighlightLimitBytes = 8 * 1024 * 1024;
// A body with a line longer than this starts in the hex view: the editor lays out a whole line
// each time it draws it, some four MiB a second, and a line of many MiB (minified JSON, a stopped
// download) would hold the window for seconds or minutes.
constexpr size_t LongLineLimitBytes = 8 * 1024 * 1024;
constexpr double BytesPerMB = 1e6; // sizes shown in decimal units, as the status line's KB
// Qt cuts a line edit's text at 32,767 characters unless told otherwise; a URL or Referer of
// 100 KB (a pasted one, or one reopened from the history) must stay whole.
constexpr int FieldMaxLength = std::numeric_limits<int>::max();
// How often the status bar's seconds move while a request runs.
constexpr int ElapsedTickMs = 100;
const QColor SplitterColour(249, 183, 45);
const QColor MemoTextColour(Qt::blue);
const QColor CommentColour(Qt::gray);
const QColor SymbolColour(0, 0, 128); // navy
const QString SubmitCaption = QStringLiteral("提交");
const QString StopCaption = QStringLiteral("停止");

QFont WindowFont() {
    QFont font;
    // Where the named font is missing, the system's CJK font takes its place for every character.
    font.setFamilies(
        {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont ViewFont(int points) {
    // QScintilla passes on the family name alone, so a missing "Courier New" is replaced here
    // by the system's monospaced font rather than by whatever the name would match.
    const QString family = QStringLiteral("Courier New");
    QFont font(QFontDatabase::hasFamily(family)
                   ? family
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
               points);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QPlainTextEdit* NewMemo(const char* name, QWidget* parent, bool horizontalScrollBar, bool readOnly) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(readOnly);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Text, MemoTextColour);
    memo->setPalette(palette);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A memo with a horizontal scroll bar keeps long lines whole, as the header block needs.
    memo->setHorizontalScrollBarPolicy(horizontalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(horizontalScrollBar ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    return memo;
}

QGroupBox* NewGroup(const char* name, const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    return group;
}

template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QCheckBox* NewCheckBox(const char* name, const QString& caption, QWidget* parent, QRect geometry,
                       bool checked) {
    auto* box = Named(new QCheckBox(caption, parent), name);
    box->setGeometry(geometry);
    box->setChecked(checked);
    return box;
}

// A group box whose one child fills it.
void Fill(QGroupBox* group, QWidget* child) {
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->addWidget(child);
}

QVBoxLayout* NewColumn(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

char SystemDecimalSeparator() {
    QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    setWindowTitle(QStringLiteral("Wendrop 1.1e By Ostrel"));
    setFont(WindowFont());
    runner_ = new SubmissionRunner(&CurrentHttp, this);
    connect(runner_, &SubmissionRunner::Finished, this, &TfrmMain::OnSubmissionEnded);
    elapsedTicker_ = new QTimer(this);
    elapsedTicker_->setInterval(ElapsedTickMs);
    connect(elapsedTicker_, &QTimer::timeout, this, &TfrmMain::ShowElapsed);
    CreateControls();
    resize(ClientSize);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        PlaceByFrame(this, [desktop](QSize frame) { return CentredIn(desktop, frame); });
    }
    FormCreate();
}

// The runner, a child, is destroyed after this: a submission still running is stopped and waited
// for there.
TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName("frmMainClient");
    setCentralWidget(client);
    QVBoxLayout* clientLayout = NewColumn(client);
    CreateInputGroup(client, clientLayout);

    // The request panel, the splitter bar spl1 and the response group.
    splMain = new GuardedSplitter([this](int size) { return spl1CanResize(size); }, SplitterMinSize,
                                  SplitterColour, client);
    splMain->setObjectName("splMain");
    splMain->setHandleWidth(SplitterThickness);
    splMain->setOpaqueResize(true);
    splMain->setChildrenCollapsible(false);
    clientLayout->addWidget(splMain, 1);
    CreateRequestPanel();
    CreateResponseGroup();
    splMain->addWidget(pnl1);
    splMain->addWidget(grpHtml);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    // The response group takes what the status bar and the panels above leave of the client area.
    splMain->setSizes({RequestPanelHeight,
                       ClientSize.height() - InputGroupHeight - RequestPanelHeight - SplitterThickness});
    // The first widget's handle is never shown; the one before the second is the bar.
    splMain->handle(1)->setObjectName("spl1");

    CreateStatusBar();
    // Right of panel 0, before the seconds and the outcome, the one normal widget and the first
    // permanent one so far.
    progress_ = new ProgressStatus(stat1, 1, stat1Panel0->sizeHint().height(), this);
    CreateViewNote();
    CreateBodyViews();
    CreateHistoryControls();
    SetTabOrder();
    BindHandlers();
    BindKeys();
    CreateImportActions();
}

void TfrmMain::CreateInputGroup(QWidget* client, QVBoxLayout* clientLayout) {
    GroupBox1 = NewGroup("GroupBox1", QStringLiteral("INPUT"), client);
    GroupBox1->setFixedHeight(InputGroupHeight);
    Label1 = Named(new QLabel(QStringLiteral("URL:"), GroupBox1), "Label1");
    Label1->move(12, 24);
    edtUrl = Named(new QLineEdit(GroupBox1), "edtUrl");
    edtUrl->setMaxLength(FieldMaxLength);
    edtUrl->setGeometry(50, 22, 511, 24);
    ComboBox1 = Named(new QComboBox(GroupBox1), "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert); // Enter in the box adds no item
    ComboBox1->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setGeometry(566, 22, 57, 24);
    btnSubmit = Named(new QPushButton(SubmitCaption, GroupBox1), "btnSubmit");
    btnSubmit->setGeometry(630, 21, 75, 25);
    btnClear = Named(new QPushButton(QStringLiteral("清除"), GroupBox1), "btnClear");
    btnClear->setGeometry(720, 21, 75, 25);
    chk1 = NewCheckBox("chk1", QStringLiteral("自动换行"), GroupBox1, {808, 27, 89, 17}, true);
    clientLayout->addWidget(GroupBox1);
}

void TfrmMain::CreateRequestPanel() {
    auto* panel = new ClippingPanel(splMain);
    pnl1 = Named(panel, "pnl1");
    pnl1->setMinimumHeight(MinRequestPanelHeight);
    QWidget* content = panel->Content();
    QVBoxLayout* column = NewColumn(content);

    grp4 = NewGroup("grp4", QStringLiteral("Set"), content);
    grp4->setFixedHeight(41);
    InfoLabel1 = Named(new QLabel(QStringLiteral("Referer:"), grp4), "InfoLabel1");
    InfoLabel1->move(5, 18);
    edtReferer = Named(new QLineEdit(grp4), "edtReferer");
    edtReferer->setMaxLength(FieldMaxLength);
    edtReferer->setGeometry(48, 14, 417, 24);
    chkCustomCookie =
        NewCheckBox("chkCustomCookie", QStringLiteral("自定义Cookie"), grp4, {480, 16, 97, 17}, false);
    chkCustomHeader =
        NewCheckBox("chkCustomHeader", QStringLiteral("自定义HTTP头"), grp4, {584, 16, 97, 17}, false);
    chkAutoRedirect =
        NewCheckBox("chkAutoRedirect", QStringLiteral("自动重定向"), grp4, {688, 16, 94, 17}, true);
    chkAutoCodePage =
        NewCheckBox("chkAutoCodePage", QStringLiteral("自动解码"), grp4, {789, 16, 108, 17}, true);
    column->addWidget(grp4);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    grp2 = NewGroup("grp2", QStringLiteral("Header"), content);
    grp2->setFixedWidth(328);
    mmoHeader = NewMemo("mmoHeader", grp2, true, true);
    Fill(grp2, mmoHeader);
    row->addWidget(grp2);

    pnl2 = Named(new QWidget(content), "pnl2");
    QVBoxLayout* pnl2Column = NewColumn(pnl2);
    grp1 = NewGroup("grp1", QStringLiteral("POST Data"), pnl2);
    mmoData = NewMemo("mmoData", grp1, true, false);
    Fill(grp1, mmoData);
    pnl2Column->addWidget(grp1, 1);
    grp3 = NewGroup("grp3", QStringLiteral("Cookie"), pnl2);
    grp3->setFixedHeight(79);
    mmoCookie = NewMemo("mmoCookie", grp3, false, false);
    Fill(grp3, mmoCookie);
    pnl2Column->addWidget(grp3);
    row->addWidget(pnl2, 1);
    column->addLayout(row, 1);
}

void TfrmMain::CreateResponseGroup() {
    grpHtml = NewGroup("grpHtml", QStringLiteral("HTML"), splMain);
    CreateResponseView();
    Fill(grpHtml, syndtHtml);
    CreateViewMenu();
    findBar = new FindBar(syndtHtml);
}

void TfrmMain::CreateResponseView() {
    syndtHtml = Named(new QsciScintilla(grpHtml), "syndtHtml");
    view_ = std::make_unique<ByteView>(syndtHtml);

    SynHTMLSyn1 = Named(new QsciLexerHTML(syndtHtml), "SynHTMLSyn1");
    SynHTMLSyn1->setDefaultFont(ViewFont(10));
    SynHTMLSyn1->setFont(ViewFont(10), -1);
    // Comments grey italic, symbols navy without bold; every other kind keeps the lexer's look.
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
        QString kind = SynHTMLSyn1->description(style).toLower();
        if (kind.contains(QLatin1String("comment"))) {
            QFont italic = ViewFont(10);
            italic.setItalic(true);
            SynHTMLSyn1->setFont(italic, style);
            SynHTMLSyn1->setColor(CommentColour, style);
        } else if (kind.contains(QLatin1String("symbol")) || kind.contains(QLatin1String("operator"))) {
            SynHTMLSyn1->setFont(ViewFont(10), style);
            SynHTMLSyn1->setColor(SymbolColour, style);
        }
    }
    syndtHtml->setLexer(SynHTMLSyn1);

    syndtHtml->setMarginType(0, QsciScintilla::NumberMargin);
    syndtHtml->setMarginLineNumbers(0, true);
    syndtHtml->setMarginsFont(ViewFont(8));
    view_->SetWordWrap(true);
}

void TfrmMain::CreateViewMenu() {
    pmHTML = Named(new QMenu(this), "pmHTML");
    auto item = [this](const char* name, const QString& caption, void (TfrmMain::*handler)()) {
        QAction* action = Named(pmHTML->addAction(caption), name);
        connect(action, &QAction::triggered, this,
                [this, handler] { RunHandler([=, this] { (this->*handler)(); }, this); });
        return action;
    };
    UTF8Decode1 = item("UTF8Decode1", QStringLiteral("UTF8Decode"), &TfrmMain::UTF8Decode1Click);
    mniUTF8Encode1 = item("mniUTF8Encode1", QStringLiteral("UTF8Encode"), &TfrmMain::mniUTF8Encode1Click);
    mniN1 = Named(pmHTML->addSeparator(), "mniN1");
    mniBIG5Decode = item("mniBIG5Decode", QStringLiteral("BIG5Decode"), &TfrmMain::mniBIG5DecodeClick);
    mniBIG5Encode = item("mniBIG5Encode", QStringLiteral("BIG5Encode"), &TfrmMain::mniBIG5EncodeClick);
    mniN2 = Named(pmHTML->addSeparator(), "mniN2");
    mniChsToCht = item("mniChsToCht", QStringLiteral("ChsToCht简繁"), &TfrmMain::mniChsToChtClick);
    mniChtToChs = item("mniChtToChs", QStringLiteral("ChtToChs繁简"), &TfrmMain::mniChtToChsClick);
    mniN3 = Named(pmHTML->addSeparator(), "mniN3");
    mniURLEncode1 = item("mniURLEncode1", QStringLiteral("URLEncode"), &TfrmMain::mniURLEncode1Click);
    mniURLDecode1 = item("mniURLDecode1", QStringLiteral("URLDecode"), &TfrmMain::mniURLDecode1Click);
    CreateDecodeAsMenu();
    syndtHtml->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(syndtHtml, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmHTML->popup(syndtHtml->viewport()->mapToGlobal(pos)); });
}

void TfrmMain::CreateDecodeAsMenu() {
    mniN4 = Named(pmHTML->addSeparator(), "mniN4");
    mniDecodeAs = Named(pmHTML->addMenu(QStringLiteral("编码查看")), "mniDecodeAs");
    mniDecodeAs->menuAction()->setObjectName("mniDecodeAsItem");
    for (std::string_view choice : DecodeAsChoices) {
        const QString name = QString::fromLatin1(choice.data(), qsizetype(choice.size()));
        QAction* action = Named(mniDecodeAs->addAction(name), ("mniDecodeAs" + name).toLatin1().constData());
        connect(action, &QAction::triggered, this,
                [this, choice] { RunHandler([=, this] { mniDecodeAsClick(choice); }, this); });
    }
}

void TfrmMain::CreateStatusBar() {
    stat1 = Named(new QStatusBar(this), "stat1");
    stat1Panel0 = Named(new QLabel(stat1), "stat1Panel0");
    stat1->addWidget(stat1Panel0, 1);
    // Ours go to the right of the panel, which keeps the rest of the bar.
    stat1Panel1 = Named(new QLabel(stat1), "stat1Panel1");
    stat1->addPermanentWidget(stat1Panel1);
    CreateRetryControl(); // right of the outcome it follows on from
    btnExchanges = Named(new QToolButton(stat1), "btnExchanges");
    btnExchanges->setText(QStringLiteral("请求记录"));
    btnExchanges->setToolTip(QStringLiteral("每一跳的请求、响应头、地址、TLS 与耗时"));
    btnExchanges->setAutoRaise(true);
    // No taller than the panel's text, so that the bar keeps its height and the response group
    // above it keeps its place.
    btnExchanges->setMaximumHeight(stat1Panel0->sizeHint().height());
    stat1->addPermanentWidget(btnExchanges);
    setStatusBar(stat1);
    frmExchanges = new ExchangeWindow(this);
}

void TfrmMain::CreateViewNote() {
    stat1ViewNote = Named(new QLabel(stat1), "stat1ViewNote");
    stat1ViewNote->setToolTip(QStringLiteral("勾选或取消“自动换行”可以随时切换"));
    stat1->insertPermanentWidget(1, stat1ViewNote); // right after panel 0, the one normal widget
    stat1ViewNote->hide();
}

void TfrmMain::CreateBodyViews() {
    hexView = new HexView(grpHtml);
    grpHtml->layout()->addWidget(hexView);
    hexView->hide();
    mniHexView = Named(new QAction(QStringLiteral("十六进制视图"), this), "mniHexView");
    mniHexView->setCheckable(true);
    mniHexView->setToolTip(QStringLiteral("收到的响应体，逐字节显示"));
    mniSaveBody = Named(new QAction(QStringLiteral("保存响应体..."), this), "mniSaveBody");
    mniSaveBody->setEnabled(false);
    connect(mniHexView, &QAction::triggered, this,
            [this] { RunHandler([this] { mniHexViewClick(); }, this); });
    connect(mniSaveBody, &QAction::triggered, this,
            [this] { RunHandler([this] { mniSaveBodyClick(); }, this); });
    pmHTML->addSeparator();
    pmHTML->addAction(mniHexView);
    pmHTML->addAction(mniSaveBody);
    pmHex = Named(new QMenu(this), "pmHex");
    pmHex->addAction(mniHexView);
    pmHex->addAction(mniSaveBody);
    hexView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(hexView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmHex->popup(hexView->viewport()->mapToGlobal(pos)); });
}

void TfrmMain::SetTabOrder() {
    QWidget* order[] = {edtUrl,     ComboBox1,       btnSubmit,       btnClear,        chk1,
                        edtReferer, chkCustomCookie, chkCustomHeader, chkAutoRedirect, chkAutoCodePage};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmMain::BindHandlers() {
    // Each handler reports what it throws in the application error box.
    auto bind = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this,
                [this, handler] { RunHandler([=, this] { (this->*handler)(); }, this); });
    };
    connect(btnSubmit, &QPushButton::clicked, this,
            [this] { RunHandler([this] { OnSubmitButton(); }, this); });
    connect(edtUrl, &QLineEdit::returnPressed, this,
            [this] { RunHandler([this] { edtUrlKeyPress('\r'); }, this); });
    connect(edtReferer, &QLineEdit::returnPressed, this,
            [this] { RunHandler([this] { edtUrlKeyPress('\r'); }, this); });
    bind(btnClear, &QPushButton::clicked, &TfrmMain::btnClearClick);
    bind(chk1, &QCheckBox::toggled, &TfrmMain::chk1Click);
    bind(chkCustomHeader, &QCheckBox::toggled, &TfrmMain::chkCustomHeaderClick);
    connect(btnExchanges, &QToolButton::clicked, frmExchanges, [this] { frmExchanges->ShowAndRaise(); });
}

void TfrmMain::BindKeys() {
    auto key = [this](const QKeySequence& sequence, auto handler) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    key(Qt::Key_Escape, [this] { OnEscape(); });
    // The view would claim Esc for itself (Scintilla's cancel), and the window's Esc would never
    // stop a submission while the view has the focus.
    syndtHtml->installEventFilter(this);
    // Find works in the text: from the hex view it goes back there first.
    auto toText = [this] {
        if (hexView->isVisible()) ShowHexView(false);
    };
    key(QKeySequence::Find, [this, toText] {
        toText();
        findBar->Open();
    });
    // F3 with nothing to find yet asks for it.
    key(Qt::Key_F3, [this, toText] {
        toText();
        findBar->edtFind->text().isEmpty() ? findBar->Open() : findBar->FindNext(true);
    });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this, toText] {
        toText();
        findBar->FindNext(false);
    });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == syndtHtml && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return true; // not accepted: the key goes to the window's shortcut
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormCreate() {
    edtUrl->setText(QStringFromLocal(DecodeDefaultUrl(ScrambledDefaultUrl)));
    mmoData->setPlainText(QString());
}

bool TfrmMain::FormCloseQuery() {
    if (!Submitting()) return true;
    StopSubmission();
    return false;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

SubmissionSettings TfrmMain::SettingsFromControls() const {
    SubmissionSettings settings;
    settings.url = LocalFromQString(edtUrl->text());
    settings.method = LocalFromQString(ComboBox1->currentText());
    settings.postData = MemoText(mmoData);
    settings.referer = LocalFromQString(edtReferer->text());
    settings.customCookie = chkCustomCookie->isChecked();
    settings.cookieText = MemoText(mmoCookie);
    settings.customHeader = chkCustomHeader->isChecked();
    if (frmHttpHeaders) settings.headerLines = frmHttpHeaders->Headers().Lines();
    settings.autoRedirect = chkAutoRedirect->isChecked();
    settings.autoCodePage = chkAutoCodePage->isChecked();
    settings.decimalSeparator = SystemDecimalSeparator();
    return settings;
}

bool TfrmMain::Submitting() const {
    return runner_->Running();
}

void TfrmMain::OnSubmitButton() {
    if (!Submitting()) {
        btnSubmitClick();
        if (Submitting()) submitClick_.start();
    } else if (!submitClick_.isValid() || submitClick_.elapsed() >= QApplication::doubleClickInterval()) {
        StopSubmission();
    }
}

void TfrmMain::btnSubmitClick() {
    StartSubmission(true);
}

void TfrmMain::StartSubmission(bool verifyTls) {
    if (Submitting()) return;
    submitClick_.invalidate(); // a submission from Enter has no click to pair with
    runningSettings_ = SettingsFromControls();
    runningSettings_.verifyTls = verifyTls;
    btnRetryUnverified->hide();
    runningStarted_ = std::chrono::system_clock::now();
    stat1->clearMessage(); // what a paste said gives way to the submission's own status
    runner_->Start(runningSettings_);
    SetRequestControlsEnabled(false);
    frmExchanges->ShowRunning();
    btnSubmit->setText(StopCaption);
    stat1Panel1->setToolTip(QString());
    ShowElapsed();
    elapsedTicker_->start();
    // The room is the running request's: the note on the body shown comes back with the result,
    // or as it was when there is none.
    stat1ViewNote->hide();
    progress_->Watch(runner_->Progress());
}

void TfrmMain::StopSubmission() {
    runner_->Stop();
}

// Disabled controls drop input instead of queueing it, so nothing typed or clicked during a
// submission changes its settings or starts another one afterwards.
void TfrmMain::SetRequestControlsEnabled(bool enabled) {
    QWidget* controls[] = {edtUrl,          ComboBox1,       btnClear,        edtReferer, chkCustomCookie,
                           chkCustomHeader, chkAutoRedirect, chkAutoCodePage, mmoData,    mmoCookie};
    if (!enabled) focusBeforeRun_ = QApplication::focusWidget();
    for (QWidget* control : controls)
        control->setEnabled(enabled);
    if (enabled && focusBeforeRun_ && focusBeforeRun_->window() == this && focusBeforeRun_->isEnabled())
        focusBeforeRun_->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::ShowElapsed() {
    stat1Panel1->setText(QStringLiteral("请求中 %1 s").arg(runner_->ElapsedMs() / 1000.0, 0, 'f', 1));
}

void TfrmMain::OnSubmissionEnded(SubmissionResult& result, const std::string& viewText,
                                 std::exception_ptr failure) {
    elapsedTicker_->stop();
    progress_->Finish();
    stat1ViewNote->setVisible(!stat1ViewNote->text().isEmpty());
    btnSubmit->setText(SubmitCaption);
    SetRequestControlsEnabled(true);
    if (closePending_) {
        closePending_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    if (failure) {
        // Nothing is written into the window; the error box says why, and the record that
        // nothing was sent.
        stat1Panel1->clear();
        RunHandler(
            [&] {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    frmExchanges->SetRecord(runningSettings_, {}, QStringFromLocal(error.what()));
                    throw;
                }
            },
            this);
    } else {
        // The history keeps its copy first; then the view takes the bytes, not copied.
        RecordSubmission(result);
        std::string bytes = result.receivedBytes ? std::move(*result.receivedBytes) : std::move(result.body);
        ShowResult(result, viewText, std::move(bytes));
    }
    emit SubmissionFinished();
}

void TfrmMain::ShowResult(const SubmissionResult& result, const std::string& viewText,
                          std::string receivedBytes, uint64_t wholeBodySize) {
    ShowBody(viewText);
    KeepReceived(result, std::move(receivedBytes));
    grpHtml->setTitle(QStringFromLocal(result.caption));
    stat1Panel0->setText(QStringFromLocal(result.statusText));
    if (result.cookieBoxWritten) SetMemoText(mmoCookie, result.cookieText);
    SetMemoText(mmoHeader, result.headersText);
    edtReferer->setText(QStringFromLocal(result.refererText));
    stat1Panel1->setText(QString::fromStdString(OutcomeText(result)));
    stat1Panel1->setToolTip(QString::fromStdString(RefusedHeadersText(result)));
    OfferRetry(result);
    ShowExchangeRecord(result, wholeBodySize);
}

void TfrmMain::ShowBody(std::string_view viewText) {
    shownBodyBytes_ = viewText.size();
    longestLineBytes_ = LongestLineBytes(viewText);
    view_->SetHighlighting(shownBodyBytes_ <= HighlightLimitBytes);
    ShowWordWrap(wrapChoice_ && shownBodyBytes_ <= WrapLimitBytes);
    // Hidden before the text arrives, so that the editor never draws the long line.
    const bool longLine = longestLineBytes_ > LongLineLimitBytes;
    if (longLine && hexView->isHidden()) {
        ShowHexView(true);
        hexForLongLine_ = true;
    } else if (!longLine && hexForLongLine_) {
        ShowHexView(false);
    }
    view_->Load(viewText);
    UpdateViewNote();
}

void TfrmMain::ShowWordWrap(bool on) {
    const QSignalBlocker quiet(chk1);
    chk1->setChecked(on);
    view_->SetWordWrap(on);
}

void TfrmMain::UpdateViewNote() {
    const bool wrapSuspended = shownBodyBytes_ > WrapLimitBytes && wrapChoice_ && !view_->WordWrap();
    const bool highlightSuspended = shownBodyBytes_ > HighlightLimitBytes && !view_->Highlighting();
    const QString size = QString::number(double(shownBodyBytes_) / BytesPerMB, 'f', 1);
    QString note;
    if (longestLineBytes_ > LongLineLimitBytes) {
        const QString line = QString::number(double(longestLineBytes_) / BytesPerMB, 'f', 1);
        note = hexView->isHidden()
                   ? QStringLiteral("正文有一行长 %1 MB：文本视图显示它可能要等很久").arg(line)
                   : QStringLiteral("正文有一行长 %1 MB：为保持流畅，已改用十六进制视图").arg(line);
    } else if (wrapSuspended || highlightSuspended) {
        const QString off = wrapSuspended && highlightSuspended ? QStringLiteral("自动换行和语法高亮")
                            : wrapSuspended                     ? QStringLiteral("自动换行")
                                                                : QStringLiteral("语法高亮");
        note = QStringLiteral("正文 %1 MB：为保持流畅，已关闭%2").arg(size, off);
    } else if (view_->WordWrap() && shownBodyBytes_ > WrapLimitBytes) {
        note = QStringLiteral("正文 %1 MB：自动换行时，跳到远处可能要等几秒").arg(size);
    }
    stat1ViewNote->setText(note);
    stat1ViewNote->setVisible(!note.isEmpty());
}

void TfrmMain::ShowExchangeRecord(const SubmissionResult& result, uint64_t wholeBodySize) {
    const bool failed = !(result.received && result.complete);
    frmExchanges->SetRecord(runningSettings_, result.exchanges,
                            failed ? QString::fromStdString(OutcomeText(result)) : QString());
    // For 导出 HAR...: the result without its body, which the window keeps once (received_).
    auto exported = std::make_shared<SubmissionResult>(result);
    exported->body.clear();
    exported->receivedBytes.reset();
    exported->wireBytes.reset();
    frmExchanges->SetResult(std::move(exported), runningStarted_, wholeBodySize,
                            [this] { return std::string_view(received_.bytes); });
}

void TfrmMain::KeepReceived(const SubmissionResult& result, std::string bytes) {
    const ContentDecoding& coding = result.contentDecoding;
    received_.headers = result.headersText;
    received_.stillCoded = !coding.unknown.empty() || coding.error != ContentDecodeError::None;
    ShowReceivedBody(std::move(bytes));
}

void TfrmMain::ShowReceivedBody(std::string bytes) {
    received_.bytes = std::move(bytes);
    hexView->SetBytes(received_.bytes);
    mniSaveBody->setEnabled(!received_.bytes.empty());
}

void TfrmMain::ShowHexView(bool on) {
    hexForLongLine_ = false;  // until ShowBody says otherwise, the view shown is the user's choice
    if (on) findBar->Close(); // a search running in the text ends with it
    syndtHtml->setVisible(!on);
    hexView->setVisible(on);
    mniHexView->setChecked(on);
    (on ? static_cast<QWidget*>(hexView) : syndtHtml)->setFocus(Qt::OtherFocusReason);
    UpdateViewNote();
}

void TfrmMain::mniHexViewClick() {
    ShowHexView(!hexView->isVisible());
}

void TfrmMain::mniSaveBodyClick() {
    if (received_.bytes.empty()) return;
    const std::optional<QString> file =
        Dialogs::AskFileName({this, QStringLiteral("保存响应体"), QString(),
                              QStringFromLocal(BodyFileName(runningSettings_.url)), true, QString()});
    if (!file) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string error = SaveBody(QFile::encodeName(*file).toStdString(), received_.bytes);
    QApplication::restoreOverrideCursor();
    if (!error.empty()) {
        Dialogs::ShowMessage({this, QString::fromLatin1(ApplicationTitle),
                              QString::fromStdString(ErrorBoxText(error)), Dialogs::Icon::Error});
        return;
    }
    stat1ViewNote->setText(
        QStringLiteral("已保存 %L1 字节到 %2").arg(qulonglong(received_.bytes.size())).arg(*file));
    stat1ViewNote->show();
}

void TfrmMain::OnEscape() {
    if (Submitting())
        StopSubmission();
    else if (findBar->isVisible())
        findBar->Close();
}

void TfrmMain::edtUrlKeyPress(char key) {
    if (key == '\r') btnSubmitClick();
}

void TfrmMain::btnClearClick() {
    view_->ClearAll();
    view_->SetHighlighting(true);
    received_ = {};
    ShowReceivedBody({});
    shownBodyBytes_ = 0;
    UpdateViewNote();
    mmoCookie->clear();
    mmoHeader->clear();
    mmoData->clear();
}

void TfrmMain::chk1Click() {
    wrapChoice_ = chk1->isChecked();
    view_->SetWordWrap(wrapChoice_);
    UpdateViewNote();
}

void TfrmMain::chkCustomHeaderClick() {
    if (!frmHttpHeaders) return;
    if (chkCustomHeader->isChecked())
        frmHttpHeaders->ShowAndRaise(this);
    else
        frmHttpHeaders->hide();
}

bool TfrmMain::spl1CanResize(int newSize) const {
    return newSize >= MinRequestPanelHeight;
}

void TfrmMain::DecodeView(std::optional<std::string> (*command)(std::string_view)) {
    const std::optional<std::string> local = command(view_->Read());
    if (!local) {
        auto text = [](std::string_view utf8) {
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        };
        Dialogs::ShowMessage(
            {this, text(CannotDecodeCaption), text(CannotDecodeMessage), Dialogs::Icon::None});
        return;
    }
    view_->Write(*local);
}

void TfrmMain::ConvertView(std::string (*convert)(std::string_view)) {
    view_->Write(convert(view_->Read()));
}

void TfrmMain::UTF8Decode1Click() {
    DecodeView(Utf8DecodeCommand);
}

void TfrmMain::mniUTF8Encode1Click() {
    ConvertView([](std::string_view text) { return EncodeText(text, cpUTF8); });
}

void TfrmMain::mniBIG5DecodeClick() {
    DecodeView(Big5DecodeCommand);
}

void TfrmMain::mniBIG5EncodeClick() {
    ConvertView(GBKToBIG5);
}

void TfrmMain::mniChsToChtClick() {
    ConvertView(ChsToCht);
}

void TfrmMain::mniChtToChsClick() {
    ConvertView(ChtToChs);
}

void TfrmMain::mniURLEncode1Click() {
    ConvertView([](std::string_view text) { return UrlEncode(text, cpNone); });
}

void TfrmMain::mniURLDecode1Click() {
    ConvertView([](std::string_view text) { return UrlDecode(text, cpNone); });
}

void TfrmMain::mniDecodeAsClick(std::string_view choice) {
    const DecodedView decoded = DecodeBodyAs(received_, choice);
    view_->Write(decoded.text);
    grpHtml->setTitle(QStringFromLocal(decoded.caption));
}
