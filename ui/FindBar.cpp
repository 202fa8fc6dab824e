#include "ui/FindBar.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Distance from the view's top and right edges (and its scroll bar).
constexpr int CornerMargin = 4;
constexpr int FieldWidth = 180;
// Bytes of text searched in one turn of the event loop: some 15 ms on a busy machine, so input
// never waits long for a search through tens of megabytes.
constexpr intptr_t SliceBytes = 2 * 1024 * 1024;
// A match in any letter case can be longer than the text looked for (an "ſ" matches an "s" in
// two bytes, "K", the Kelvin sign, a "k" in three): each slice reaches past its end by this many
// bytes per byte looked for, so that a match across the border is found whole.
constexpr intptr_t MatchGrowth = 4;

} // namespace

FindBar::FindBar(QsciScintilla* view) : QFrame(view), view_(view) {
    setObjectName("pnlFind");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName("edtFind");
    edtFind->setPlaceholderText(QStringLiteral("查找"));
    edtFind->setFixedWidth(FieldWidth);
    edtFind->installEventFilter(this);
    lblFind = new QLabel(this);
    lblFind->setObjectName("lblFind");
    btnFindNext = new QToolButton(this);
    btnFindNext->setObjectName("btnFindNext");
    btnFindNext->setText(QStringLiteral("下一个"));
    btnFindNext->setToolTip(QStringLiteral("下一个 (Enter, F3)"));
    btnFindClose = new QToolButton(this);
    btnFindClose->setObjectName("btnFindClose");
    btnFindClose->setText(QStringLiteral("×"));
    btnFindClose->setToolTip(QStringLiteral("关闭 (Esc)"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(edtFind);
    layout->addWidget(lblFind);
    layout->addWidget(btnFindNext);
    layout->addWidget(btnFindClose);
    connect(btnFindNext, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(btnFindClose, &QToolButton::clicked, this, [this] { Close(); });
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, [this] {
        if (SearchSlice()) slices_.stop();
    });
    view_->installEventFilter(this);
    hide();
}

void FindBar::Open() {
    KeepInCorner();
    show();
    raise();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
}

void FindBar::Close() {
    slices_.stop();
    hide();
    lblFind->clear();
    view_->setFocus(Qt::OtherFocusReason);
}

void FindBar::FindNext(bool forward) {
    slices_.stop();
    const QString text = edtFind->text();
    if (text.isEmpty()) return;
    search_.needle = text.toUtf8();
    search_.forward = forward;
    // From the end of the selection (a match found before) forwards, or from its start backwards.
    search_.from = static_cast<intptr_t>(view_->SendScintilla(
        forward ? QsciScintillaBase::SCI_GETSELECTIONEND : QsciScintillaBase::SCI_GETSELECTIONSTART));
    search_.next = search_.from;
    search_.wrapped = false;
    if (SearchSlice()) return;
    lblFind->setText(QStringLiteral("查找中…"));
    slices_.start();
}

bool FindBar::SearchSlice() {
    Search& s = search_;
    const auto length = static_cast<intptr_t>(view_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    s.from = std::min(s.from, length); // the text may have been edited between slices
    const intptr_t reach = MatchGrowth * s.needle.size();
    for (intptr_t budget = SliceBytes; budget > 0;) {
        // Forwards, starts in [from, length) and then in [0, from); backwards, starts in [0, from)
        // from the end down and then in [from, length).
        const intptr_t low = s.forward ? (s.wrapped ? 0 : s.from) : (s.wrapped ? s.from : 0);
        const intptr_t high = s.forward ? (s.wrapped ? s.from : length) : (s.wrapped ? length : s.from);
        s.next = std::clamp(s.next, low, high);
        const intptr_t piece = std::min(budget, s.forward ? high - s.next : s.next - low);
        if (s.forward) {
            if (SearchRange(s.next, std::min(s.next + piece + reach, length))) return true;
            s.next += piece;
        } else {
            // A match before the selection ends by the selection's start; round the end, anywhere.
            if (SearchRange(std::min(s.next + reach, s.wrapped ? length : s.from), s.next - piece))
                return true;
            s.next -= piece;
        }
        budget -= std::max<intptr_t>(piece, 1);
        if (s.next != (s.forward ? high : low)) continue;
        if (s.wrapped) {
            lblFind->setText(QStringLiteral("未找到"));
            return true;
        }
        s.wrapped = true;
        s.next = s.forward ? 0 : length;
    }
    return false;
}

// Scintilla searches backwards when `start` is after `end`; a match lies within the two.
bool FindBar::SearchRange(intptr_t start, intptr_t end) {
    view_->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<uintptr_t>(start), end);
    view_->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0UL); // any letter case
    const long found =
        view_->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                             static_cast<uintptr_t>(search_.needle.size()), search_.needle.constData());
    if (found < 0) return false;
    Show(found, static_cast<intptr_t>(view_->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND)));
    return true;
}

void FindBar::Show(intptr_t start, intptr_t end) {
    lblFind->clear();
    const long firstLine = view_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    const long lastLine = view_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, end);
    for (long line = firstLine; line <= lastLine; ++line)
        view_->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<uintptr_t>(line));
    view_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<uintptr_t>(start), end);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) {
        KeepInCorner();
    } else if (watched == edtFind && event->type() == QEvent::ShortcutOverride &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Esc belongs to the field while it has the focus, not to the window's own Esc.
        event->accept();
        return true;
    } else if (watched == edtFind && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindNext(!key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Keys the field leaves alone stop here: the view underneath must not take them as typing.
    event->accept();
}

void FindBar::KeepInCorner() {
    adjustSize();
    const QScrollBar* bar = view_->verticalScrollBar();
    const int scrollBarWidth = bar && bar->isVisible() ? bar->width() : 0;
    move(view_->width() - width() - scrollBarWidth - CornerMargin, CornerMargin);
}
