#include "ui/ViewAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Set on a view that offers the plain accessible.
constexpr const char* PlainProperty = "wendropPlainAccessible";

// Factories installed later are asked first, and the most derived class name first: a view marked
// plain gets its plain accessible before QScintilla's factory sees it.
QAccessibleInterface* PlainFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(PlainProperty).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::EditableText);
}

} // namespace

void SetPlainAccessible(QWidget* view, bool plain) {
    static const bool installed = (QAccessible::installFactory(PlainFactory), true);
    (void)installed;
    if (HasPlainAccessible(view) == plain) return;
    view->setProperty(PlainProperty, plain);
    // Qt keeps one accessible per widget once asked for it; the next question makes the new one.
    if (QAccessibleInterface* current = QAccessible::queryAccessibleInterface(view))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

bool HasPlainAccessible(const QWidget* view) {
    return view->property(PlainProperty).toBool();
}
