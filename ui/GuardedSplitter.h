// The vertical splitter between the request panel and the response group. While its bar is
// dragged it asks a guard about each proposed height of the panel above and ignores the ones
// refused, so the height applied is always the last accepted one. Only the bar itself is painted,
// in its own colour.
#pragma once

#include <QColor>
#include <QSplitter>

#include <functional>

class GuardedSplitter : public QSplitter {
  public:
    using Guard = std::function<bool(int proposedHeight)>;

    // `minimumSize` is what the splitter itself leaves each side before the guard is asked.
    GuardedSplitter(Guard canResize, int minimumSize, QColor barColour, QWidget* parent);

  protected:
    QSplitterHandle* createHandle() override;

  private:
    Guard canResize_;
    int minimumSize_;
    QColor barColour_;
};
