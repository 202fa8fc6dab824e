/*
 * Presents a HeaderList to Qt views and passes their changes back to it. Edits of single lines go
 * through Apply, which compares the line counts before and after to choose the signal the views
 * get. Load and Assign replace the whole list under a model reset instead. An edit typed in a view
 * enters at setData, which hands it to SetCell inside RunHandler.
 */
#include "ui/HeaderTableModel.h"

#include "ui/Application.h"
#include "ui/LocalText.h"

#include <QWidget>

#include <algorithm>

namespace {

constexpr int KeyColumn = 0;
constexpr int ValueColumn = 1;

} // namespace

HeaderTableModel::HeaderTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HeaderTableModel::Load(const std::filesystem::path& path) {
    beginResetModel();
    // The reset has to end even when the load throws, or the views would stay in the middle of it.
    // The destructor ends it on both ways out.
    struct EndReset {
        HeaderTableModel* model;
        ~EndReset() { model->endResetModel(); }
    } endReset{this};
    list_.Load(path);
}

void HeaderTableModel::Assign(std::vector<std::string> lines) {
    HeaderList replaced = list_;
    replaced.Assign(std::move(lines)); // throws before anything changes
    beginResetModel();
    list_ = std::move(replaced);
    endResetModel();
}

void HeaderTableModel::Apply(int row, const std::function<bool(HeaderList&)>& edit) {
    HeaderList changed = list_;
    if (!edit(changed)) return;
    const int before = list_.Count(), after = changed.Count();
    // An empty list shows one empty row, so its first line takes that row rather than adding one.
    if (after > before && before > 0) {
        // With three lines becoming four, this announces rows 3 to 3: the new line is taken to be
        // the last one, and `row` plays no part.
        beginInsertRows({}, before, after - 1);
        list_ = std::move(changed);
        endInsertRows();
    } else if (after < before && after > 0) {
        // One line is taken to have gone, and `row` must be its index counted from 0. Losing the
        // only line goes to the branch below, since the row count stays 1.
        beginRemoveRows({}, row, row);
        list_ = std::move(changed);
        endRemoveRows();
    } else {
        list_ = std::move(changed);
        emit dataChanged(index(0, KeyColumn), index(rowCount() - 1, ValueColumn));
    }
}

int HeaderTableModel::Insert(const std::string& key, const std::string& value, int currentLine) {
    int line = -1;
    Apply(-1, [&](HeaderList& list) {
        line = list.Insert(key, value, currentLine);
        return true;
    });
    return line;
}

int HeaderTableModel::DeleteRow(int gridRow, int currentGridRow) {
    int next = -1;
    // Grid row 1 is model row 0, hence the minus one; the list itself is given the grid numbers
    // unchanged.
    Apply(gridRow - 1, [&](HeaderList& list) {
        next = list.DeleteRow(gridRow, currentGridRow);
        return true;
    });
    return next;
}

void HeaderTableModel::LeaveRow(int row) {
    Apply(row, [row](HeaderList& list) { return list.LeaveRow(row); });
}

void HeaderTableModel::SetCell(int row, int column, const std::string& text) {
    Apply(row, [&](HeaderList& list) {
        if (column == KeyColumn)
            list.SetKey(row, text);
        else
            list.SetValue(row, text);
        return true;
    });
}

int HeaderTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(1, list_.Count());
}

int HeaderTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant HeaderTableModel::data(const QModelIndex& index, int role) const {
    // The empty row of an empty list fails the bounds check (row 0, count 0), so no missing line
    // is read.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.row() >= list_.Count()) return {};
    return QStringFromLocal(index.column() == KeyColumn ? list_.Key(index.row()) : list_.Value(index.row()));
}

QVariant HeaderTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == KeyColumn ? QStringLiteral("Key") : QStringLiteral("Value");
}

Qt::ItemFlags HeaderTableModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool HeaderTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    bool changed = false;
    // Qualified because the table model's own parent(index) hides QObject::parent(). Null when the
    // parent is not a widget.
    auto* owner = qobject_cast<QWidget*>(QObject::parent());
    RunHandler(
        [&] {
            SetCell(index.row(), index.column(), LocalFromQString(value.toString()));
            // Skipped when SetCell throws, so the view is told that the edit failed.
            changed = true;
        },
        owner);
    return changed;
}
