/*
 * Compares two history entries on a worker thread and shows the outcome in a window. The
 * constructor starts the worker and then builds the widgets; the worker fills a Comparison without
 * touching a widget, and the watcher's finished signal brings it back to the window thread, where
 * ShowComparison fills the editors and sets ready_. Until then stepping through changes has no
 * effect. Afterwards ShowPosition has to follow every step and tab switch, as it alone refreshes
 * the buttons and the position label.
 */
#include "ui/CompareWindow.h"

#include "core/RequestDiff.h"
#include "ui/DiffPane.h"
#include "ui/ShownBytes.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr QSize WindowSize(1000, 680);
constexpr int RequestListHeight = 110;
// A value longer than this is shown by its start and its length: the list is for reading.
constexpr size_t ShownValueLimit = 300;

QString FieldName(const RequestDifference& d) {
    using F = RequestDifference::Field;
    // Without a default case, a compiler that warns about switches can point out a Field that has
    // no name here.
    switch (d.field) {
    case F::Url:
        return QStringLiteral("URL");
    case F::Method:
        return QStringLiteral("方法");
    case F::Referer:
        return QStringLiteral("Referer");
    case F::PostData:
        return QStringLiteral("POST Data");
    case F::CookieText:
        return QStringLiteral("Cookie");
    case F::CustomCookie:
        return QStringLiteral("自定义Cookie");
    case F::CustomHeader:
        return QStringLiteral("自定义HTTP头");
    case F::AutoRedirect:
        return QStringLiteral("自动重定向");
    case F::AutoCodePage:
        return QStringLiteral("自动解码");
    case F::HeaderLine:
        return QStringLiteral("头 ") + ShownBytes(d.key);
    }
    return {};
}

// The limit counts bytes: a value of 300 bytes is shown whole, one of 301 as its first 300
// followed by the total, 301. An absent value gets its own text, so it is not confused with an
// empty one.
QString ValueText(const std::string& value, bool present) {
    if (!present) return QStringLiteral("（无）");
    if (value.size() <= ShownValueLimit) return ShownBytes(value);
    return ShownBytes(std::string_view(value).substr(0, ShownValueLimit)) +
           QStringLiteral("…（共 %1 字节）").arg(value.size());
}

QString RequestDifferenceText(const std::vector<RequestDifference>& differences) {
    if (differences.empty()) return QStringLiteral("请求相同。");
    QString text;
    // The three texts go into a single arg call, which fills all places at once. Chained calls
    // would search the inserted text again, and a URL holding "%20" could be taken for a place to
    // fill.
    for (const RequestDifference& d : differences)
        text += QStringLiteral("%1:  %2  →  %3\n")
                    .arg(FieldName(d), ValueText(d.left, d.leftPresent), ValueText(d.right, d.rightPresent));
    // Drops the line break after the last row; the list is not empty here, so there is one to
    // drop.
    text.chop(1);
    return text;
}

QLabel* NewLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QString EntryTitle(const HistoryEntry& entry) {
    const QString time =
        QDateTime::fromMSecsSinceEpoch(entry.timeMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The URL is cut before it is converted, so a very long one costs no more than its first 300
    // bytes.
    QString url = ShownBytes(std::string_view(entry.settings.url).substr(0, ShownValueLimit));
    if (entry.settings.url.size() > ShownValueLimit) url += QStringLiteral("…");
    // Only a positive id is shown; with any other the title starts at the time.
    const QString number = entry.id > 0 ? QStringLiteral("#%1  ").arg(entry.id) : QString();
    return number + time + QStringLiteral("  ") + ShownBytes(entry.settings.method) + QStringLiteral(" ") +
           url;
}

// Everything the window shows, built on a worker thread.
struct CompareWindow::Comparison {
    QString requestText;
    DiffPaneText head, body;
};

// Both sides need an entry, as the worker dereferences them. The watcher delivers finished through
// this thread's event loop, so ShowComparison runs after the constructor has returned and finds
// the widgets built, however quickly the worker is done.
CompareWindow::CompareWindow(CompareSide left, CompareSide right, QWidget* owner)
    : QWidget(owner, Qt::Window), left_(std::move(left)), right_(std::move(right)) {
    setObjectName("frmCompare");
    setWindowTitle(QStringLiteral("比较"));
    // Closing deletes the window, so it has to be created with new. The watcher is its child and
    // goes with it; a comparison still running then ends without being shown.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(WindowSize);
    // The comparison starts first and runs while the window builds its editors.
    Start();

    lblLeft = NewLabel("lblLeft", this);
    lblRight = NewLabel("lblRight", this);
    lblLeft->setText(QStringLiteral("左: ") + left_.title);
    lblRight->setText(QStringLiteral("右: ") + right_.title);
    mmoRequestDiff = new QPlainTextEdit(this);
    mmoRequestDiff->setObjectName("mmoRequestDiff");
    mmoRequestDiff->setReadOnly(true);
    mmoRequestDiff->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoRequestDiff->setMaximumHeight(RequestListHeight);
    tabResponse = new QTabWidget(this);
    tabResponse->setObjectName("tabResponse");
    paneHead = new DiffPane(tabResponse);
    paneBody = new DiffPane(tabResponse);
    tabResponse->addTab(paneHead, QStringLiteral("响应头"));
    tabResponse->addTab(paneBody, QStringLiteral("响应体"));
    btnPreviousChange = new QPushButton(QStringLiteral("上一处 (Shift+F7)"), this);
    btnPreviousChange->setObjectName("btnPreviousChange");
    btnNextChange = new QPushButton(QStringLiteral("下一处 (F7)"), this);
    btnNextChange->setObjectName("btnNextChange");
    lblChange = NewLabel("lblChange", this);

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(btnPreviousChange);
    navigation->addWidget(btnNextChange);
    navigation->addWidget(lblChange, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblLeft);
    layout->addWidget(lblRight);
    layout->addWidget(mmoRequestDiff);
    layout->addWidget(tabResponse, 1);
    layout->addLayout(navigation);

    connect(btnNextChange, &QPushButton::clicked, this, [this] { NextChange(); });
    connect(btnPreviousChange, &QPushButton::clicked, this, [this] { PreviousChange(); });
    connect(new QShortcut(Qt::Key_F7, this), &QShortcut::activated, this, [this] { NextChange(); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F7), this), &QShortcut::activated, this,
            [this] { PreviousChange(); });
    // Each pane keeps its own current change, so switching tabs is enough to make the label and
    // buttons out of date.
    connect(tabResponse, &QTabWidget::currentChanged, this, [this] { ShowPosition(); });
    mmoRequestDiff->setPlainText(QStringLiteral("比较中…"));
    // This stops the buttons only. The F7 shortcuts stay active, which is why NextChange and
    // PreviousChange check ready_ themselves.
    btnNextChange->setEnabled(false);
    btnPreviousChange->setEnabled(false);
}

