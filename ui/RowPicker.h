// A dialog that shows a table of rows and lets the user pick one (the entries of a HAR file):
// double-click or OK takes the current row. A model over the rows keeps a table of a hundred
// thousand rows quick to show.
#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QTableView;

class RowPicker : public QDialog {
  public:
    RowPicker(QWidget* owner, const QString& caption, const QStringList& columns,
              const std::vector<QStringList>& rows);

    // The row current when the dialog was accepted, from 0.
    int PickedRow() const;

    QTableView* tblRows;
};
