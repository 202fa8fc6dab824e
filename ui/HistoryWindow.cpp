/*
 * Builds the history list with its filter, buttons and shortcuts, and routes what the user does to
 * one of two places. Reads (the rows, the count, a whole entry) use the store that Reopen hands to
 * the table model, while deleting, clearing and switching the recording go to the HistoryService.
 * The service's Changed signal leads back to Reopen, so a visible list follows the database.
 * Handlers take their entries from SelectedIds, whose list order the comparison relies on. Opening
 * and resending end in a signal that carries the loaded entry, and results and failures are told
 * in lblStatus.
 */
#include "ui/HistoryWindow.h"

#include "ui/Dialogs.h"
#include "ui/HistoryService.h"
#include "ui/HistoryTableModel.h"
#include "ui/LocalText.h"
#include "ui/Placement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr QSize WindowSize(900, 520);
// Indexed by HistoryTableModel::Column, so a new or moved column needs its width moved here too.
// The fixed widths add up to 500, which leaves the URL a little under 400 of the 900 the window
// starts with.
const int ColumnWidths[HistoryTableModel::ColumnCount] = {135, 55,  0,
                                                          150, 100, 60}; // 0: the URL takes the rest

QPushButton* NewButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// Qt::Window makes this a window of its own although it has a parent, which still destroys it. The
// control pointers have no initial values, so CreateControls must run before the two calls that
// use them. The model has no store until Reopen, so the list starts empty and UpdateButtons
// disables all that need a selection.
HistoryWindow::HistoryWindow(HistoryService* history, CurrentEntry current, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), history_(history), current_(std::move(current)),
      mainWindow_(mainWindow) {
    setObjectName("frmHistory");
    setWindowTitle(QStringLiteral("历史记录"));
    resize(WindowSize);
    CreateControls();
    BindHandlers();
    UpdateButtons();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::CreateControls() {
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName("edtFilter");
    edtFilter->setPlaceholderText(QStringLiteral("筛选：URL、请求头、响应头或状态中的文字"));
    edtFilter->setClearButtonEnabled(true);
    Model = new HistoryTableModel(this);
    lstEntries = new QTableView(this);
    lstEntries->setObjectName("lstEntries");
    // Must come before the column settings, which need the model's columns to exist, and before
    // BindHandlers, because setModel gives the view a new selection model and a connection to an
    // earlier one would go unheard.
    lstEntries->setModel(Model);
    lstEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstEntries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstEntries->setWordWrap(false);
    lstEntries->setTextElideMode(Qt::ElideMiddle);
    lstEntries->verticalHeader()->hide();
    lstEntries->verticalHeader()->setDefaultSectionSize(lstEntries->fontMetrics().height() + 6);
    for (int column = 0; column < HistoryTableModel::ColumnCount; ++column)
        if (ColumnWidths[column] > 0) lstEntries->setColumnWidth(column, ColumnWidths[column]);
    lstEntries->horizontalHeader()->setSectionResizeMode(HistoryTableModel::UrlColumn, QHeaderView::Stretch);

    btnOpen = NewButton("btnOpen", QStringLiteral("打开"), this);
    btnResend = NewButton("btnResend", QStringLiteral("重新发送"), this);
    btnCompare = NewButton("btnCompare", QStringLiteral("比较两条"), this);
    btnCompareCurrent = NewButton("btnCompareCurrent", QStringLiteral("与当前响应比较"), this);
    btnDelete = NewButton("btnDelete", QStringLiteral("删除"), this);
    btnExportHar = NewButton("btnExportHar", QStringLiteral("导出 HAR..."), this);
    btnExportHar->setToolTip(QStringLiteral("把选中的记录写入 HAR 文件，每次跳转一项"));
    btnClear = NewButton("btnClear", QStringLiteral("全部清除"), this);
    chkEnabled = new QCheckBox(QStringLiteral("记录历史"), this);
    chkEnabled->setObjectName("chkEnabled");
    chkEnabled->setChecked(history_->Enabled());
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(btnOpen), static_cast<QWidget*>(btnResend),
                       static_cast<QWidget*>(btnCompare), static_cast<QWidget*>(btnCompareCurrent),
                       static_cast<QWidget*>(btnExportHar), static_cast<QWidget*>(btnDelete)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(btnClear);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkEnabled);
    bottom->addWidget(lblStatus, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edtFilter);
    layout->addWidget(lstEntries, 1);
    layout->addLayout(buttons);
    layout->addLayout(bottom);
}

