#include "ui/Application.h"

#include "ui/Dialogs.h"
#include "ui/LocalText.h"

#include <QWidget>

#include <malloc.h>

namespace {

// From this size up a buffer gets pages of its own (glibc's default before it adapts is 128 KiB).
constexpr int LargeBufferBytes = 1024 * 1024;

} // namespace

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void ShowApplicationError(std::string_view message, QWidget* owner) {
    Dialogs::ShowMessage({owner, QString::fromLatin1(ApplicationTitle),
                          QStringFromLocal(ErrorBoxText(message)), Dialogs::Icon::Error});
}

void RunHandler(const std::function<void()>& handler, QWidget* owner) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowApplicationError(e.what(), owner);
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Bodies, their view text and the history's copy are tens of megabytes each and replaced at
    // every submission. glibc would raise its mmap threshold to the size of each one freed and
    // serve the next from its heap, where freed room stays resident; a fixed threshold keeps every
    // such buffer mapped on its own and returned whole when it goes.
    mallopt(M_MMAP_THRESHOLD, LargeBufferBytes);
    // Only the name: a display name would be appended to every window caption.
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    // The layout was drawn for classic Windows controls: etched group frames with their
    // captions in the frame line, sunken status panels.
    setStyle(QStringLiteral("Windows"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowApplicationError(e.what(), qobject_cast<QWidget*>(receiver));
        return false;
    }
}
