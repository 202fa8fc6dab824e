// The history window (历史记录): every submission the window made, newest first (time, method,
// URL, status or failure, size, milliseconds), filtered as one types. An entry opens into the main
// window (its request fields and its stored response, nothing sent), is sent again, compared with
// another entry or with the current response, exported as HAR (one or more), or deleted;
// "全部清除" empties the history; "记录历史" switches it on and off.
#pragma once

#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "ui/CompareWindow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class HistoryService;
class HistoryTableModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class HistoryWindow : public QWidget {
    Q_OBJECT

  public:
    // The response the main window shows now, as an entry; null when there is none.
    using CurrentEntry = std::function<std::shared_ptr<const HistoryEntry>()>;

    HistoryWindow(HistoryService* history, CurrentEntry current, QWidget* mainWindow);
    ~HistoryWindow() override;

    // Shows the window, reading the history afresh, and brings it to the front; the first time
    // centred over the main window.
    void ShowAndRaise();

    // Handlers, public so that tests can run them as the user would.
    void edtFilterChanged(const QString& text);
    void btnOpenClick();
    void btnResendClick();
    void btnCompareClick();
    void btnCompareCurrentClick();
    void btnDeleteClick();
    // The selected entries, oldest first, written to a HAR file the user names (HistoryWindowHar.cpp).
    void btnExportHarClick();
    void btnClearClick();
    void chkEnabledClick();

    // The selected entries' numbers, in list order.
    std::vector<int64_t> SelectedIds() const;
    // The last compare window opened, while it is open.
    CompareWindow* LastCompare() const;

    QLineEdit* edtFilter;
    QTableView* lstEntries;
    HistoryTableModel* Model;
    QPushButton* btnOpen;
    QPushButton* btnResend;
    QPushButton* btnCompare;
    QPushButton* btnCompareCurrent;
    QPushButton* btnDelete;
    QPushButton* btnExportHar;
    QPushButton* btnClear;
    QCheckBox* chkEnabled;
    QLabel* lblStatus;

  signals:
    // An entry to fill the main window with (and, for ResendRequested, to submit again).
    void OpenRequested(std::shared_ptr<const HistoryEntry> entry);
    void ResendRequested(std::shared_ptr<const HistoryEntry> entry);

  private:
    void CreateControls();
    void BindHandlers();
    void Reopen();
    void UpdateButtons();
    void ShowCount();
    void OnReadFailed(const HistoryResult& result);
    // The whole entry, or null with the reason said in the window.
    std::shared_ptr<const HistoryEntry> Load(int64_t id);
    void OpenCompare(CompareSide left, CompareSide right);

    HistoryService* history_;
    CurrentEntry current_;
    QWidget* mainWindow_;
    bool shownBefore_ = false;
    bool newerSchema_ = false;
    QPointer<CompareWindow> lastCompare_;
};