void HistoryWindow::BindHandlers() {
    connect(edtFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { edtFilterChanged(text); });
    connect(lstEntries, &QTableView::doubleClicked, this, [this] { btnOpenClick(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnResend, &QPushButton::clicked, this, [this] { btnResendClick(); });
    connect(btnCompare, &QPushButton::clicked, this, [this] { btnCompareClick(); });
    connect(btnCompareCurrent, &QPushButton::clicked, this, [this] { btnCompareCurrentClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnExportHar, &QPushButton::clicked, this, [this] { btnExportHarClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    // clicked comes from the user alone, whereas toggled would also fire when code calls
    // setChecked and would then save the setting again.
    connect(chkEnabled, &QCheckBox::clicked, this, [this] { chkEnabledClick(); });
    connect(lstEntries->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    // A reset drops the selection without a selectionChanged signal; without this connection the
    // buttons would stay enabled for rows that are gone.
    connect(Model, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
    connect(Model, &HistoryTableModel::ReadFailed, this, [this](const HistoryResult& r) { OnReadFailed(r); });
    // Enter opens the entry, Delete deletes, in the list as everywhere.
    auto* enter = new QShortcut(Qt::Key_Return, lstEntries, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { btnOpenClick(); });
    // Qt::WidgetShortcut limits the key to when the list itself has the focus, so Delete still
    // edits text in the filter box.
    auto* del = new QShortcut(QKeySequence::Delete, lstEntries, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] { btnDeleteClick(); });
    // Read through a new connection: the file may have been replaced (a damaged one moved aside).
    connect(history_, &HistoryService::Changed, this, [this] {
        // A hidden window can skip the change, since ShowAndRaise reopens the store anyway.
        if (isVisible()) Reopen();
    });
}

// Placement happens on the first call alone, so a window the user has moved stays where it was
// put. Reopen runs before show, so the window appears with its rows already read.
void HistoryWindow::ShowAndRaise() {
    if (!shownBefore_) {
        const QRect over = mainWindow_->frameGeometry();
        PlaceByFrame(this, [over](QSize frame) { return CentredIn(over, frame); });
        shownBefore_ = true;
    }
    Reopen();
    show();
    raise();
    activateWindow();
    edtFilter->setFocus(Qt::OtherFocusReason);
}

// A connection of the window's own, opened afresh (opening takes a millisecond), with the filter
// typed so far.
void HistoryWindow::Reopen() {
    HistoryStore::Opened opened = history_->OpenReader();
    newerSchema_ = opened.newerSchema;
    if (!opened.result) OnReadFailed(opened.result);
    // Handed over after a failed open as well, so that the model stops reading through the earlier
    // connection.
    Model->SetStore(std::move(opened.store));
    // After a failed open the count would overwrite the reason that OnReadFailed has just put in
    // the same label.
    if (opened.result) ShowCount();
}

// The number is the whole history's, not that of the matches: with 120 entries and the filter
// "login" the label says 120 in all, showing those that contain "login". Without a store it says
// 0. Each part has its argument filled in before it is appended, so a "%1" typed into the filter
// is not taken for a placeholder.
void HistoryWindow::ShowCount() {
    int64_t count = 0;
    if (HistoryStore* store = Model->Store()) store->Count(count);
    QString text = QStringLiteral("共 %1 条记录").arg(count);
    if (!Model->Filter().empty()) text += QStringLiteral("，显示其中含“%1”的").arg(edtFilter->text());
    if (newerSchema_) text += QStringLiteral("。数据库来自更新的版本，只读");
    if (!history_->Enabled()) text += QStringLiteral("。记录历史已关闭");
    lblStatus->setText(text);
    lblStatus->setToolTip(QString::fromStdString(history_->Folder().string()));
}

// Failed opens, page reads and entry loads all end here. Damage is also passed on to the service;
// other failures are just shown.
void HistoryWindow::OnReadFailed(const HistoryResult& result) {
    lblStatus->setText(QStringLiteral("读取历史记录失败：%1").arg(HistoryFailureText(result.failure)));
    lblStatus->setToolTip(QString::fromStdString(result.detail));
    if (result.failure == HistoryFailure::Damaged) history_->ReportDamage();
}

// The limits match the checks in the handlers: with three entries selected, only deleting and
// exporting remain. The handlers check again because a double click, a shortcut or a test reaches
// them without the button.
void HistoryWindow::UpdateButtons() {
    const size_t selected = SelectedIds().size();
    btnOpen->setEnabled(selected == 1);
    btnResend->setEnabled(selected == 1);
    btnCompare->setEnabled(selected == 2);
    btnCompareCurrent->setEnabled(selected == 1);
    btnDelete->setEnabled(selected > 0);
    btnExportHar->setEnabled(selected > 0);
}

std::vector<int64_t> HistoryWindow::SelectedIds() const {
    std::vector<int64_t> ids;
    QModelIndexList rows = lstEntries->selectionModel()->selectedRows();
    // selectedRows promises no order, and callers need the list's: rows picked as 7, then 2 must
    // give the id of row 2 first.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows)
        if (const HistoryRow* row = Model->RowAt(index.row())) ids.push_back(row->id);
    return ids;
}

CompareWindow* HistoryWindow::LastCompare() const {
    return lastCompare_.data();
}

void HistoryWindow::edtFilterChanged(const QString& text) {
    Model->SetFilter(LocalFromQString(text));
    ShowCount();
}

// A missing store is turned into a NotFound result, so both kinds of failure take the same way
// through OnReadFailed and callers need only test for null. The entry is shared and const, so a
// compare window can hold it without a copy.
std::shared_ptr<const HistoryEntry> HistoryWindow::Load(int64_t id) {
    auto entry = std::make_shared<HistoryEntry>();
    const HistoryStore* store = Model->Store();
    const HistoryResult result =
        store ? store->Load(id, *entry) : HistoryResult{HistoryFailure::NotFound, "no history"};
    if (result) return entry;
    OnReadFailed(result);
    return nullptr;
}

void HistoryWindow::btnOpenClick() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.size() != 1) return;
    if (auto entry = Load(ids[0])) emit OpenRequested(std::move(entry));
}

void HistoryWindow::btnResendClick() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.size() != 1) return;
    if (auto entry = Load(ids[0])) emit ResendRequested(std::move(entry));
}

// The main window is the parent, so the comparison does not depend on this window's lifetime,
// though it is centred over this one. Each call opens another window; lastCompare_ follows the
// newest and turns null when that one is destroyed.
void HistoryWindow::OpenCompare(CompareSide left, CompareSide right) {
    auto* window = new CompareWindow(std::move(left), std::move(right), mainWindow_);
    lastCompare_ = window;
    const QRect over = frameGeometry();
    PlaceByFrame(window, [over](QSize frame) { return CentredIn(over, frame); });
    window->show();
    window->raise();
}

void HistoryWindow::btnCompareClick() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.size() != 2) return;
    // The list is newest first: the older entry goes left.
    auto older = Load(ids[1]), newer = Load(ids[0]);
    if (!older || !newer) return;
    OpenCompare({EntryTitle(*older), older}, {EntryTitle(*newer), newer});
}

