// Alt with a letter no control owns changes no input box; the letter alone and AltGr still
// type, and a letter a button owns still clicks it.

#include "controls/AltLetterGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <string>
#include <utility>

#include "TestSupport.h"

namespace albumen {
namespace {

class AltLetterGuardTest : public ::testing::Test {
protected:
    void SetUp() override { qApp->installEventFilter(&guard); }
    void TearDown() override { qApp->removeEventFilter(&guard); }

    AltLetterGuard guard;
};

TEST_F(AltLetterGuardTest, AltLetterChangesNoBoxButTheLetterAloneAndAltGrDo)
{
    // Each key goes to a new box, so that each shows what it does on its own.
    using Box = std::pair<QWidget*, std::function<QString()>>;
    const struct {
        const char* name;
        std::function<Box(QWidget*)> make;
        Qt::Key key;
        bool takesAltGr; // item views search only for keys without Ctrl and Alt
    } boxes[] = {
        {"combo box",
            [](QWidget* parent) -> Box {
                auto* box = new QComboBox(parent);
                box->addItems({"Austria", "Germany", "Netherlands"});
                return {box, [box] { return box->currentText(); }};
            },
            Qt::Key_N, true},
        {"line",
            [](QWidget* parent) -> Box {
                auto* box = new QLineEdit(parent);
                return {box, [box] { return box->text(); }};
            },
            Qt::Key_N, true},
        {"spin box",
            [](QWidget* parent) -> Box {
                auto* box = new QSpinBox(parent);
                box->setValue(5);
                return {box, [box] { return box->text(); }};
            },
            Qt::Key_7, true},
        {"memo",
            [](QWidget* parent) -> Box {
                auto* box = new QPlainTextEdit(parent);
                return {box, [box] { return box->toPlainText(); }};
            },
            Qt::Key_N, true},
        {"list",
            [](QWidget* parent) -> Box {
                auto* box = new QListWidget(parent);
                box->addItems({"Austria", "Netherlands"});
                box->setCurrentRow(0);
                return {box, [box] { return box->currentItem()->text(); }};
            },
            Qt::Key_N, false},
    };
    const Qt::KeyboardModifiers altGr = Qt::ControlModifier | Qt::AltModifier;
    for (const auto& b : boxes) {
        for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::AltModifier), altGr,
                 Qt::KeyboardModifiers(Qt::NoModifier)}) {
            SCOPED_TRACE(std::string(b.name) + ", modifiers " + std::to_string(int(held)));
            QDialog dialog;
            const auto [box, value] = b.make(&dialog);
            dialog.show();
            box->setFocus();
            const QString before = value();
            QTest::keyClick(box, b.key, held);
            const bool changes = held == Qt::NoModifier || (held == altGr && b.takesAltGr);
            EXPECT_EQ(value() != before, changes) << value().toStdString();
        }
    }
}

// What a box and its window are given: the Alt key itself once, without its text, so that
// the box's own handling of the key (and the window's, where the box leaves it) still runs.
TEST_F(AltLetterGuardTest, TheBoxAndItsWindowGetTheAltKeyOnceWithoutItsText)
{
    struct Key {
        int key;
        int held;
        QString text;
        bool operator==(const Key&) const = default;
    };
    class RecordingEdit : public QLineEdit {
    public:
        using QLineEdit::QLineEdit;
        QList<Key> keys;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->key() == Qt::Key_N)
                keys.append({event->key(), int(event->modifiers()), event->text()});
            QLineEdit::keyPressEvent(event);
        }
    };
    class RecordingDialog : public QDialog {
    public:
        QList<Key> keys;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->key() == Qt::Key_N)
                keys.append({event->key(), int(event->modifiers()), event->text()});
        }
    };
    RecordingDialog dialog;
    auto* line = new RecordingEdit(&dialog);
    dialog.show();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_N, Qt::AltModifier);
    const Key altN{Qt::Key_N, Qt::AltModifier, QString()};
    EXPECT_EQ(line->keys, QList<Key>{altN});
    // The edit leaves Alt+N to its window, which sees it as the edit did.
    EXPECT_EQ(dialog.keys, QList<Key>{altN});
    line->keys.clear();
    QTest::keyClick(line, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(line, Qt::Key_N);
    EXPECT_EQ(line->keys,
        (QList<Key>{{Qt::Key_N, int(Qt::ControlModifier | Qt::AltModifier), QStringLiteral("n")},
            {Qt::Key_N, Qt::NoModifier, QStringLiteral("n")}}));
    EXPECT_EQ(line->text(), QStringLiteral("nn"));
}

TEST_F(AltLetterGuardTest, AnOwnedLetterStillClicksItsButtonAndKeysWithoutTextPass)
{
    QDialog dialog;
    auto* countries = new QComboBox(&dialog);
    countries->addItems({"Austria", "Netherlands"});
    auto* next = new QPushButton(QStringLiteral("&Next >"), &dialog);
    int clicks = 0;
    QObject::connect(next, &QPushButton::clicked, [&clicks] { ++clicks; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    countries->setFocus();
    QTest::keyClick(countries, Qt::Key_N, Qt::AltModifier);
    // A button clicked by its letter shows itself pressed for a moment first.
    EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 20000));
    EXPECT_EQ(countries->currentText(), QStringLiteral("Austria"));
    // Alt+Down has no text: it still opens the list.
    QTest::keyClick(countries, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(countries->view()->isVisible());
    countries->hidePopup();
}

} // namespace
} // namespace albumen
