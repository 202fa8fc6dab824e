// Two history entries (or an entry and the current response) compared: how their requests differ,
// listed above; their response heads and bodies side by side as line diffs, one tab each, with
// "next change" and "previous change". The comparison runs off the window thread, so two large
// bodies never hold the window; the window says "比较中…" until it is shown.
#pragma once

#include "core/HistoryEntry.h"

#include <QString>
#include <QWidget>

#include <memory>

class DiffPane;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

struct CompareSide {
    QString title; // what the side is: "#12  2026-12-15 20:30:12  GET http://...", or "当前响应"
    std::shared_ptr<const HistoryEntry> entry;
};

class CompareWindow : public QWidget {
    Q_OBJECT

  public:
    CompareWindow(CompareSide left, CompareSide right, QWidget* owner);
    ~CompareWindow() override;

    // Whether the comparison is shown.
    bool Ready() const { return ready_; }
    // Steps through the changes of the tab shown.
    void NextChange();
    void PreviousChange();
    DiffPane* CurrentPane() const;

    QLabel* lblLeft;
    QLabel* lblRight;
    QPlainTextEdit* mmoRequestDiff;
    QTabWidget* tabResponse;
    DiffPane* paneHead;
    DiffPane* paneBody;
    QPushButton* btnPreviousChange;
    QPushButton* btnNextChange;
    QLabel* lblChange;

  signals:
    void Compared();

  private:
    struct Comparison;
    void Start();
    void ShowComparison(const Comparison& comparison);
    void ShowPosition();

    CompareSide left_, right_;
    bool ready_ = false;
};

// The title of a history entry as the compare window names it.
QString EntryTitle(const HistoryEntry& entry);