void HistoryWindow::btnCompareCurrentClick() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.size() != 1) return;
    // An empty std::function would throw when called, hence the test first. Asking before Load
    // saves a database read when there is nothing to compare with.
    std::shared_ptr<const HistoryEntry> now = current_ ? current_() : nullptr;
    if (!now) {
        lblStatus->setText(QStringLiteral("主窗口还没有响应可以比较"));
        return;
    }
    if (auto entry = Load(ids[0]))
        OpenCompare({EntryTitle(*entry), entry}, {QStringLiteral("当前响应"), now});
}

void HistoryWindow::btnDeleteClick() {
    std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return;
    // Taken before the call, since ids is moved away there and the message still needs the number.
    const size_t count = ids.size();
    history_->Delete(std::move(ids),
                     [self = QPointer<HistoryWindow>(this), count](const HistoryResult& result) {
                         // The QPointer is null once the window has been destroyed, so a late
                         // answer is dropped instead of reaching a dead label.
                         if (!self) return;
                         self->lblStatus->setText(
                             result ? QStringLiteral("已删除 %1 条记录").arg(count)
                                    : QStringLiteral("删除失败：%1").arg(HistoryFailureText(result.failure)));
                     });
}

void HistoryWindow::btnClearClick() {
    int64_t count = 0;
    // Counts the whole history whatever the filter shows, because Clear removes the hidden entries
    // as well.
    if (HistoryStore* store = Model->Store()) store->Count(count);
    if (!Dialogs::Confirm(
            {this, QStringLiteral("历史记录"),
             QStringLiteral("删除全部 %1 条历史记录，并缩小数据库文件？此操作不能撤销。").arg(count)}))
        return;
    // Set before Clear is called, so that the callback's text, however soon it comes, is the one
    // that stays.
    lblStatus->setText(QStringLiteral("正在清除…"));
    history_->Clear([self = QPointer<HistoryWindow>(this)](const HistoryResult& result) {
        if (!self) return;
        self->lblStatus->setText(
            result ? QStringLiteral("已清除全部历史记录")
                   : QStringLiteral("清除失败：%1").arg(HistoryFailureText(result.failure)));
    });
}

// On success ShowCount rewrites the label, which adds or drops its remark that recording is off.
void HistoryWindow::chkEnabledClick() {
    if (!history_->SetEnabled(chkEnabled->isChecked()))
        lblStatus->setText(
            QStringLiteral("无法保存设置到 %1").arg(QString::fromStdString(history_->Folder().string())));
    else
        ShowCount();
}
