// TfrmMain, the main window: the request's settings on top, the response below, one submission at a time.
// A submission runs on a worker thread while the window stays live: the request controls are
// disabled, 提交 reads 停止 and stops it (Esc too), and the status bar counts the seconds and the
// body's bytes as they come.
#pragma once

#include "core/DecodeAs.h"
#include "core/HarRead.h"
#include "core/ImportedRequest.h"
#include "core/Submission.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ByteView;
class ExchangeWindow;
class HistoryService;
class HistoryWindow;
struct HistoryEntry;
class FindBar;
class HexView;
class ProgressStatus;
class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QsciLexerHTML;
class QsciScintilla;
class SubmissionRunner;

class TfrmMain : public QMainWindow {
    Q_OBJECT

  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Handlers, public so that tests can run them as the user would.
    void FormCreate();
    // Asked when the window is about to close: stops a submission that still runs (the
    // submission frees its own session). True when the window may close now, false when it
    // closes as soon as the stopped submission has ended.
    bool FormCloseQuery();
    // Starts a submission with the window's settings; nothing while one runs.
    void btnSubmitClick();
    void edtUrlKeyPress(char key);
    void btnClearClick();
    void chk1Click();
    void chkCustomHeaderClick();
    // Whether the request panel may take the proposed height: never below 2 pixels, so that
    // dragging the splitter to the top cannot close it.
    bool spl1CanResize(int newSize) const;
    void UTF8Decode1Click();
    void mniUTF8Encode1Click();
    void mniBIG5DecodeClick();
    void mniBIG5EncodeClick();
    void mniChsToChtClick();
    void mniChtToChsClick();
    void mniURLEncode1Click();
    void mniURLDecode1Click();
    // "编码查看": the body as received read again in `choice` (DecodeAsChoices), without sending.
    void mniDecodeAsClick(std::string_view choice);
    // The body as received: as a hex dump instead of the text view (and back), and saved to a
    // file chosen in a dialog.
    void mniHexViewClick();
    void mniSaveBodyClick();

    // Requests from outside (MainWindowImport.cpp): the clipboard's curl command, raw request or
    // HAR text (Ctrl+Shift+V, 粘贴请求 in the URL field's menu), and an entry of a HAR file (打开
    // HAR...). What the fields cannot hold is listed first and the user decides; the header list is
    // backed up beside CustomHead.ini before it changes. Nothing while a submission runs.
    void PasteRequest();
    void OpenHar();

    bool Submitting() const;
    // The one button: 提交 while idle, 停止 while a submission runs. A click on 停止 within the
    // double-click interval of the click that submitted is the second half of a double click,
    // not a wish to stop, and does nothing.
    void OnSubmitButton();
    // Stops the running submission (停止, Esc); it ends as cancelled with what came so far.
    void StopSubmission();

    // The response view's text as local bytes.
    ByteView& View() const { return *view_; }

