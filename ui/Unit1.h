// The main window: the request's settings on top, the response below, one submission at a time.
#pragma once

#include "Submission.h"

#include <QMainWindow>

#include <memory>
#include <string>

class ByteView;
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
class QsciLexerHTML;
class QsciScintilla;

class TfrmMain : public QMainWindow {
    Q_OBJECT

  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Handlers, public so that tests can run them as the user would.
    void FormCreate();
    bool FormCloseQuery();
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

    // The response view's text as local bytes.
    ByteView& View() const { return *view_; }
    // The status bar's only panel.
    QLabel* StatusPanel() const { return stat1Panel0; }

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

  signals:
    // The window has closed: the program ends (Wendrop_w.cpp).
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void CreateResponseView();
    SubmissionSettings SettingsFromControls() const;
    void ShowResult(const SubmissionResult& result);
    void ConvertView(std::string (*convert)(std::string_view));
    void CannotDecode();

    std::unique_ptr<ByteView> view_;
    bool submitting_ = false;   // a submission runs; its session must not be freed under it
    bool closePending_ = false; // a close asked for during a submission, done once it ends
};

extern TfrmMain* frmMain;

// The session of the submission in progress, nullptr when idle. The submission's worker thread
// sets it; the window thread reads it only while no submission runs.
extern THTTP* CurrentHttp;
