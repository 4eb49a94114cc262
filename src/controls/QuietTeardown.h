#pragma once

// A window must not hear from its own controls while it is being destroyed. QWidget's
// destructor, which runs after the window's own part is gone, takes the focus from the
// control that holds it, and that control's focus-out commits what was typed: a line edit
// emits editingFinished, a spin edit settles its text and fires OnChange, a combo edit fires
// OnEditDone. Whatever the window hung on these would then run on an object that is no
// longer the window.
//
// A window that hands its controls' signals or events to its own members keeps one of
// these as its LAST member. Members are destroyed in reverse order, so the guard acts right
// after the window's destructor body, while every other member is still there: it cuts
// what the window's controls have connected to the window, and takes the focus out of the
// window without a focus event reaching any of its controls.

#include <QWidget>

namespace albumen {

class QuietTeardown {
public:
    explicit QuietTeardown(QWidget* window) : m_window(window) {}
    ~QuietTeardown();
    QuietTeardown(const QuietTeardown&) = delete;
    QuietTeardown& operator=(const QuietTeardown&) = delete;

private:
    QWidget* m_window;
};

} // namespace albumen
