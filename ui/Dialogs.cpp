#include "Dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <utility>

namespace Dialogs {

namespace {

void ShowMessageBox(const Message& message) {
    QMessageBox box(message.icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    message.caption, message.text, QMessageBox::Ok, message.owner);
    box.exec();
}

std::optional<QString> ShowInputBox(const InputRequest& request) {
    QInputDialog dialog(request.owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(request.caption);
    dialog.setLabelText(request.prompt);
    dialog.setTextValue(request.defaultText);
    // The entry's length limit is only reachable through the dialog's line edit.
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(request.maxLength);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

MessageHandler& CurrentMessageHandler() {
    static MessageHandler handler;
    return handler;
}

InputHandler& CurrentInputHandler() {
    static InputHandler handler;
    return handler;
}

} // namespace

void ShowMessage(const Message& message) {
    if (CurrentMessageHandler())
        CurrentMessageHandler()(message);
    else
        ShowMessageBox(message);
}

std::optional<QString> AskText(const InputRequest& request) {
    return CurrentInputHandler() ? CurrentInputHandler()(request) : ShowInputBox(request);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(CurrentMessageHandler(), std::move(handler));
}

InputHandler SetInputHandler(InputHandler handler) {
    return std::exchange(CurrentInputHandler(), std::move(handler));
}

} // namespace Dialogs
