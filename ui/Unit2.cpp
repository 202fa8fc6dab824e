/*
 * Shows a list of key and value lines in a two-column grid, reads it from CustomHeadFile at
 * construction and writes it back when the window is closed. The data lives in list_ and the grid
 * is a view of it: an edit, insertion or deletion changes list_ first, then ShowList copies the
 * lines back into the cells. While ShowList runs, syncing_ makes the grid's own signals be
 * ignored. SelectedRow, the row that the menu's delete acts on, counts the title row as 0, so it
 * is one more than the grid's row number.
 */
#include "Unit2.h"

#include "Application.h"
#include "Dialogs.h"
#include "LocalText.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TfrmHttpHeaders* frmHttpHeaders = nullptr;

namespace {

constexpr int KeyColumnWidth = 118;
constexpr int KeyMaxLength = 255; // the add box's entry limit

} // namespace

TfrmHttpHeaders::TfrmHttpHeaders(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("frmHttpHeaders");
    setWindowTitle(QStringLiteral("HTTP请求头定义"));
    resize(390, 337);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    ValueListEditor1 = new QTableWidget(1, 2, this);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->setShowGrid(true);
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectItems);
    ValueListEditor1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ValueListEditor1->setColumnWidth(0, KeyColumnWidth);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true); // the value column takes width changes
    ValueListEditor1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ValueListEditor1);

    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    N1 = pm1->addAction(QStringLiteral("添加"));
    N1->setObjectName("N1");
    mniDel = pm1->addAction(QStringLiteral("删除"));
    mniDel->setObjectName("mniDel");

    connect(N1, &QAction::triggered, this, [this] { RunHandler([this] { N1Click(); }); });
    connect(mniDel, &QAction::triggered, this, [this] { RunHandler([this] { mniDelClick(); }); });
    // pm1Popup runs before the menu opens, so that mniDel is already enabled or disabled for the
    // present SelectedRow.
    connect(ValueListEditor1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        RunHandler([this] { pm1Popup(); });
        pm1->popup(ValueListEditor1->viewport()->mapToGlobal(pos));
    });
    connect(ValueListEditor1, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { RunHandler([this, item] { OnItemChanged(item); }); });
    connect(ValueListEditor1, &QTableWidget::currentCellChanged, this, [this](int r, int c, int pr, int pc) {
        RunHandler([this, r, c, pr, pc] { OnCurrentCellChanged(r, c, pr, pc); });
    });

    // Last, because it fills the grid built above.
    FormCreate();
}

void TfrmHttpHeaders::FormCreate() {
    SelectedRow = -1;
    // A load error is shown, and the program starts with whatever the list holds by then.
    RunHandler([this] { list_.Load(CustomHeadFile); });
    ShowList(-1, 0);
}

// Makes the grid match list_ and then moves the current cell; a currentRow of -1 leaves that cell
// alone. The move happens under syncing_, so it does not update SelectedRow: callers do that
// themselves.
void TfrmHttpHeaders::ShowList(int currentRow, int currentColumn) {
    syncing_ = true;
    // An empty list still gets one blank row, which leaves a cell to type in.
    int rows = std::max(1, list_.Count());
    ValueListEditor1->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        bool hasLine = row < list_.Count();
        QString texts[2] = {hasLine ? QStringFromLocal(list_.Key(row)) : QString(),
                            hasLine ? QStringFromLocal(list_.Value(row)) : QString()};
        for (int column = 0; column < 2; ++column) {
            // Items are reused: this also runs while the grid reports a change of one of them.
            QTableWidgetItem* item = ValueListEditor1->item(row, column);
            if (!item) {
                ValueListEditor1->setItem(row, column, new QTableWidgetItem(texts[column]));
            } else if (item->text() != texts[column]) {
                item->setText(texts[column]);
            }
        }
    }
    if (currentRow >= 0 && currentRow < rows) ValueListEditor1->setCurrentCell(currentRow, currentColumn);
    syncing_ = false;
}

