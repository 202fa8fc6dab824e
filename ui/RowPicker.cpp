/*
 * Shows rows of text in a read-only table and lets the user choose one. The constructor puts a
 * table model over the caller's rows, and the view asks that model for each cell as it draws. OK
 * or a double click accepts the dialog and Cancel rejects it; PickedRow then reads the row from
 * the view, so the answer counts only after an accept.
 */
#include "ui/RowPicker.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr QSize PickerSize(760, 420);
// The URL column takes what the others leave.
constexpr int StretchedColumn = 1;

class RowsModel : public QAbstractTableModel {
  public:
    RowsModel(const QStringList& columns, const std::vector<QStringList>& rows, QObject* parent)
        : QAbstractTableModel(parent), columns_(columns), rows_(rows) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : columns_.size();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The tooltip repeats the cell's text, so a URL cut off by its column can still be read
        // whole.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        const QStringList& row = rows_[static_cast<size_t>(index.row())];
        // A row with fewer cells than there are columns shows blanks instead of being read past
        // its end.
        return index.column() < row.size() ? row[index.column()] : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Labels count from 1, while PickedRow counts from 0: the row labelled 3 is picked as 2.
        if (orientation == Qt::Vertical) return section + 1;
        return section < columns_.size() ? columns_[section] : QString();
    }

  private:
    QStringList columns_;
    // Not a copy: the caller's vector must outlive the dialog and stay unchanged meanwhile.
    const std::vector<QStringList>& rows_;
};

} // namespace

RowPicker::RowPicker(QWidget* owner, const QString& caption, const QStringList& columns,
                     const std::vector<QStringList>& rows)
    : QDialog(owner) {
    setObjectName("dlgRowPicker");
    setWindowTitle(caption);
    resize(PickerSize);
    tblRows = new QTableView(this);
    tblRows->setObjectName("tblRows");
    tblRows->setModel(new RowsModel(columns, rows, tblRows));
    tblRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRows->setSelectionMode(QAbstractItemView::SingleSelection);
    tblRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRows->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Column 1 exists only from two columns up; a single column keeps its default sizing.
    if (columns.size() > StretchedColumn)
        tblRows->horizontalHeader()->setSectionResizeMode(StretchedColumn, QHeaderView::Stretch);
    if (!rows.empty()) tblRows->selectRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!rows.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tblRows, &QTableView::doubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tblRows, 1);
    layout->addWidget(buttons);
}

// Falls back to 0 when no row is current, which is no valid index into an empty list.
int RowPicker::PickedRow() const {
    return tblRows->currentIndex().isValid() ? tblRows->currentIndex().row() : 0;
}
