/*
 * Shows the program's modal boxes, or lets an installed handler answer in their place. Each
 * request first has its owner replaced through VisibleOwner and then goes to the handler, or to
 * the real Qt dialog when the handler is empty, so both see the same owner. The real dialogs all
 * pass through KeepAboveEveryWindow before they run. The handlers are process-wide state and, like
 * the widgets, belong to the GUI thread.
 */
#include "ui/Dialogs.h"

#include "ui/RowPicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>
#include <utility>

namespace Dialogs {

namespace {

// Room a title bar takes besides the caption: the window icon and the close button, with margins.
constexpr int TitleBarExtras = 120;
// No box is narrower, however short its text and caption.
constexpr int MinimumBoxWidth = 200;

bool StaysOnTop(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Null gives false, so the result of activeWindow() can be passed unchecked. Menus and tooltips
// are left out because they are too short-lived to own a box.
bool IsShownWindow(const QWidget* widget) {
    return widget && widget->isWindow() && widget->isVisible() && !widget->isMinimized() &&
           widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip;
}

bool AnyWindowStaysOnTop() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* w) { return IsShownWindow(w) && StaysOnTop(w); });
}

// A dialog over an always-on-top window must stay on top too, or it opens underneath it.
void KeepAboveEveryWindow(QWidget* dialog) {
    // Has to happen before the dialog is shown, since Qt hides a visible widget when its window
    // flags change.
    if (AnyWindowStaysOnTop()) dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void ShowMessageBox(const Message& message) {
    // The temporary unique_ptr lives to the end of the statement, so the box is destroyed once
    // exec returns.
    MakeMessageBox(message)->exec();
}

std::optional<QString> ShowInputBox(const InputRequest& request) {
    QInputDialog dialog(request.owner);
    KeepAboveEveryWindow(&dialog);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(request.caption);
    dialog.setLabelText(request.prompt);
    dialog.setTextValue(request.defaultText);
    // The entry's length limit is only reachable through the dialog's line edit.
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(request.maxLength);
    // Only a cancel gives nullopt; an empty text that was accepted comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

bool ShowQuestionBox(const Question& question) {
    QMessageBox box(QMessageBox::Question, question.caption, question.text,
                    QMessageBox::Yes | QMessageBox::No, question.owner);
    KeepAboveEveryWindow(&box);
    box.setDefaultButton(QMessageBox::No);
    // Leaving the box in any way other than Yes, Escape included, counts as No.
    return box.exec() == QMessageBox::Yes;
}

// Created on first use, so it exists however early a handler is set. The reference lets
// SetMessageHandler swap the stored function in place; the other handler accessors work alike.
MessageHandler& CurrentMessageHandler() {
    static MessageHandler handler;
    return handler;
}

InputHandler& CurrentInputHandler() {
    static InputHandler handler;
    return handler;
}

FileHandler& CurrentFileHandler() {
    static FileHandler handler;
    return handler;
}

PickHandler& CurrentPickHandler() {
    static PickHandler handler;
    return handler;
}

std::optional<QString> ShowFileDialog(const FileRequest& request) {
    QFileDialog dialog(request.owner, request.caption, QString(), request.filter);
    KeepAboveEveryWindow(&dialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save name a file that does not exist yet, while an open accepts only one that
    // does.
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.suggested.isEmpty()) dialog.selectFile(request.suggested);
    dialog.setDefaultSuffix(request.suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<int> ShowRowPicker(const PickRequest& request) {
    RowPicker picker(request.owner, request.caption, request.columns, request.rows);
    KeepAboveEveryWindow(&picker);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return picker.PickedRow();
}

QuestionHandler& CurrentQuestionHandler() {
    static QuestionHandler handler;
    return handler;
}

} // namespace

QWidget* VisibleOwner(QWidget* preferred) {
    // A child widget stands for the window it sits in, so callers can pass whichever widget they
    // have.
    if (preferred && IsShownWindow(preferred->window())) return preferred->window();
    if (QWidget* active = QApplication::activeWindow(); IsShownWindow(active)) return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Two passes over the list, so that a window that stays on top wins even when an ordinary one
    // comes before it.
    for (QWidget* window : windows)
        if (IsShownWindow(window) && StaysOnTop(window)) return window;
    for (QWidget* window : windows)
        if (IsShownWindow(window)) return window;
    return nullptr;
}

// The owner is used as given; ShowMessage is where it is replaced by a visible one.
std::unique_ptr<QMessageBox> MakeMessageBox(const Message& message) {
    auto box = std::make_unique<QMessageBox>(message.icon == Icon::Error ? QMessageBox::Critical
                                                                         : QMessageBox::NoIcon,
                                             message.caption, message.text, QMessageBox::Ok, message.owner);
    KeepAboveEveryWindow(box.get());
    // A box sizes itself to its text; a short text leaves no room for the caption. The message
    // box's own layout is a grid, and a spacer row across it sets the least width.
    const int captionWidth = box->fontMetrics().horizontalAdvance(message.caption) + TitleBarExtras;
    // A caption 150 pixels wide asks for 150 + 120 = 270; one of 60 asks for 180 and is raised to
    // 200. Row index rowCount() lies just below the last row, so nothing already in the grid is
    // covered, and the grid takes ownership of the spacer.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(std::max(MinimumBoxWidth, captionWidth), 0, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

// Taken by value, so the owner can be replaced without changing the caller's message.
void ShowMessage(Message message) {
    message.owner = VisibleOwner(message.owner);
    if (CurrentMessageHandler())
        CurrentMessageHandler()(message);
    else
        ShowMessageBox(message);
}

std::optional<QString> AskText(InputRequest request) {
    request.owner = VisibleOwner(request.owner);
    return CurrentInputHandler() ? CurrentInputHandler()(request) : ShowInputBox(request);
}

bool Confirm(Question question) {
    question.owner = VisibleOwner(question.owner);
    return CurrentQuestionHandler() ? CurrentQuestionHandler()(question) : ShowQuestionBox(question);
}

// Hands back the previous handler, so a caller can install its own for a while and then restore
// the old one.
MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(CurrentMessageHandler(), std::move(handler));
}

InputHandler SetInputHandler(InputHandler handler) {
    return std::exchange(CurrentInputHandler(), std::move(handler));
}

std::optional<QString> AskFileName(FileRequest request) {
    request.owner = VisibleOwner(request.owner);
    return CurrentFileHandler() ? CurrentFileHandler()(request) : ShowFileDialog(request);
}

FileHandler SetFileHandler(FileHandler handler) {
    return std::exchange(CurrentFileHandler(), std::move(handler));
}

// Taking the request by value lets a caller move a large table in instead of copying it.
std::optional<int> PickRow(PickRequest request) {
    request.owner = VisibleOwner(request.owner);
    return CurrentPickHandler() ? CurrentPickHandler()(request) : ShowRowPicker(request);
}

PickHandler SetPickHandler(PickHandler handler) {
    return std::exchange(CurrentPickHandler(), std::move(handler));
}

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    return std::exchange(CurrentQuestionHandler(), std::move(handler));
}

} // namespace Dialogs
