// The body as received, as a hex dump (text/HexDump.h): a scroll area that paints only the rows
// it shows, so that a body of tens of megabytes scrolls as freely as a small one. It shows bytes
// the window keeps; it holds no copy of them.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <string_view>

class HexView : public QAbstractScrollArea {
  public:
    explicit HexView(QWidget* parent);

    // The bytes shown, from the first row. They must stay as they are until the next call.
    void SetBytes(std::string_view bytes);

    qint64 RowCount() const;
    qint64 FirstVisibleRow() const;
    // The rows that fit in the view, the last one perhaps cut off.
    int VisibleRows() const;
    // Row `row` as it is shown.
    QString RowText(qint64 row) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void UpdateScrollBars();
    int RowHeight() const;
    int HeaderHeight() const;

    std::string_view bytes_;
    int offsetDigits_ = 8;
};
