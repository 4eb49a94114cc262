// A window's controls commit what was typed when the focus leaves them. While the window
// lives that reaches its handlers; once its destruction has begun, nothing may.

#include "controls/QuietTeardown.h"
#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTSpinEdit.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace albumen {
namespace {

struct Heard {
    bool closing = false;
    int whileOpen = 0;
    int whileClosing = 0;
    void hear() { ++(closing ? whileClosing : whileOpen); }
};

// The handlers below take the window only as their connection's context: they count
// without touching it, so that a handler reaching a half-destroyed window is seen, not
// undefined.
class ListeningWindow : public QDialog {
public:
    explicit ListeningWindow(Heard& heard) : m_heard(heard) {}
    ~ListeningWindow() override { m_heard.closing = true; }

private:
    Heard& m_heard;
    QuietTeardown m_quietTeardown{this};
};

struct Control {
    const char* what;
    // Makes the control in the window, hooks the window's handler to it and returns the
    // widget that takes the focus and the typing.
    std::function<QWidget*(ListeningWindow&, Heard&)> make;
    const char* typed;
};

TEST(QuietTeardown, AFocusOutDuringTheWindowsDestructionReachesNoneOfItsHandlers)
{
    const Control controls[] = {
        {"a line edit's editingFinished",
            [](ListeningWindow& window, Heard& heard) -> QWidget* {
                auto* edit = new QLineEdit(&window);
                QObject::connect(
                    edit, &QLineEdit::editingFinished, &window, [&heard] { heard.hear(); });
                return edit;
            },
            "abc"},
        {"a spin edit settling its text (OnChange)",
            [](ListeningWindow& window, Heard& heard) -> QWidget* {
                auto* edit = new TZTSpinEdit(&window);
                edit->SetMaxValue(100);
                edit->OnChange = [&heard](QObject*) { heard.hear(); };
                return edit;
            },
            "007"},
        {"a combo edit's OnEditDone",
            [](ListeningWindow& window, Heard& heard) -> QWidget* {
                auto* combo = new TZTCustomComboEdit(&window);
                combo->SetEditable(true);
                combo->OnEditDone = [&heard](QObject*) { heard.hear(); };
                return combo->Editor();
            },
            "/tmp/x"},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.what);
        Heard heard;
        auto* window = new ListeningWindow(heard);
        QWidget* typedInto = control.make(*window, heard);
        auto* other = new QLineEdit(window);
        other->move(0, 60);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        // while the window lives, leaving the control reaches its handler
        typedInto->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), typedInto);
        QTest::keyClicks(typedInto, QLatin1String(control.typed));
        heard.whileOpen = 0; // what typing itself fired
        other->setFocus();
        EXPECT_GT(heard.whileOpen, 0) << "the fixture's focus-out does not reach the handler";

        // the same once the window is being destroyed: it reaches nothing
        typedInto->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), typedInto);
        QTest::keyClick(typedInto, Qt::Key_Home);
        QTest::keyClicks(typedInto, QLatin1String(control.typed));
        delete window;
        EXPECT_TRUE(heard.closing);
        EXPECT_EQ(heard.whileClosing, 0);
    }
}

} // namespace
} // namespace albumen
