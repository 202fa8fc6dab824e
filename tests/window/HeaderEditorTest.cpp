// The custom header editor: its grid over the header list, the add and delete commands, the
// selection rules, CustomHead.ini, and its boxes.
#include "WindowFixture.h"

#include "core/HeaderList.h"
#include "support/Processes.h"
#include "text/CodePage.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <fstream>

namespace fs = std::filesystem;

namespace window_testing {
namespace {

class HeaderEditorTest : public WindowTest {
  protected:
    QTableView* Grid() { return Editor<QTableView>("ValueListEditor1"); }
    QString Cell(int row, int column) { return Grid()->model()->index(row, column).data().toString(); }
    // An edit as the grid's cell editor commits it.
    bool EditCell(int row, int column, const QString& text) {
        return Grid()->model()->setData(Grid()->model()->index(row, column), text);
    }
    void ShowEditor() {
        Main<QCheckBox>("chkCustomHeader")->click();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmHttpHeaders));
    }
    void ClickCell(int row, int column) {
        QTableView* grid = Grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(row, column)).center());
    }
    bool DeleteOffered() {
        frmHttpHeaders->pm1Popup();
        return Editor<QAction>("mniDel")->isEnabled();
    }
};

TEST_F(HeaderEditorTest, AddsRefusesDuplicatesAndDeletes) {
    Start();
    EXPECT_FALSE(DeleteOffered()); // nothing selected yet

    nextInput = QStringLiteral("Accept");
    Editor<QAction>("N1")->trigger();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].caption, QStringLiteral("输入KEY"));
    EXPECT_EQ(inputs[0].prompt, QString());
    EXPECT_EQ(inputs[0].defaultText, QString());
    EXPECT_EQ(inputs[0].maxLength, 255);
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"UserAgent=Baiduspider", "Accept="}));
    ASSERT_EQ(Grid()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Accept"));
    EXPECT_EQ(Cell(1, 1), QString());

    for (std::optional<QString> nothing : {std::optional<QString>(), std::optional<QString>(QString())}) {
        nextInput = nothing;
        Editor<QAction>("N1")->trigger();
    }
    EXPECT_EQ(EditorLines().size(), 2u);
    EXPECT_TRUE(messages.empty());

    nextInput = QStringLiteral("accept");
    Editor<QAction>("N1")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wendrop"));
    EXPECT_EQ(messages[0].text, QStringLiteral("A key with the name of \"accept\" already exists."));
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(EditorLines().size(), 2u);

    Grid()->setCurrentIndex(Grid()->model()->index(1, 0)); // grid row 2: the title row counts as row 0
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 2);
    EXPECT_TRUE(DeleteOffered());
    Editor<QAction>("mniDel")->trigger();
    EXPECT_EQ(EditorLines(), std::vector<std::string>{"UserAgent=Baiduspider"});
    EXPECT_EQ(Grid()->model()->rowCount(), 1);
    EXPECT_EQ(frmHttpHeaders->SelectedRow, -1);
    EXPECT_FALSE(DeleteOffered());
}

// The duplicate-key box of the always-on-top editor belongs to the editor, so it shows above it.
TEST_F(HeaderEditorTest, DuplicateKeyBoxBelongsToTheVisibleEditor) {
    Start();
    ShowEditor();
    nextInput = QStringLiteral("Accept");
    Editor<QAction>("N1")->trigger();
    QApplication::setActiveWindow(nullptr); // as right after the input box has closed
    nextInput = QStringLiteral("accept");
    Editor<QAction>("N1")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].owner, frmHttpHeaders);
    EXPECT_EQ(inputs.back().owner, frmHttpHeaders);
}

TEST_F(HeaderEditorTest, EditsInPlaceAndDropsARowLeftEmpty) {
    Start();
    EXPECT_FALSE(EditCell(0, 0, "Agent=x")); // a key holding "=" is refused and the cell reverts
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Invalid key \"Agent=x\"")); // '"' sorts before "."
    EXPECT_EQ(Cell(0, 0), QStringLiteral("UserAgent"));
    EXPECT_TRUE(EditCell(0, 1, Q("Mozilla/5.0 测试")));
    EXPECT_EQ(EditorLines(), std::vector<std::string>{Utf8ToLocal("UserAgent=Mozilla/5.0 测试")});

    nextInput = QStringLiteral("X");
    Editor<QAction>("N1")->trigger();
    Grid()->setCurrentIndex(Grid()->model()->index(1, 0));
    EXPECT_TRUE(EditCell(1, 0, QString())); // now key and value are empty
    EXPECT_EQ(EditorLines().size(), 2u);
    Grid()->setCurrentIndex(Grid()->model()->index(0, 1)); // leaving the empty row drops it
    EXPECT_EQ(EditorLines().size(), 1u);
    EXPECT_EQ(Grid()->model()->rowCount(), 1);
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 1);
}

