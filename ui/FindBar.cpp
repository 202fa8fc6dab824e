#include "ui/FindBar.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

namespace {

// Distance from the view's top and right edges (and its scroll bar).
constexpr int CornerMargin = 4;
constexpr int FieldWidth = 180;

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
    hide();
    lblFind->clear();
    view_->setFocus(Qt::OtherFocusReason);
}

bool FindBar::FindNext(bool forward) {
    const QString text = edtFind->text();
    if (text.isEmpty()) return false;
    // From the end of the selection (a match found before) forwards, or from its start backwards.
    int line = 0, index = 0;
    int from = static_cast<int>(view_->SendScintilla(forward ? QsciScintillaBase::SCI_GETSELECTIONEND
                                                             : QsciScintillaBase::SCI_GETSELECTIONSTART));
    view_->lineIndexFromPosition(from, &line, &index);
    const bool found = view_->findFirst(text, /*re=*/false, /*cs=*/false, /*wo=*/false, /*wrap=*/true,
                                        forward, line, index, /*show=*/true);
    lblFind->setText(found ? QString() : QStringLiteral("未找到"));
    return found;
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