CompareWindow::~CompareWindow() = default;

void CompareWindow::Start() {
    auto* watcher = new QFutureWatcher<std::shared_ptr<Comparison>>(this);
    // Connected before setFuture, so that the signal cannot be missed when the worker finishes at
    // once.
    connect(watcher, &QFutureWatcher<std::shared_ptr<Comparison>>::finished, this, [this, watcher] {
        ShowComparison(*watcher->result());
        // The watcher is the sender of the signal being handled, so it is deleted later from the
        // event loop and not here.
        watcher->deleteLater();
    });
    // The entries are shared and never change, so the worker may read them while the window lives on.
    watcher->setFuture(QtConcurrent::run([left = left_.entry, right = right_.entry] {
        // The lambda holds its own shared pointers and not the window, so the entries outlive a
        // window that is closed first.
        auto comparison = std::make_shared<Comparison>();
        comparison->requestText = RequestDifferenceText(RequestDifferences(left->settings, right->settings));
        comparison->head = MakeDiffPaneText(left->result.headersText, right->result.headersText);
        comparison->body = MakeDiffPaneText(StoredBodyText(*left), StoredBodyText(*right));
        return comparison;
    }));
}

void CompareWindow::ShowComparison(const Comparison& comparison) {
    mmoRequestDiff->setPlainText(comparison.requestText);
    paneHead->Show(comparison.head);
    paneBody->Show(comparison.body);
    // With 2 changed, 1 removed and 3 added, the body's tab reads "响应体 (~2 -1 +3)".
    const auto title = [](const char* name, const DiffPaneText& text) {
        if (text.changes.empty()) return QString::fromUtf8(name) + QStringLiteral(" (相同)");
        return QString::fromUtf8(name) +
               QStringLiteral(" (~%1 -%2 +%3)").arg(text.changed).arg(text.removed).arg(text.added);
    };
    // The indexes follow the order of the addTab calls in the constructor; CurrentPane relies on
    // the same order.
    tabResponse->setTabText(0, title("响应头", comparison.head));
    tabResponse->setTabText(1, title("响应体", comparison.body));
    // The body is what is usually compared, unless only the heads differ.
    tabResponse->setCurrentIndex(comparison.body.changes.empty() && !comparison.head.changes.empty() ? 0 : 1);
    // Set after the tab is chosen, so a currentChanged signal from setCurrentIndex is ignored. The
    // explicit ShowPosition then also covers the case where the index did not change and no signal
    // came.
    ready_ = true;
    ShowPosition();
    // Emitted last, so a listener finds Ready() true and the position already shown.
    emit Compared();
}

DiffPane* CompareWindow::CurrentPane() const {
    return tabResponse->currentIndex() == 0 ? paneHead : paneBody;
}

// Stops at the last change instead of wrapping round: at index 2 of 3 changes, min(3, 2) gives 2
// again, and GoToChange scrolls that change back into view.
void CompareWindow::NextChange() {
    DiffPane* pane = CurrentPane();
    if (!ready_ || pane->ChangeCount() == 0) return;
    pane->GoToChange(std::min(pane->CurrentChange() + 1, pane->ChangeCount() - 1));
    ShowPosition();
}

void CompareWindow::PreviousChange() {
    DiffPane* pane = CurrentPane();
    if (!ready_ || pane->ChangeCount() == 0) return;
    // At the first change max(-1, 0) keeps index 0.
    pane->GoToChange(std::max(pane->CurrentChange() - 1, 0));
    ShowPosition();
}

void CompareWindow::ShowPosition() {
    if (!ready_) return;
    const DiffPane* pane = CurrentPane();
    // Indexes count from 0 and the label from 1: index 0 of 3 reads "第 1 处，共 3 处", with only the
    // next button enabled.
    const int count = pane->ChangeCount();
    btnNextChange->setEnabled(count > 0 && pane->CurrentChange() < count - 1);
    btnPreviousChange->setEnabled(count > 0 && pane->CurrentChange() > 0);
    lblChange->setText(count == 0
                           ? QStringLiteral("没有不同")
                           : QStringLiteral("第 %1 处，共 %2 处").arg(pane->CurrentChange() + 1).arg(count));
}
