/*
 * Places the content by hand on each resize event: in a panel 100 high with a layout minimum of
 * 160, it gets 160.
 */
#include "ui/ClippingPanel.h"

#include <QLayout>
#include <QResizeEvent>

#include <algorithm>

ClippingPanel::ClippingPanel(QWidget* parent) : QWidget(parent), content_(new QWidget(this)) {}

void ClippingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int least = content_->layout() ? content_->layout()->minimumSize().height() : 0;
    content_->setGeometry(0, 0, width(), std::max(height(), least));
}
