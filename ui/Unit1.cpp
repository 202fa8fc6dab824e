/*
 * Builds the main window, sends the request typed into it and shows the answer. A submission goes
 * from btnSubmitClick through SettingsFromControls, which copies the widgets' contents, to
 * RunSubmission on a worker thread, and back to ShowResult on the window thread. Meanwhile
 * submitting_ bars a second submission and makes closeEvent put off a close, which closePending_
 * records. The response text is reached through view_, and the pop-up menu's commands read it,
 * convert it and write it back. Handlers connected through Bind may throw, since RunHandler
 * reports it.
 */
#include "Unit1.h"

#include "Application.h"
#include "ByteView.h"
#include "CodePage.h"
#include "DefaultUrl.h"
#include "Dialogs.h"
#include "FuncLib.h"
#include "LocalText.h"
#include "Unit2.h"
#include "UrlCodec.h"
#include "WinHttp.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>

TfrmMain* frmMain = nullptr;
// RunSubmission gets this pointer's address and runs on the worker thread. FormCloseQuery deletes
// the session left here, so it must not run before the worker has ended.
THTTP* CurrentHttp = nullptr;

namespace {

// The request panel's smallest height: below it the panel would vanish.
constexpr int MinRequestPanelHeight = 2;
// What the splitter itself allows each side before asking the guard (its minimum size).
constexpr int SplitterMinSize = 1;
constexpr int SplitterThickness = 3;
const QColor SplitterColour(249, 183, 45);
const QColor MemoTextColour(Qt::blue);
const QColor CommentColour(Qt::gray);
const QColor SymbolColour(0, 0, 128); // navy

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

// The splitter bar between the request panel and the response group. While dragging it asks
// the window's guard about each proposed panel height and ignores the ones refused, so the
// height applied is always the last accepted one.
class GuardedSplitterHandle : public QSplitterHandle {
  public:
    GuardedSplitterHandle(Qt::Orientation orientation, QSplitter* parent, std::function<bool(int)> canResize)
        : QSplitterHandle(orientation, parent), canResize_(std::move(canResize)) {
        setCursor(Qt::SizeVerCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Where the handle was gripped; mouseMoveEvent subtracts it, or the bar would jump to
        // bring its top under the pointer.
        if (event->button() == Qt::LeftButton) grabOffset_ = event->position().toPoint().y();
        QSplitterHandle::mousePressEvent(event);
    }

    // The base class is not called here: its own handling would move the bar without asking the
    // guard.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        // The pointer less the grip gives the handle's top, and the margin added gives the bar's
        // top, which is the panel's height. A handle 9 tall around a bar of 3 has a margin of 3,
        // so a pointer at 220 gripping at 4 proposes 219.
        int top =
            splitter()->mapFromGlobal(event->globalPosition().toPoint()).y() - grabOffset_ + HitMargin();
        // Room stays for the handle and one pixel of the lower widget: a splitter 434 tall with a
        // handle of 9 allows 424. The max keeps the upper bound from falling below the lower one,
        // which std::clamp does not permit.
        int highest = std::max(SplitterMinSize, splitter()->height() - height() - SplitterMinSize);
        int proposed = std::clamp(top, SplitterMinSize, highest);
        if (canResize_ && canResize_(proposed)) moveSplitter(proposed);
    }

    // Only the bar itself is painted: Qt makes the handle a little taller than the bar so that
    // it is easier to grab.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, HitMargin(), width(), splitter()->handleWidth()), SplitterColour);
    }

  private:
    // How far the handle reaches above the bar.
    int HitMargin() const { return std::max(0, (height() - splitter()->handleWidth()) / 2); }

    std::function<bool(int)> canResize_;
    int grabOffset_ = 0;
};

// QSplitter makes its handles through createHandle as widgets are added, so overriding it puts the
// guarded handle in. By then the constructor has stored canResize_ for the handles to copy.
class GuardedSplitter : public QSplitter {
  public:
    GuardedSplitter(std::function<bool(int)> canResize, QWidget* parent)
        : QSplitter(Qt::Vertical, parent), canResize_(std::move(canResize)) {}

  protected:
    QSplitterHandle* createHandle() override {
        return new GuardedSplitterHandle(orientation(), this, canResize_);
    }

  private:
    std::function<bool(int)> canResize_;
};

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

// A group box whose one child fills it.
void Fill(QGroupBox* group, QWidget* child) {
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->addWidget(child);
}

