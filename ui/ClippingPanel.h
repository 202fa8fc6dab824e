// A panel whose content keeps at least its least height however small the panel is made: what
// does not fit is cut off at the panel's bottom edge, instead of the content's group boxes being
// squeezed over each other.
#pragma once

#include <QWidget>

class ClippingPanel : public QWidget {
  public:
    explicit ClippingPanel(QWidget* parent);

    // The content, filling the panel's width; its layout gives the least height.
    QWidget* Content() const { return content_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* content_;
};