// A right click offers 添加/删除 whether or not the cell under it is being edited.
TEST_F(HeaderEditorTest, ContextMenuIsAddAndDeleteOnEveryCellEditingOrNot) {
    Start();
    ShowEditor();
    QMenu* menu = Editor<QMenu>("pm1");
    for (int column : {0, 1}) {
        for (bool editing : {false, true}) {
            const QModelIndex cell = Grid()->model()->index(0, column);
            Grid()->setCurrentIndex(cell);
            QWidget* target = Grid()->viewport();
            if (editing) {
                Grid()->edit(cell);
                target = QApplication::focusWidget();
                ASSERT_NE(target, nullptr);
                ASSERT_TRUE(Grid()->viewport()->isAncestorOf(target)) << "no cell editor open";
            }
            const QPoint at = editing ? QPoint(5, 5) : Grid()->visualRect(cell).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
            EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }, 2s))
                << "column " << column << (editing ? ", editing" : "");
            EXPECT_TRUE(Editor<QAction>("mniDel")->isEnabled());
            // No other menu opened in its place (the edit field's own).
            for (QWidget* popup : QApplication::topLevelWidgets()) {
                if (popup != menu && qobject_cast<QMenu*>(popup)) {
                    EXPECT_FALSE(popup->isVisible()) << "column " << column;
                }
            }
            menu->hide();
            if (editing) Grid()->closePersistentEditor(cell);
        }
    }
}

TEST_F(HeaderEditorTest, EmptyListShowsOneRowThatTypingFills) {
    std::ofstream(CustomHeadFile, std::ios::binary) << "";
    Start();
    EXPECT_TRUE(EditorLines().empty());
    EXPECT_EQ(Grid()->model()->rowCount(), 1);
    EXPECT_TRUE(EditCell(0, 1, QStringLiteral("v")));
    EXPECT_EQ(EditorLines(), std::vector<std::string>{"=v"});
    EXPECT_TRUE(EditCell(0, 0, QStringLiteral("K")));
    EXPECT_EQ(EditorLines(), std::vector<std::string>{"K=v"});
    EXPECT_EQ(Grid()->model()->rowCount(), 1);
}

// Ticking the switch shows the editor and gives its grid the focus; that chooses no cell, so
// 删除 stays off until the user picks one.
TEST_F(HeaderEditorTest, DeleteStaysOffUntilTheUserChoosesACell) {
    std::ofstream(CustomHeadFile, std::ios::binary) << "A=1\r\nB=2\r\n";
    Start();
    ShowEditor();
    auto focusInGrid = [this] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == Grid() || Grid()->isAncestorOf(focus));
    };
    ASSERT_TRUE(WaitUntil(focusInGrid, 5s));
    EXPECT_FALSE(Grid()->currentIndex().isValid());
    EXPECT_EQ(frmHttpHeaders->SelectedRow, -1);
    EXPECT_FALSE(DeleteOffered());

    ClickCell(1, 1);
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 2);
    EXPECT_TRUE(DeleteOffered());
}

// Moving down from an empty line drops it; the selection is then the row that moved up into its
// place, and 删除 removes that one.
TEST_F(HeaderEditorTest, DeleteAfterMovingDownFromAnEmptyRowRemovesTheRowNowSelected) {
    std::ofstream(CustomHeadFile, std::ios::binary) << "A=1\r\n\r\nC=3\r\n";
    Start();
    ShowEditor();
    ASSERT_EQ(EditorLines(), (std::vector<std::string>{"A=1", "", "C=3"}));
    ClickCell(1, 0);
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 2);
    QWidget* typing = QApplication::focusWidget();
    QTest::keyClick(typing ? typing : Grid(), Qt::Key_Down);
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"A=1", "C=3"}));
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 2);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("C"));

    Editor<QAction>("mniDel")->trigger();
    EXPECT_EQ(EditorLines(), std::vector<std::string>{"A=1"});
    EXPECT_EQ(Grid()->currentIndex().row(), 0); // the last row was current: it moved up first
    EXPECT_EQ(frmHttpHeaders->SelectedRow, -1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HeaderEditorTest, DeleteOnAnEmptyListReportsTheIndexAndKeepsTheSelection) {
    std::ofstream(CustomHeadFile, std::ios::binary) << "";
    Start();
    Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
    ASSERT_EQ(frmHttpHeaders->SelectedRow, 1);
    Editor<QAction>("mniDel")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("List index out of bounds (0)")); // ")" sorts before "."
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 1);
    EXPECT_EQ(Grid()->currentIndex().row(), 0);
}

