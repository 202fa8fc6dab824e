// The header editor's grid as a table model over the custom header list: row r shows line r (an
// empty list still shows one empty row), the key in column 0, the value in column 1. Every edit
// goes through the list's own rules; a refused edit changes nothing and throws HeaderListError.
// Views learn exactly which row came or went, so their current cell stays where it was.
#pragma once

#include "core/HeaderList.h"

#include <QAbstractTableModel>

#include <filesystem>
#include <functional>

class HeaderTableModel : public QAbstractTableModel {
  public:
    explicit HeaderTableModel(QObject* parent);

    const HeaderList& List() const { return list_; }

    // Replaces the list with the file's lines (HeaderList::Load); on a refused line the lines
    // before it stay.
    void Load(const std::filesystem::path& path);
    // HeaderList::Assign: the whole list replaced (an entry reopened from the history); a refused
    // list changes nothing.
    void Assign(std::vector<std::string> lines);
    // HeaderList::Insert; returns the line's index.
    int Insert(const std::string& key, const std::string& value, int currentLine);
    // HeaderList::DeleteRow, in grid rows counting the title row as 0; returns the grid row to
    // make current next.
    int DeleteRow(int gridRow, int currentGridRow);
    // HeaderList::LeaveRow: the selection leaves `row`, which goes if it is an empty line.
    void LeaveRow(int row);
    // Rewrites the key (column 0) or the value (column 1) of `row`.
    void SetCell(int row, int column, const std::string& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit from the view. A refusal is reported in the application error box (the grid's cell
    // then shows the list's text again) rather than thrown through Qt.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    // Runs `edit` on a copy first, so that a refused edit leaves the list alone, then tells the
    // views what changed: a row added at the end, row `row` removed, or texts rewritten. `edit`
    // returns false when it changed nothing.
    void Apply(int row, const std::function<bool(HeaderList&)>& edit);

    HeaderList list_;
};
