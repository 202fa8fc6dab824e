// The exchange record's picture of where the time went: one row per request of the submission,
// its phases as coloured bars on one time scale as a waterfall (core/TimingChart.h lays them out),
// each phase's milliseconds in its tooltip, each request's total beside its row, and a legend.
// A click on a row chooses that request.
#pragma once

#include "core/TimingChart.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

// The colour a phase is painted in, here and in the legend.
QColor PhaseColour(TimingPhase phase);
// Microseconds as the record shows them ("0.4 ms", "341 ms"), "—" for a phase not recorded.
QString MillisecondsLabel(int64_t us);

class TimingView : public QWidget {
  public:
    explicit TimingView(QWidget* parent);

    // One list of phases per request, in order (RequestPhases).
    void SetRequests(std::vector<std::vector<PhaseSpan>> requests);
    // The request shown beside the picture: its row is marked.
    void SetCurrent(int row);
    std::function<void(int row)> onRowClicked;

    // The bars as laid out for the present width, and where one is painted in the widget.
    const std::vector<std::vector<PhaseBar>>& Bars() const { return bars_; }
    QRect BarRect(int row, int index) const;
    // What the tooltip says at `point`: the phase under it, else the request of that row; empty
    // elsewhere.
    QString ToolTipAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void LayOut();
    QRect ChartArea() const;
    int RowTop(int row) const;
    int RowAt(QPoint point) const;
    void PaintRow(QPainter& painter, int row) const;
    void PaintLegend(QPainter& painter) const;

    std::vector<std::vector<PhaseSpan>> requests_;
    std::vector<std::vector<PhaseBar>> bars_;
    int current_ = -1;
};