TEST_F(HeaderEditorTest, SavesOnCloseOnlyAndKeepsTheSwitch) {
    Start();
    auto* custom = Main<QCheckBox>("chkCustomHeader");
    custom->click();
    EXPECT_TRUE(frmHttpHeaders->isVisible());
    nextInput = QStringLiteral("Accept-Language");
    Editor<QAction>("N1")->trigger();
    custom->click(); // hiding with the switch does not save
    EXPECT_FALSE(frmHttpHeaders->isVisible());
    EXPECT_FALSE(fs::exists(CustomHeadFile));

    custom->click();
    EXPECT_TRUE(frmHttpHeaders->isVisible());
    EXPECT_TRUE(frmHttpHeaders->close());
    EXPECT_FALSE(frmHttpHeaders->isVisible());
    EXPECT_TRUE(custom->isChecked());
    EXPECT_EQ(testing_process::ReadFile(CustomHeadFile), "UserAgent=Baiduspider\r\nAccept-Language=\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(HeaderEditorTest, ThatCannotSaveStaysOpen) {
    fs::create_directory(CustomHeadFile); // a directory is no file to load, and cannot be replaced
    Start();
    Main<QCheckBox>("chkCustomHeader")->click();
    EXPECT_FALSE(frmHttpHeaders->close());
    EXPECT_TRUE(frmHttpHeaders->isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("Cannot create file \"")) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].owner, frmHttpHeaders);
}

// A file that stops loading at a repeated key is never lost: the box says where the key is, and
// the first save keeps the file as it was beside itself before it replaces it with the shorter
// list.
TEST_F(HeaderEditorTest, LoadErrorNamesTheLineAndTheFileIsKeptBeforeTheFirstSave) {
    const std::string original = "A=1\nB=2\r\na=3\r\nC=4\r\n";
    std::ofstream(CustomHeadFile, std::ios::binary) << original;
    Start();
    ASSERT_EQ(messages.size(), 1u);
    const QString text = messages[0].text;
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wendrop"));
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(text.startsWith(QStringLiteral("A key with the name of \"a\" already exists.\n")))
        << text.toStdString();
    const QString file = QString::fromStdString(fs::absolute(CustomHeadFile).string());
    EXPECT_TRUE(text.contains(QStringLiteral("文件 \"%1\" 第 3 行").arg(file))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CustomHead.ini.bak"))) << text.toStdString();
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(Grid()->model()->rowCount(), 2);
    EXPECT_TRUE(frmMain->isVisible());

    Main<QCheckBox>("chkCustomHeader")->click();
    EXPECT_TRUE(frmHttpHeaders->close());
    EXPECT_EQ(testing_process::ReadFile("CustomHead.ini.bak"), original);
    EXPECT_EQ(testing_process::ReadFile(CustomHeadFile), "A=1\r\nB=2\r\n");
    // Only the file the load stopped in is kept: later saves leave the backup alone.
    Main<QCheckBox>("chkCustomHeader")->click();
    Main<QCheckBox>("chkCustomHeader")->click();
    EXPECT_TRUE(frmHttpHeaders->close());
    EXPECT_EQ(testing_process::ReadFile("CustomHead.ini.bak"), original);
    EXPECT_EQ(messages.size(), 1u);
}

// Without its backup the file is not replaced: the user keeps the lines the list lacks.
TEST_F(HeaderEditorTest, StoppedLoadIsNotSavedOverWhenItCannotBeKept) {
    const std::string original = "A=1\r\na=2\r\n";
    std::ofstream(CustomHeadFile, std::ios::binary) << original;
    fs::create_directory("CustomHead.ini.bak"); // no file can take its place
    Start();
    Main<QCheckBox>("chkCustomHeader")->click();
    EXPECT_FALSE(frmHttpHeaders->close());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].text.startsWith("Cannot create file \"")) << messages[1].text.toStdString();
    EXPECT_TRUE(messages[1].text.contains("CustomHead.ini.bak")) << messages[1].text.toStdString();
    EXPECT_EQ(testing_process::ReadFile(CustomHeadFile), original);
}

} // namespace
} // namespace window_testing
