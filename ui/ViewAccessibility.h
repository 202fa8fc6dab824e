// How assistive technology sees the response view. QScintilla's own accessible counts the
// characters from the start of the text to the caret at every update of the view (a caret move,
// a scroll), and turns each inserted text into a QString: for tens of megabytes that holds the
// window for half a second at every step. A view holding a large text offers a plain accessible
// instead, an editable text field by role and name without its text.
#pragma once

class QWidget;

// Makes `view` offer the plain accessible (true) or its own (false) from now on.
void SetPlainAccessible(QWidget* view, bool plain);
bool HasPlainAccessible(const QWidget* view);
