// TfrmHttpHeaders, the custom header editor: a key/value grid over the HeaderList that submissions read,
// shown and hidden by the main window's "自定义HTTP头" switch, saved to CustomHead.ini when the user closes
// it.
#pragma once

#include "core/HeaderList.h"

#include <QWidget>

class HeaderTableModel;
class QAction;
class QCloseEvent;
class QMenu;
class QTableView;

// The file the list is loaded from at start and saved to on close, in the working directory.
inline constexpr const char* CustomHeadFile = "CustomHead.ini";

class TfrmHttpHeaders : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmHttpHeaders(QWidget* parent = nullptr);

    // The list submissions use, as it stands, saved or not.
    const HeaderList& Headers() const;

    // Shows the window and brings it to the front; the first time centred over `mainWindow`.
    void ShowAndRaise(const QWidget* mainWindow);

    // Handlers, public so that tests can run them as the user would.
    void FormCreate();
    void ValueListEditor1SelectCell(int column, int row);
    void pm1Popup();
    void N1Click();
    void mniDelClick();
    // Saves the list; false (and the window stays open) when that failed.
    bool FormClose();

    int SelectedRow = -1;

    QTableView* ValueListEditor1;
    HeaderTableModel* Model;
    QMenu* pm1;
    QAction* N1;
    QAction* mniDel;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

    bool shownBefore_ = false;
};

extern TfrmHttpHeaders* frmHttpHeaders;
