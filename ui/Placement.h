// Where top-level windows first appear. A window is placed by its frame, title bar included, not
// by its client area. The frame's size is only known once the window system has decorated the
// window, so a placement made before that is made once more right after the window first shows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// The frame's top-left corner for a frame of the given size.
using FramePlacement = std::function<QPoint(QSize frame)>;

void PlaceByFrame(QWidget* window, FramePlacement place);

// The top-left corner that centres a frame of size `frame` in `area`.
QPoint CentredIn(const QRect& area, QSize frame);
