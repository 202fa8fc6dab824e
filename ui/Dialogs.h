// Every message box and input box of the windows goes through here, so that tests can answer
// them without a modal loop. The default handlers show the real Qt dialogs.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Dialogs {

enum class Icon { None, Error };

struct Message {
    QWidget* owner = nullptr; // the window the box is modal to; nullptr for the application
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

using MessageHandler = std::function<void(const Message&)>;
// The entered text, or nothing when the user cancelled.
using InputHandler = std::function<std::optional<QString>(const InputRequest&)>;

void ShowMessage(const Message& message);
std::optional<QString> AskText(const InputRequest& request);

// Replace the handlers; an empty function restores the real dialogs. Each returns the
// handler it replaced.
MessageHandler SetMessageHandler(MessageHandler handler);
InputHandler SetInputHandler(InputHandler handler);

} // namespace Dialogs
