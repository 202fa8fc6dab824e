// The history list as a table model over the database, loaded lazily: the newest page first, the
// next one when the view scrolls near its end (fetchMore), so that ten thousand entries open as
// fast as two hundred. A filter reads its first page again, which is what keeps typing fast.
#pragma once

#include "core/HistoryStore.h"

#include <QAbstractTableModel>

#include <memory>
#include <string>
#include <vector>

class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { TimeColumn, MethodColumn, UrlColumn, StatusColumn, SizeColumn, MsColumn, ColumnCount };

    explicit HistoryTableModel(QObject* parent);
    ~HistoryTableModel() override;

    // Reads from `store` (the window thread's own connection) from now on, from the newest entry.
    void SetStore(std::unique_ptr<HistoryStore> store);
    HistoryStore* Store() const { return store_.get(); }
    // Shows only entries that hold `filter` (local bytes; "" for all), from the newest.
    void SetFilter(std::string filter);
    const std::string& Filter() const { return filter_; }
    // The same filter read again, after entries came or went.
    void Reload();
    // The line shown in `row`, or null.
    const HistoryRow* RowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  signals:
    // A page could not be read; the rows read before stay.
    void ReadFailed(const HistoryResult& result);

  private:
    // The page after the last row shown; false (ReadFailed emitted) when it cannot be read.
    bool ReadPage(std::vector<HistoryRow>& page);

    std::unique_ptr<HistoryStore> store_;
    std::string filter_;
    std::vector<HistoryRow> rows_;
    bool exhausted_ = true; // every matching entry is shown
};

// "1.02 KB" for a body's size: decimal units, as the status bar counts them.
QString HistorySizeText(uint64_t bytes);
