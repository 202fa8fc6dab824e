// Every message box and input box of the windows goes through here, so that tests can answer
// them without a modal loop. The default handlers show the real Qt dialogs.
//
// A box always has a visible owner when any window is visible, and shows above the always-on-top
// header editor: a modal box hidden under it would make the program look frozen.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

namespace Dialogs {

enum class Icon { None, Error };

struct Message {
    QWidget* owner = nullptr; // the window the box is modal to; nullptr when no window is visible
    QString caption;
    QString text;
    Icon icon = Icon::None; // the box always has exactly one button, OK
};

struct InputRequest {
    QWidget* owner = nullptr;
    QString caption;
    QString prompt;
    QString defaultText;
    int maxLength = 255;
};

// A yes-or-no question before something that cannot be undone; No is the default button.
struct Question {
    QWidget* owner = nullptr;
    QString caption;
    QString text;
};

using MessageHandler = std::function<void(const Message&)>;
// The entered text, or nothing when the user cancelled.
using InputHandler = std::function<std::optional<QString>(const InputRequest&)>;
// True for Yes.
using QuestionHandler = std::function<bool(const Question&)>;

// The window a box should belong to: `preferred` when it is visible, else the active window,
// else a visible window that stays on top, else any visible window; nullptr when none is shown.
QWidget* VisibleOwner(QWidget* preferred);

// Shows the box; an owner that is not visible is replaced by VisibleOwner(owner).
void ShowMessage(Message message);
std::optional<QString> AskText(InputRequest request);
bool Confirm(Question question);

// The real message box for `message`, not yet shown: above every window that stays on top, and
// wide enough for its caption to show in the title bar.
std::unique_ptr<QMessageBox> MakeMessageBox(const Message& message);

// Replace the handlers; an empty function restores the real dialogs. Each returns the
// handler it replaced.
MessageHandler SetMessageHandler(MessageHandler handler);
InputHandler SetInputHandler(InputHandler handler);
QuestionHandler SetQuestionHandler(QuestionHandler handler);

// A file to open or to save to.
struct FileRequest {
    QWidget* owner = nullptr;
    QString caption;
    QString filter;    // "HAR 文件 (*.har)"
    QString suggested; // the name offered for a save
    bool save = false; // a save asks before it replaces an existing file
    QString suffix;    // added to a name typed without one ("har")
};
// The file's path, or nothing when the user cancelled.
using FileHandler = std::function<std::optional<QString>(const FileRequest&)>;
std::optional<QString> AskFileName(FileRequest request);
FileHandler SetFileHandler(FileHandler handler);

// One row to pick from a table.
struct PickRequest {
    QWidget* owner = nullptr;
    QString caption;
    QStringList columns;
    std::vector<QStringList> rows;
};
// The row picked (from 0), or nothing when the user cancelled.
using PickHandler = std::function<std::optional<int>(const PickRequest&)>;
std::optional<int> PickRow(PickRequest request);
PickHandler SetPickHandler(PickHandler handler);

} // namespace Dialogs