    // Puts a new body into the response view: view text (ViewTextOf) with an empty undo history.
    // A body too large for word wrap or highlighting to keep up with starts without them, and
    // the status bar says so; 自动换行 still switches wrap on and off.
    void ShowBody(std::string_view viewText);
    // The history (MainWindowHistory.cpp). Once attached, every submission is kept there and
    // 历史记录 (Ctrl+H) shows it; without one, nothing is kept and the button stays disabled.
    void AttachHistory(HistoryService* history);
    void btnHistoryClick();
    void btnRetryUnverifiedClick();
    // Fills the request fields and the custom header list exactly as the entry was submitted and
    // shows its stored response; nothing is sent. False, with nothing changed, while a submission
    // runs; a header list that cannot be backed up or replaced throws HeaderListError, with
    // nothing changed either.
    bool OpenHistoryEntry(std::shared_ptr<const HistoryEntry> entry);
    // The same, then submits it again.
    bool ResendHistoryEntry(std::shared_ptr<const HistoryEntry> entry);
    // The response shown now, as a history entry; null before the first.
    std::shared_ptr<const HistoryEntry> ShownEntry() const { return shownEntry_; }

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* edtUrl;
    QComboBox* ComboBox1;
    QPushButton* btnSubmit;
    QPushButton* btnClear;
    QCheckBox* chk1;
    QWidget* pnl1;
    QGroupBox* grp4;
    QLabel* InfoLabel1;
    QLineEdit* edtReferer;
    QCheckBox* chkCustomCookie;
    QCheckBox* chkCustomHeader;
    QCheckBox* chkAutoRedirect;
    QCheckBox* chkAutoCodePage;
    QGroupBox* grp2;
    QPlainTextEdit* mmoHeader;
    QWidget* pnl2;
    QGroupBox* grp3;
    QPlainTextEdit* mmoCookie;
    QGroupBox* grp1;
    QPlainTextEdit* mmoData;
    QSplitter* splMain; // holds pnl1 and grpHtml; its handle between them is spl1
    QGroupBox* grpHtml;
    QsciScintilla* syndtHtml;
    QsciLexerHTML* SynHTMLSyn1;
    QStatusBar* stat1;
    QLabel* stat1Panel0;
    QMenu* pmHTML;
    QAction* UTF8Decode1;
    QAction* mniUTF8Encode1;
    QAction* mniN1;
    QAction* mniBIG5Decode;
    QAction* mniBIG5Encode;
    QAction* mniN2;
    QAction* mniChsToCht;
    QAction* mniChtToChs;
    QAction* mniN3;
    QAction* mniURLEncode1;
    QAction* mniURLDecode1;

    // Our additions, placed where they move none of the controls above.
    QLabel* stat1Panel1;          // right of panel 0: the seconds so far, then the outcome in words
    QToolButton* btnExchanges;    // at the status bar's right end: opens the exchange record
    ExchangeWindow* frmExchanges; // the exchange record of the last submission
    FindBar* findBar;             // over the response view's top right corner (Ctrl+F)
    QLabel* stat1ViewNote;        // left of panel 1: what a large body is shown without, a saved body
    HexView* hexView;             // in place of the response view: the body as received, as bytes
    QMenu* pmHex;                 // the hex view's context menu
    QAction* mniHexView;          // "十六进制视图", in both menus
    QAction* mniSaveBody;         // "保存响应体...", in both menus
    // Beside the outcome after a refused certificate: sends the same request once more without
    // verifying the certificate (MainWindowTls.cpp).
    QToolButton* btnRetryUnverified;
    QAction* mniN4;           // separator before the "decode as" submenu
    QMenu* mniDecodeAs;       // "编码查看": one item per DecodeAsChoices entry
    QLabel* stat1History;     // the history's notes: an entry shown, a write that failed
    QToolButton* btnHistory;  // beside btnExchanges: opens the history (Ctrl+H)
    QAction* mniPasteRequest; // 粘贴请求 (Ctrl+Shift+V), in the URL field's menu
    QAction* mniOpenHar;      // 打开 HAR..., in the URL field's menu
    HistoryWindow* frmHistory = nullptr;

  signals:
    // The window has closed: the program ends (main.cpp).
    void Closed();
    // A HAR file chosen with 打开 HAR... has been read (and its entry offered, or why not said).
    void HarFileRead();
    // A submission has ended and its results are shown (or its error was reported).
    void SubmissionFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateInputGroup(QWidget* client, QVBoxLayout* clientLayout);
    void CreateRequestPanel();
    void CreateResponseGroup();
    void CreateResponseView();
    void CreateViewMenu();
    void CreateDecodeAsMenu();
    void CreateStatusBar();
    void SetTabOrder();
    void BindHandlers();
    void BindKeys();

