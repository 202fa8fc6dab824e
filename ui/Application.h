// The application object and its error box: whatever a handler throws ends that handler, is
// shown in one message box, and the program goes on.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// The application title: the error box's caption.
inline constexpr const char* ApplicationTitle = "Wendrop";

// The error box's text for a message (local bytes): a full stop is added when the last byte
// sorts after "." ("InternetOpen Error!" stays as it is, "... already exists" gets one).
std::string ErrorBoxText(std::string_view message);

class QWidget;

// Shows the application error box: caption ApplicationTitle, error icon, OK. It belongs to
// `owner` when that window is visible, else to another visible window (Dialogs::VisibleOwner).
void ShowApplicationError(std::string_view message, QWidget* owner = nullptr);

// Runs one event handler of `owner`; a std::exception it throws goes to the error box. Handlers
// connected to signals run through here so that no exception unwinds through Qt's own frames.
void RunHandler(const std::function<void()>& handler, QWidget* owner = nullptr);

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);

    // The last line of defence for handlers that Qt calls directly (event overrides).
    bool notify(QObject* receiver, QEvent* event) override;
};