// Memo texts are CR LF text to the rest of the program, "\n" text to Qt.
std::string MemoText(const QPlainTextEdit* memo) {
    return LocalFromQString(memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

void SetMemoText(QPlainTextEdit* memo, const std::string& local) {
    QString text = QStringFromLocal(local);
    // The pair must go first: with a single CR replaced before it, "a\r\nb" would become "a\n\nb"
    // and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo->setPlainText(text);
}

char SystemDecimalSeparator() {
    QString point = QLocale::system().decimalPoint();
    // The result is one char, so a separator that is longer or not ASCII falls back to a point:
    // "," is passed on, the Arabic U+066B becomes ".".
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

// Qt stacks override cursors, so each set needs exactly one restore; the destructor gives it even
// when the block throws. A copy would restore twice, hence the deleted copies.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Connects a signal to a handler that reports what it throws in the application error box.
template <class Sender, class Signal, class Handler>
void Bind(Sender* sender, Signal signal, QObject* context, Handler handler) {
    // The lambda takes no arguments, so Qt drops those of signals such as toggled(bool).
    // RunHandler stands in between because an exception must not pass through Qt's event loop. The
    // connection ends when context is destroyed.
    QObject::connect(sender, signal, context, [handler] { RunHandler(handler); });
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    setWindowTitle(QStringLiteral("Wendrop 1.1e By Ostrel"));
    setFont(WindowFont());
    CreateControls();
    resize(913, 550);
    // Centred after the resize, as rect() must have its final size: in a free area of 1920 by 1040
    // the centres (959, 519) and (456, 274) put the window at (503, 245).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

// Widgets are given a parent as they are made, so Qt deletes them with the window and nothing here
// has to.
void TfrmMain::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName("frmMainClient");
    setCentralWidget(client);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // 1. INPUT
    GroupBox1 = NewGroup("GroupBox1", QStringLiteral("INPUT"), client);
    GroupBox1->setFixedHeight(57);
    Label1 = new QLabel(QStringLiteral("URL:"), GroupBox1);
    Label1->setObjectName("Label1");
    Label1->move(12, 24);
    edtUrl = new QLineEdit(GroupBox1);
    edtUrl->setObjectName("edtUrl");
    edtUrl->setGeometry(50, 22, 511, 24);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert); // Enter in the box adds no item
    ComboBox1->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setGeometry(566, 22, 57, 24);
    btnSubmit = new QPushButton(QStringLiteral("提交"), GroupBox1);
    btnSubmit->setObjectName("btnSubmit");
    btnSubmit->setGeometry(630, 21, 75, 25);
    btnClear = new QPushButton(QStringLiteral("清除"), GroupBox1);
    btnClear->setObjectName("btnClear");
    btnClear->setGeometry(720, 21, 75, 25);
    chk1 = new QCheckBox(QStringLiteral("自动换行"), GroupBox1);
    chk1->setObjectName("chk1");
    chk1->setGeometry(808, 27, 89, 17);
    chk1->setChecked(true);
    clientLayout->addWidget(GroupBox1);

    // 2.-4. the request panel, the splitter bar spl1 and the response group
    splMain = new GuardedSplitter([this](int size) { return spl1CanResize(size); }, client);
    splMain->setObjectName("splMain");
    splMain->setHandleWidth(SplitterThickness);
    splMain->setOpaqueResize(true);
    splMain->setChildrenCollapsible(false);
    clientLayout->addWidget(splMain, 1);

    pnl1 = new QWidget(splMain);
    pnl1->setObjectName("pnl1");
    // An explicit minimum takes precedence over the one the layout works out from its contents, so
    // the panel can be dragged almost shut although grp4 alone is 41 tall.
    pnl1->setMinimumHeight(MinRequestPanelHeight);
    auto* pnl1Layout = new QVBoxLayout(pnl1);
    pnl1Layout->setContentsMargins(0, 0, 0, 0);
    pnl1Layout->setSpacing(0);

    grp4 = NewGroup("grp4", QStringLiteral("Set"), pnl1);
    grp4->setFixedHeight(41);
    InfoLabel1 = new QLabel(QStringLiteral("Referer:"), grp4);
    InfoLabel1->setObjectName("InfoLabel1");
    InfoLabel1->move(5, 18);
    edtReferer = new QLineEdit(grp4);
    edtReferer->setObjectName("edtReferer");
    edtReferer->setGeometry(48, 14, 417, 24);
    chkCustomCookie = new QCheckBox(QStringLiteral("自定义Cookie"), grp4);
    chkCustomCookie->setObjectName("chkCustomCookie");
    chkCustomCookie->setGeometry(480, 16, 97, 17);
    chkCustomHeader = new QCheckBox(QStringLiteral("自定义HTTP头"), grp4);
    chkCustomHeader->setObjectName("chkCustomHeader");
    chkCustomHeader->setGeometry(584, 16, 97, 17);
    chkAutoRedirect = new QCheckBox(QStringLiteral("自动重定向"), grp4);
    chkAutoRedirect->setObjectName("chkAutoRedirect");
    chkAutoRedirect->setGeometry(688, 16, 94, 17);
    chkAutoRedirect->setChecked(true);
    chkAutoCodePage = new QCheckBox(QStringLiteral("自动解码"), grp4);
    chkAutoCodePage->setObjectName("chkAutoCodePage");
    chkAutoCodePage->setGeometry(789, 16, 108, 17);
    chkAutoCodePage->setChecked(true);
    pnl1Layout->addWidget(grp4);

    auto* pnl1Rest = new QHBoxLayout;
    pnl1Rest->setSpacing(0);
    grp2 = NewGroup("grp2", QStringLiteral("Header"), pnl1);
    grp2->setFixedWidth(328);
    mmoHeader = NewMemo("mmoHeader", grp2, true, true);
    Fill(grp2, mmoHeader);
    pnl1Rest->addWidget(grp2);

    pnl2 = new QWidget(pnl1);
    pnl2->setObjectName("pnl2");
    auto* pnl2Layout = new QVBoxLayout(pnl2);
    pnl2Layout->setContentsMargins(0, 0, 0, 0);
    pnl2Layout->setSpacing(0);
    grp1 = NewGroup("grp1", QStringLiteral("POST Data"), pnl2);
    mmoData = NewMemo("mmoData", grp1, true, false);
    Fill(grp1, mmoData);
    pnl2Layout->addWidget(grp1, 1);
    grp3 = NewGroup("grp3", QStringLiteral("Cookie"), pnl2);
    grp3->setFixedHeight(79);
    mmoCookie = NewMemo("mmoCookie", grp3, false, false);
    Fill(grp3, mmoCookie);
    pnl2Layout->addWidget(grp3);
    pnl1Rest->addWidget(pnl2, 1);
    pnl1Layout->addLayout(pnl1Rest, 1);

    grpHtml = NewGroup("grpHtml", QStringLiteral("HTML"), splMain);
    CreateResponseView();
    Fill(grpHtml, syndtHtml);

    // These two calls settle the indexes, 0 for the request panel and 1 for the response, on which
    // the stretch factors, the sizes and handle(1) rely.
    splMain->addWidget(pnl1);
    splMain->addWidget(grpHtml);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    // The response group takes what the status bar and the panels above leave of 550.
    splMain->setSizes({216, 550 - 57 - 216 - SplitterThickness});
    // The first widget's handle is never shown; the one before the second is the bar.
    splMain->handle(1)->setObjectName("spl1");

    // 5. the status bar with its one panel across the whole bar
    stat1 = new QStatusBar(this);
    stat1->setObjectName("stat1");
    stat1Panel0 = new QLabel(stat1);
    stat1Panel0->setObjectName("stat1Panel0");
    stat1->addWidget(stat1Panel0, 1);
    setStatusBar(stat1);

    setTabOrder(edtUrl, ComboBox1);
    setTabOrder(ComboBox1, btnSubmit);
    setTabOrder(btnSubmit, btnClear);
    setTabOrder(btnClear, chk1);
    setTabOrder(chk1, edtReferer);
    setTabOrder(edtReferer, chkCustomCookie);
    setTabOrder(chkCustomCookie, chkCustomHeader);
    setTabOrder(chkCustomHeader, chkAutoRedirect);
    setTabOrder(chkAutoRedirect, chkAutoCodePage);

    // Connected after everything is built: chk1->setChecked(true) above emits toggled, and
    // chk1Click would then use view_ before CreateResponseView has made it.
    Bind(btnSubmit, &QPushButton::clicked, this, [this] { btnSubmitClick(); });
    Bind(edtUrl, &QLineEdit::returnPressed, this, [this] { edtUrlKeyPress('\r'); });
    Bind(edtReferer, &QLineEdit::returnPressed, this, [this] { edtUrlKeyPress('\r'); });
    Bind(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    Bind(chk1, &QCheckBox::toggled, this, [this] { chk1Click(); });
    Bind(chkCustomHeader, &QCheckBox::toggled, this, [this] { chkCustomHeaderClick(); });
}

void TfrmMain::CreateResponseView() {
    syndtHtml = new QsciScintilla(grpHtml);
    syndtHtml->setObjectName("syndtHtml");
    view_ = std::make_unique<ByteView>(syndtHtml);

    SynHTMLSyn1 = new QsciLexerHTML(syndtHtml);
    SynHTMLSyn1->setObjectName("SynHTMLSyn1");
    SynHTMLSyn1->setDefaultFont(ViewFont(10));
    // Style -1 stands for every style, so this must come before the loop, or it would overwrite
    // the italic comments.
    SynHTMLSyn1->setFont(ViewFont(10), -1);
    // Comments grey italic, symbols navy without bold; every other kind keeps the lexer's look.
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
        // Lower case makes the search ignore case; a style number the lexer does not use has an
        // empty description and matches nothing.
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
    // chk1 starts checked but is not connected yet, so the view is brought into line with it here.
    view_->SetWordWrap(true);

    pmHTML = new QMenu(this);
    pmHTML->setObjectName("pmHTML");
    auto item = [this](const char* name, const QString& caption, void (TfrmMain::*handler)()) {
        QAction* action = pmHTML->addAction(caption);
        action->setObjectName(name);
        Bind(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    auto separator = [this](const char* name) {
        QAction* action = pmHTML->addSeparator();
        action->setObjectName(name);
        return action;
    };
    UTF8Decode1 = item("UTF8Decode1", QStringLiteral("UTF8Decode"), &TfrmMain::UTF8Decode1Click);
    mniUTF8Encode1 = item("mniUTF8Encode1", QStringLiteral("UTF8Encode"), &TfrmMain::mniUTF8Encode1Click);
    mniN1 = separator("mniN1");
    mniBIG5Decode = item("mniBIG5Decode", QStringLiteral("BIG5Decode"), &TfrmMain::mniBIG5DecodeClick);
    mniBIG5Encode = item("mniBIG5Encode", QStringLiteral("BIG5Encode"), &TfrmMain::mniBIG5EncodeClick);
    mniN2 = separator("mniN2");
    mniChsToCht = item("mniChsToCht", QStringLiteral("ChsToCht简繁"), &TfrmMain::mniChsToChtClick);
    mniChtToChs = item("mniChtToChs", QStringLiteral("ChtToChs繁简"), &TfrmMain::mniChtToChsClick);
    mniN3 = separator("mniN3");
    mniURLEncode1 = item("mniURLEncode1", QStringLiteral("URLEncode"), &TfrmMain::mniURLEncode1Click);
    mniURLDecode1 = item("mniURLDecode1", QStringLiteral("URLDecode"), &TfrmMain::mniURLDecode1Click);
    syndtHtml->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the signal's position is relative to the viewport, so the viewport has to
    // map it to the screen.
    connect(syndtHtml, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmHTML->popup(syndtHtml->viewport()->mapToGlobal(pos)); });
}

void TfrmMain::FormCreate() {
    edtUrl->setText(QStringFromLocal(DecodeDefaultUrl(ScrambledDefaultUrl)));
    mmoData->setPlainText(QString());
}

// Deletes the session still held in CurrentHttp and clears the pointer, so that a second close
// does not delete it again. No submission may be running, which closeEvent checks first.
bool TfrmMain::FormCloseQuery() {
    if (CurrentHttp) {
        delete CurrentHttp;
        CurrentHttp = nullptr;
    }
    return true;
}

// During a submission the close is refused and remembered; btnSubmitClick posts it again once the
// worker is joined, and this method then runs anew with submitting_ false. Closed is emitted only
// when the close is accepted.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (submitting_) {
        // The worker still uses the session; the close happens when the submission is over.
        closePending_ = true;
        event->ignore();
        return;
    }
    FormCloseQuery();
    event->accept();
    emit Closed();
}

// Copies everything out on the window thread, so that the worker need not touch a widget: Qt
// allows that only on the application's main thread.
SubmissionSettings TfrmMain::SettingsFromControls() const {
    SubmissionSettings settings;
    settings.url = LocalFromQString(edtUrl->text());
    settings.method = LocalFromQString(ComboBox1->currentText());
    settings.postData = MemoText(mmoData);
    settings.referer = LocalFromQString(edtReferer->text());
    settings.customCookie = chkCustomCookie->isChecked();
    settings.cookieText = MemoText(mmoCookie);
    settings.customHeader = chkCustomHeader->isChecked();
    // Without a header window headerLines keeps its default. The lines are taken even when
    // chkCustomHeader is off; customHeader carries that choice separately.
    if (frmHttpHeaders) settings.headerLines = frmHttpHeaders->Headers().Lines();
    settings.autoRedirect = chkAutoRedirect->isChecked();
    settings.autoCodePage = chkAutoCodePage->isChecked();
    settings.decimalSeparator = SystemDecimalSeparator();
    return settings;
}

void TfrmMain::btnSubmitClick() {
    // A call arriving while the loop below runs returns at once, so CurrentHttp serves one
    // submission at a time.
    if (submitting_) return;
    const SubmissionSettings settings = SettingsFromControls();
    SubmissionResult result;
    std::exception_ptr failure;
    {
        // The request runs on a worker so that the window still repaints; the local loop
        // takes no user input, so nothing else can start meanwhile.
        BusyCursor busy;
        // Set before the loop starts, as closeEvent may run from inside it.
        submitting_ = true;
        QEventLoop loop;
        // The lambda can hold references to these locals because the join below comes before they
        // go out of scope.
        std::thread worker([&] {
            try {
                result = RunSubmission(settings, &CurrentHttp);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is carried
                // over in failure.
                failure = std::current_exception();
            }
            // Posted, not called: if the worker finishes before exec has started, the event waits
            // in the queue and still ends the loop, whereas a direct quit would be lost.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Once joined, the worker can no longer write result or failure, so both may be read here.
        worker.join();
        submitting_ = false;
    }
    if (closePending_) {
        closePending_ = false;
        // Queued so that the close comes after this handler has shown its result or thrown, not in
        // the middle of it.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    // Rethrown on the window thread, where RunHandler catches it. ShowResult is skipped, so the
    // previous response stays in the controls.
    if (failure) std::rethrow_exception(failure);
    ShowResult(result);
}

void TfrmMain::ShowResult(const SubmissionResult& result) {
    view_->Write(result.body);
    grpHtml->setTitle(QStringFromLocal(result.caption));
    stat1Panel0->setText(QStringFromLocal(result.statusText));
    if (result.cookieBoxWritten) SetMemoText(mmoCookie, result.cookieText);
    SetMemoText(mmoHeader, result.headersText);
    // The next submission reads this box again, so the value shown is also the Referer it gets
    // unless the user changes it.
    edtReferer->setText(QStringFromLocal(result.refererText));
}

void TfrmMain::edtUrlKeyPress(char key) {
    if (key == '\r') btnSubmitClick();
}

void TfrmMain::btnClearClick() {
    view_->ClearAll();
    mmoCookie->clear();
    mmoHeader->clear();
    mmoData->clear();
}

void TfrmMain::chk1Click() {
    view_->SetWordWrap(chk1->isChecked());
}

void TfrmMain::chkCustomHeaderClick() {
    if (!frmHttpHeaders) return;
    if (chkCustomHeader->isChecked())
        frmHttpHeaders->ShowAndRaise(this);
    else
        frmHttpHeaders->hide();
}

bool TfrmMain::spl1CanResize(int newSize) const {
    // The splitter may propose 1, its own minimum; that is refused here, and 2 is the first height
    // accepted.
    return newSize >= MinRequestPanelHeight;
}

void TfrmMain::CannotDecode() {
    Dialogs::ShowMessage({this, QStringLiteral("提示"), QStringLiteral("不能解码！"), Dialogs::Icon::None});
}

// Replaces the view's whole text with its converted form. If convert throws, Write is not reached
// and the text stays. An empty result is written like any other, unlike in UTF8Decode1Click and
// mniBIG5DecodeClick.
void TfrmMain::ConvertView(std::string (*convert)(std::string_view)) {
    view_->Write(convert(view_->Read()));
}

void TfrmMain::UTF8Decode1Click() {
    std::string local;
    // A failed decoding and an empty result both end in the message, before Write, so the text on
    // show is kept.
    if (!Utf8ToLocalStrict(view_->Read(), local) || local.empty()) return CannotDecode();
    view_->Write(local);
}

void TfrmMain::mniUTF8Encode1Click() {
    ConvertView([](std::string_view text) { return EncodeText(text, cpUTF8); });
}

void TfrmMain::mniBIG5DecodeClick() {
    std::string local = BIG5ToGBK(view_->Read());
    // No separate error is reported here, so an empty result is taken as failure and the view is
    // left as it was.
    if (local.empty()) return CannotDecode();
    view_->Write(local);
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
    // The lambda supplies the second argument, as ConvertView passes on only the text; cpNone
    // matches the one used for encoding.
    ConvertView([](std::string_view text) { return UrlDecode(text, cpNone); });
}
