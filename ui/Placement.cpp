#include "ui/Placement.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Places the window once more after its first show, when the window system knows its frame;
// unless the frame came out as assumed or the window was moved meanwhile.
class PlaceAgainWhenShown : public QObject {
  public:
    PlaceAgainWhenShown(QWidget* window, FramePlacement place)
        : QObject(window), window_(window), place_(std::move(place)),
          assumedFrame_(window->frameGeometry().size()), placedAt_(window->pos()) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                if (window_->pos() == placedAt_ && window_->frameGeometry().size() != assumedFrame_)
                    window_->move(place_(window_->frameGeometry().size()));
                deleteLater();
            });
        }
        return false;
    }

  private:
    QWidget* window_;
    FramePlacement place_;
    QSize assumedFrame_;
    QPoint placedAt_;
};

} // namespace

void PlaceByFrame(QWidget* window, FramePlacement place) {
    // Qt moves a top-level window by its frame.
    window->move(place(window->frameGeometry().size()));
    if (!window->isVisible()) new PlaceAgainWhenShown(window, std::move(place));
}

QPoint CentredIn(const QRect& area, QSize frame) {
    return {area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2};
}