    SubmissionSettings SettingsFromControls() const;
    void CreateImportActions();
    // Puts an imported request into the fields once the user has agreed to what they cannot hold.
    void FillFromImport(const ImportedRequest& request, const QString& caption);
    void OfferHarEntries(const std::string& text, const std::vector<HarEntry>& entries,
                         const QString& caption);
    void SetRequestControlsEnabled(bool enabled);
    void ShowElapsed();
    void OnSubmissionEnded(SubmissionResult& result, const std::string& viewText, std::exception_ptr failure);
    // Shows a result: a submission's, or one reopened from the history. `receivedBytes` are the
    // body as received, kept for the hex view and for saving; `wholeBodySize` is the body's size
    // when `result` keeps only its start (a history entry), else 0.
    void ShowResult(const SubmissionResult& result, const std::string& viewText, std::string receivedBytes,
                    uint64_t wholeBodySize = 0);
    void ShowExchangeRecord(const SubmissionResult& result, uint64_t wholeBodySize);
    void OnEscape();
    void CreateViewNote();
    void CreateBodyViews();
    // Keeps `bytes`, the body of `result` as received (taken, not copied), for "decode as" to read
    // again, for the hex view and for saving.
    void KeepReceived(const SubmissionResult& result, std::string bytes);
    void ShowReceivedBody(std::string bytes);
    void ShowHexView(bool on);
    // 自动换行's state and the view's wrap, without counting as the user's choice.
    void ShowWordWrap(bool on);
    void UpdateViewNote();
    void CreateHistoryControls();
    void CreateRetryControl();
    // Shows the retry beside the outcome when `result` was refused by a certificate check.
    void OfferRetry(const SubmissionResult& result);
    // What 提交 does; `verifyTls` off for the retry without verification, for that one submission.
    void StartSubmission(bool verifyTls);
    // Keeps the submission that has just been shown, and has the history store it.
    void RecordSubmission(const SubmissionResult& result);
    // The request fields and switches as `settings` has them (a reopened or an imported request);
    // the header list is ReplaceHeaderList's.
    void FillRequestFields(const SubmissionSettings& settings);
    // The custom header list made `lines`: what it held is backed up beside CustomHead.ini, then
    // the file saved as after an edit. `note` says where the backups went. Throws, with nothing
    // changed, when the lines repeat a key or the backup cannot be written.
    void ReplaceHeaderList(const std::vector<std::string>& lines, QString& note);
    void ShowHistoryNote(const QString& text, const QString& detail = QString());
    void ConvertView(std::string (*convert)(std::string_view));
    // A command that may refuse: the view is left as it was, and the window says why.
    void DecodeView(std::optional<std::string> (*command)(std::string_view));

    std::unique_ptr<ByteView> view_;
    // The last response's body as received, for "decode as", the hex view and saving; taken from
    // the result, not copied.
    BodyAsReceived received_;
    SubmissionRunner* runner_;
    SubmissionSettings runningSettings_; // of the submission in progress, for its exchange record
    std::chrono::system_clock::time_point runningStarted_; // when it began, for its HAR entries
    bool readingHar_ = false;                              // a HAR file is being read
    QTimer* elapsedTicker_;
    ProgressStatus* progress_;         // the body's bytes, rate and hop while a submission runs
    QPointer<QWidget> focusBeforeRun_; // where the focus goes back when the request controls return
    bool closePending_ = false;        // a close asked for during a submission, done once it ends
    QElapsedTimer submitClick_;        // since the click on 提交 that started the running submission
    bool wrapChoice_ = true;           // 自动换行 as the user last set it; a large body suspends it
    size_t shownBodyBytes_ = 0;        // view text of the body shown, for its limits
    size_t longestLineBytes_ = 0;      // of the body shown: a line too long for the editor
    bool hexForLongLine_ = false;      // the hex view is shown for that, not by the user's choice
    HistoryService* history_ = nullptr;
    std::shared_ptr<const HistoryEntry> shownEntry_; // the response shown, for a comparison
};

extern TfrmMain* frmMain;

// The session of the submission in progress, nullptr when idle. The submission owns and frees
// it; its worker thread sets this for as long as the session lives. Nothing in the window reads
// it: tests check that no session outlives its submission.
extern THTTP* CurrentHttp;
