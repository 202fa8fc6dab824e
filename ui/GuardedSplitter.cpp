/*
 * Replaces the drag handling of a vertical QSplitter with one that needs consent. createHandle
 * gives each handle the guard, the minimum size and the colour; the handle turns mouse moves into
 * a clamped height and moves only when the guard accepts it.
 */
#include "ui/GuardedSplitter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

class GuardedSplitterHandle : public QSplitterHandle {
  public:
    GuardedSplitterHandle(QSplitter* parent, GuardedSplitter::Guard canResize, int minimumSize, QColor colour)
        : QSplitterHandle(Qt::Vertical, parent), canResize_(std::move(canResize)), minimumSize_(minimumSize),
          colour_(colour) {
        setCursor(Qt::SizeVerCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) grabOffset_ = event->position().toPoint().y();
        QSplitterHandle::mousePressEvent(event);
    }

    // The base handler is not called, as it would move the bar without asking the guard. With a
    // grab offset of 4, a margin of 2 and the mouse at 204, `top` is 202.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        int top =
            splitter()->mapFromGlobal(event->globalPosition().toPoint()).y() - grabOffset_ + HitMargin();
        // The outer max keeps clamp's upper bound from falling below its lower one in a short
        // splitter.
        int highest = std::max(minimumSize_, splitter()->height() - height() - minimumSize_);
        int proposed = std::clamp(top, minimumSize_, highest);
        // Without a guard the bar stays put.
        if (canResize_ && canResize_(proposed)) moveSplitter(proposed);
    }

    // Qt makes the handle a little taller than the bar so that it is easier to grab.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, HitMargin(), width(), splitter()->handleWidth()), colour_);
    }

  private:
    // How far the handle reaches above the bar.
    int HitMargin() const { return std::max(0, (height() - splitter()->handleWidth()) / 2); }

    GuardedSplitter::Guard canResize_;
    int minimumSize_;
    QColor colour_;
    int grabOffset_ = 0;
};

} // namespace

GuardedSplitter::GuardedSplitter(Guard canResize, int minimumSize, QColor barColour, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), canResize_(std::move(canResize)), minimumSize_(minimumSize),
      barColour_(barColour) {}

QSplitterHandle* GuardedSplitter::createHandle() {
    return new GuardedSplitterHandle(this, canResize_, minimumSize_, barColour_);
}