void TfrmHttpHeaders::OnItemChanged(QTableWidgetItem* item) {
    if (syncing_) return;
    int row = item->row();
    std::string text = LocalFromQString(item->text());
    try {
        if (item->column() == 0)
            list_.SetKey(row, text);
        else
            list_.SetValue(row, text);
    } catch (...) {
        // list_ refused the text, so the cell gets back what the list holds; the exception goes on
        // to RunHandler.
        ShowList(ValueListEditor1->currentRow(), ValueListEditor1->currentColumn()); // the cell reverts
        throw;
    }
    ShowList(ValueListEditor1->currentRow(), ValueListEditor1->currentColumn());
}

void TfrmHttpHeaders::OnCurrentCellChanged(int row, int column, int previousRow, int) {
    if (syncing_ || row < 0) return;
    // A true result from LeaveRow means the row just left is gone and the rows below it moved up.
    // Going from row 2 to row 4, the target becomes row 3 and SelectedRow 4; going from 4 to 2,
    // the target stays 2.
    if (previousRow >= 0 && previousRow != row && list_.LeaveRow(previousRow)) {
        if (row > previousRow) --row;
        ShowList(row, column);
    }
    ValueListEditor1SelectCell(column, row + 1); // grid rows count the title row as 0
}

void TfrmHttpHeaders::ValueListEditor1SelectCell(int, int row) {
    SelectedRow = row;
}

void TfrmHttpHeaders::pm1Popup() {
    mniDel->setEnabled(SelectedRow >= 0);
}

void TfrmHttpHeaders::N1Click() {
    std::optional<QString> key =
        Dialogs::AskText({this, QStringLiteral("输入KEY"), QString(), QString(), KeyMaxLength});
    if (!key || key->isEmpty()) return;
    int currentRow = ValueListEditor1->currentRow();
    list_.Insert(LocalFromQString(*key), "", currentRow);
    // With no current cell, row and column are both -1: the row passes through and the column is
    // raised to 0.
    ShowList(currentRow, std::max(0, ValueListEditor1->currentColumn()));
}

void TfrmHttpHeaders::mniDelClick() {
    // DeleteRow takes and returns rows that count the title row: a result of 3 makes grid row 2
    // current, and 0 becomes -1, which sets none.
    int next = list_.DeleteRow(SelectedRow, ValueListEditor1->currentRow() + 1);
    ShowList(next - 1, std::max(0, ValueListEditor1->currentColumn()));
    // Delete stays disabled until the user moves to another cell.
    SelectedRow = -1;
}

bool TfrmHttpHeaders::FormClose() {
    bool saved = false;
    RunHandler([&] {
        list_.Save(CustomHeadFile);
        // Reached only if Save did not throw; otherwise closeEvent refuses the close and the
        // window keeps the unsaved list.
        saved = true;
    });
    return saved;
}

void TfrmHttpHeaders::closeEvent(QCloseEvent* event) {
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TfrmHttpHeaders::ShowAndRaise(const QWidget* mainWindow) {
    // Centres on the first call only, so later calls keep the place the user gave the window. With
    // a main window at x 0 and 300 wide, an editor 390 wide would start at -45 and is moved to the
    // desktop's left edge.
    if (!shownBefore_ && mainWindow) {
        QRect over = mainWindow->frameGeometry();
        QPoint topLeft(over.x() + (over.width() - width()) / 2, over.y() + (over.height() - height()) / 2);
        // Never past the desktop's left or top edge.
        if (QScreen* screen = mainWindow->screen()) {
            QRect desktop = screen->virtualGeometry();
            topLeft.setX(std::max(topLeft.x(), desktop.left()));
            topLeft.setY(std::max(topLeft.y(), desktop.top()));
        }
        move(topLeft);
    }
    shownBefore_ = true;
    show();
    raise();
    activateWindow();
}
