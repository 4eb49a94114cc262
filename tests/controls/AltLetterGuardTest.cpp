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
    QDialog dialog;
    auto* countries = new QComboBox(&dialog);
    countries->addItems({"Austria", "Germany", "Netherlands"});
    auto* line = new QLineEdit(&dialog);
    auto* spin = new QSpinBox(&dialog);
    spin->setValue(5);
    auto* memo = new QPlainTextEdit(&dialog);
    auto* list = new QListWidget(&dialog);
    list->addItems({"Austria", "Netherlands"});
    list->setCurrentRow(0);
    const struct {
        QWidget* box;
        std::function<QString()> value;
        Qt::Key key;
    } boxes[] = {
        {countries, [countries] { return countries->currentText(); }, Qt::Key_N},
        {line, [line] { return line->text(); }, Qt::Key_N},
        {spin, [spin] { return spin->text(); }, Qt::Key_7},
        {memo, [memo] { return memo->toPlainText(); }, Qt::Key_N},
        {list, [list] { return list->currentItem()->text(); }, Qt::Key_N},
    };
    dialog.show();
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->metaObject()->className());
        b.box->setFocus();
        const QString before = b.value();
        QTest::keyClick(b.box, b.key, Qt::AltModifier);
        EXPECT_EQ(b.value(), before);
        // The box does take the key as such: Ctrl+Alt (AltGr) and the bare key change it.
        QTest::keyClick(b.box, b.key, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(b.box, b.key);
        EXPECT_NE(b.value(), before);
    }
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
    EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 2000));
    EXPECT_EQ(countries->currentText(), QStringLiteral("Austria"));
    // Alt+Down has no text: it still opens the list.
    QTest::keyClick(countries, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(countries->view()->isVisible());
    countries->hidePopup();
}

} // namespace
} // namespace albumen
