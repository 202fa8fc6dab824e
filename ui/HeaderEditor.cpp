#include "ui/HeaderEditor.h"

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/HeaderTableModel.h"
#include "ui/LocalText.h"
#include "ui/Placement.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

TfrmHttpHeaders* frmHttpHeaders = nullptr;

namespace {

constexpr QSize ClientSize(390, 337);
constexpr int KeyColumnWidth = 118;
constexpr int KeyMaxLength = 255; // the add box's entry limit

// The grid. Without a current cell, Qt makes the first cell current when the grid gets the
// focus; that is no choice of the user's, and it would offer 删除 before any cell was chosen.
class HeaderGrid : public QTableView {
  public:
    using QTableView::QTableView;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        if (currentIndex().isValid()) return QTableView::focusInEvent(event);
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }
};

} // namespace

TfrmHttpHeaders::TfrmHttpHeaders(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("frmHttpHeaders");
    setWindowTitle(QStringLiteral("HTTP请求头定义"));
    resize(ClientSize);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    Model = new HeaderTableModel(this);
    ValueListEditor1 = new HeaderGrid(this);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setModel(Model);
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

    connect(N1, &QAction::triggered, this, [this] { RunHandler([this] { N1Click(); }, this); });
    connect(mniDel, &QAction::triggered, this, [this] { RunHandler([this] { mniDelClick(); }, this); });
    connect(ValueListEditor1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        RunHandler([this] { pm1Popup(); }, this);
        pm1->popup(ValueListEditor1->viewport()->mapToGlobal(pos));
    });
    connect(ValueListEditor1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                RunHandler([&] { OnCurrentChanged(current, previous); }, this);
            });

    FormCreate();
}

const HeaderList& TfrmHttpHeaders::Headers() const {
    return Model->List();
}

void TfrmHttpHeaders::FormCreate() {
    SelectedRow = -1;
    // A load error is shown, and the program starts with whatever the list holds by then.
    RunHandler([this] { Model->Load(CustomHeadFile); }, this);
}

void TfrmHttpHeaders::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!current.isValid()) return; // the grid let go of its current cell: nothing was selected
    // A row left with an empty key and value goes; the current cell moves up with the rows below.
    if (previous.isValid() && previous.row() != current.row()) Model->LeaveRow(previous.row());
    const QModelIndex now = ValueListEditor1->currentIndex();
    ValueListEditor1SelectCell(now.column(), now.row() + 1); // grid rows count the title row as 0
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
    Model->Insert(LocalFromQString(*key), "", ValueListEditor1->currentIndex().row());
}

void TfrmHttpHeaders::mniDelClick() {
    QItemSelectionModel* selection = ValueListEditor1->selectionModel();
    const QModelIndex current = ValueListEditor1->currentIndex();
    // The grid lets go of its current cell while the row goes, so that Qt moves it nowhere on
    // its own; the delete rule says where it goes.
    selection->clearCurrentIndex();
    int next = -1;
    try {
        next = Model->DeleteRow(SelectedRow, current.row() + 1);
    } catch (...) {
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        throw;
    }
    ValueListEditor1->setCurrentIndex(Model->index(next - 1, std::max(0, current.column())));
    SelectedRow = -1;
}

bool TfrmHttpHeaders::FormClose() {
    bool saved = false;
    RunHandler(
        [&] {
            Headers().Save(CustomHeadFile);
            saved = true;
        },
        this);
    return saved;
}

void TfrmHttpHeaders::closeEvent(QCloseEvent* event) {
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TfrmHttpHeaders::ShowAndRaise(const QWidget* mainWindow) {
    if (!shownBefore_ && mainWindow) {
        const QRect over = mainWindow->frameGeometry();
        const QScreen* screen = mainWindow->screen();
        const QRect desktop = screen ? screen->virtualGeometry() : QRect();
        PlaceByFrame(this, [over, desktop](QSize frame) {
            QPoint topLeft = CentredIn(over, frame);
            // Never past the desktop's left or top edge.
            if (!desktop.isNull())
                topLeft = {std::max(topLeft.x(), desktop.left()), std::max(topLeft.y(), desktop.top())};
            return topLeft;
        });
    }
    shownBefore_ = true;
    show();
    raise();
    activateWindow();
}
