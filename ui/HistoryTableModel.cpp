/*
 * Shows stored history entries as a read-only table that grows page by page as a view scrolls.
 * SetStore and SetFilter both end in Reload, which starts again with the first page; fetchMore
 * appends the following ones. ReadPage serves both and continues from the id of the last row held,
 * so rows_ is the reading position as well as the data. exhausted_ stops further reads until the
 * next Reload.
 */
#include "ui/HistoryTableModel.h"

#include "ui/ShownBytes.h"

#include <QDateTime>

namespace {

// Lines read at a time: more than any screen shows, few enough to read in a millisecond or two.
constexpr int PageSize = 200;

// The count is from 1970 in UTC; the text is in local time.
QString TimeText(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString UrlText(const HistoryRow& row) {
    return ShownBytes(row.url) + (row.urlCut ? QStringLiteral("…") : QString());
}

QString StoredBodyNote(const HistoryRow& row) {
    return QStringLiteral("响应体共 %1 字节，只保存了前 %2 字节")
        .arg(row.bodySize)
        .arg(static_cast<qulonglong>(StoredBodyLimit));
}

} // namespace

// Units are steps of 1000, not 1024. For 1234567 bytes the first division gives 1234.567 KB and
// the loop runs once, giving "1.23 MB". The loop stops at TB, the last entry of the array, so
// larger sizes just get more digits.
QString HistorySizeText(uint64_t bytes) {
    if (bytes < 1000) return QStringLiteral("%1 B").arg(bytes);
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    for (; value >= 1000 && unit < 3; ++unit)
        value /= 1000;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 2).arg(QLatin1String(units[unit]));
}

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

HistoryTableModel::~HistoryTableModel() = default;

void HistoryTableModel::SetStore(std::unique_ptr<HistoryStore> store) {
    store_ = std::move(store);
    Reload();
}

void HistoryTableModel::SetFilter(std::string filter) {
    filter_ = std::move(filter);
    Reload();
}

void HistoryTableModel::Reload() {
    std::vector<HistoryRow> page;
    beginResetModel();
    // Must come before ReadPage, which would otherwise continue after the old rows instead of
    // starting over.
    rows_.clear();
    exhausted_ = !ReadPage(page) || page.size() < static_cast<size_t>(PageSize);
    rows_ = std::move(page);
    endResetModel();
}

bool HistoryTableModel::ReadPage(std::vector<HistoryRow>& page) {
    page.clear();
    // Having no store counts as a successful read of nothing, so the table is empty and no error
    // is signalled.
    if (!store_) return true;
    // 0 asks for the first page.
    const int64_t before = rows_.empty() ? 0 : rows_.back().id;
    const HistoryResult result = store_->List({before, filter_, PageSize}, page);
    if (!result) emit ReadFailed(result);
    return static_cast<bool>(result);
}

// The pointer leads into rows_, so it holds only until the next Reload or fetchMore. Out-of-range
// rows give null, which data() relies on.
const HistoryRow* HistoryTableModel::RowAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(row)] : nullptr;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    const HistoryRow* row = RowAt(index.row());
    if (!row) return {};
    if (role == Qt::TextAlignmentRole && (index.column() == SizeColumn || index.column() == MsColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Other tool tips repeat the cell's text, which lets a URL too long for its column be read.
    if (role == Qt::ToolTipRole && index.column() == SizeColumn && row->bodyCut) return StoredBodyNote(*row);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case TimeColumn:
        return TimeText(row->timeMs);
    case MethodColumn:
        return ShownBytes(row->method);
    case UrlColumn:
        return UrlText(*row);
    case StatusColumn:
        return QString::fromStdString(row->outcome);
    case SizeColumn:
        return HistorySizeText(row->bodySize) + (row->bodyCut ? QStringLiteral(" (截断)") : QString());
    case MsColumn:
        return QString::number(row->elapsedMs);
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by section, so the order must follow the column constants.
    static const QString titles[ColumnCount] = {QStringLiteral("时间"), QStringLiteral("方法"),
                                                QStringLiteral("URL"),  QStringLiteral("状态"),
                                                QStringLiteral("大小"), QStringLiteral("毫秒")};
    return section >= 0 && section < ColumnCount ? titles[section] : QVariant();
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !exhausted_;
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || exhausted_) return;
    std::vector<HistoryRow> page;
    if (!ReadPage(page)) {
        // Cleared again only by a Reload that reads a full page.
        exhausted_ = true; // not again and again while the view scrolls
        return;
    }
    // A short page is the last: 450 entries come as 200, 200 and 50. With exactly 400, a third
    // read finds nothing and sets the flag.
    exhausted_ = page.size() < static_cast<size_t>(PageSize);
    // An empty page must not reach beginInsertRows, whose last row would then lie before its
    // first.
    if (page.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // With 200 rows held and 50 read, the new rows are 200 to 249.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}
