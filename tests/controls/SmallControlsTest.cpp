#include "controls/Align.h"
#include "controls/FilterEdit.h"
#include "controls/Label3DBorder.h"
#include "controls/SpeedButtonEx.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <functional>

#include "TestSupport.h"

namespace albumen {
namespace {

struct FilterCase {
    TFilter filter;
    const char* filterString;
    const char* filterExtra;
    QString accepted;
    QString refused;
};

std::vector<FilterCase> filterCases()
{
    return {
        {TFilter::fltNone, "", "", "aZ9 -#\u00e9", ""},
        {TFilter::fltNumeric, "", "", "0123456789", "a-. \u0663"},
        {TFilter::fltNumeric, "", "+-/\\()", "+49(0)30/12-3", "a."},
        {TFilter::fltAlpha, "", "", "abcXYZ", "1 \u00e9-"},
        {TFilter::fltAlphaNumeric, "", "@_.-", "jo.doe-1@x_y.de", " !+"},
        {TFilter::fltFloat, "", "", "-1,5.2+", "e a"},
        {TFilter::fltNotAllow, "xyz", "abc", "abcABC 123", "x"},
        {TFilter::fltOptional, "#ABCDEF", "0123456789abcdef", "#12abEF", "g #12G"},
    };
}

// The text dragged from elsewhere and dropped into the edit.
void dropText(QWidget& edit, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&edit, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&edit, &drop);
}

// Accepted text is taken whole; of a text with refused characters those never arrive.
void expectTakes(TFilterEdit& edit, const QString& text, bool taken, const char* how)
{
    const QString before = edit.text();
    const int refusedBefore = edit.RefusedCount();
    if (std::string_view(how) == "type" || std::string_view(how) == "altgr") {
        // Key events carrying the character, as the platform delivers them; AltGr arrives
        // as Ctrl+Alt on some keyboards, which must not bypass the check.
        const Qt::KeyboardModifiers modifiers = std::string_view(how) == "altgr"
            ? Qt::ControlModifier | Qt::AltModifier
            : Qt::NoModifier;
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, QString(c));
            QApplication::sendEvent(&edit, &press);
        }
    } else if (std::string_view(how) == "paste") {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        dropText(edit, text);
    }
    if (taken) {
        EXPECT_EQ(edit.text(), before + text) << how << " " << text.toStdString();
    } else {
        // Typing refuses each refused character; a paste or drop is refused whole.
        EXPECT_FALSE(edit.text().contains(text)) << how << " " << text.toStdString();
        EXPECT_GT(edit.RefusedCount(), refusedBefore) << how << " " << text.toStdString();
        if (std::string_view(how) == "paste" || std::string_view(how) == "drop") {
            EXPECT_EQ(edit.text(), before) << how << " " << text.toStdString();
        }
    }
}

TEST(FilterEdit, EveryClassForTypingPastingDroppingAndAltGr)
{
    for (const FilterCase& c : filterCases()) {
        for (const char* how : {"type", "paste", "drop", "altgr"}) {
            TFilterEdit edit;
            edit.SetFilter(c.filter);
            edit.SetFilterString(QString::fromLatin1(c.filterString));
            edit.SetFilterExtra(QString::fromLatin1(c.filterExtra));
            edit.setFocus();
            SCOPED_TRACE(static_cast<int>(c.filter));
            expectTakes(edit, c.accepted, true, how);
            if (!c.refused.isEmpty())
                expectTakes(edit, c.refused, false, how);
        }
    }
}

TEST(FilterEdit, NameFieldListAndCopyShortcutsPass)
{
    const QString names = NameFilterString();
    EXPECT_EQ(names.size(), 41);
    EXPECT_TRUE(names.contains(u'\u00a7'));
    EXPECT_TRUE(names.contains(u'\u00b4'));
    EXPECT_TRUE(names.contains(u'\u00b0'));
    TFilterEdit edit;
    edit.SetFilter(TFilter::fltNotAllow);
    edit.SetFilterString(names);
    edit.setMaxLength(32);
    expectTakes(edit, QStringLiteral("Anne-Sophie M\u00fcller"), true, "paste");
    expectTakes(edit, QStringLiteral("R2D2"), false, "paste");
    expectTakes(edit, QStringLiteral("Jo@"), false, "type");
    // Ctrl+C and Ctrl+X are shortcuts, not characters: they work in a filtered field.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), edit.text());
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(edit.text().isEmpty());
    // An empty paste is taken and does not beep.
    QApplication::clipboard()->setText(QString());
    const int refused = edit.RefusedCount();
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.RefusedCount(), refused);
}

// A paste or drop by every way a person has: a text with a refused character is refused
// whole with a beep, never taken in part; only the blanks a field says it leaves out (the
// phone box's) are dropped, without a beep.
// Every way a person pastes or drops a text into an edit: Ctrl+V, the context menu's
// Paste, a drop (which lands before the text).
std::vector<std::function<void(QLineEdit&, const QString&)>> pasteWays()
{
    return {
        [](QLineEdit& edit, const QString& text) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        },
        [](QLineEdit& edit, const QString& text) {
            QApplication::clipboard()->setText(text);
            QContextMenuEvent request(
                QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(&edit, &request);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* paste = nullptr;
            for (QAction* item : menu->actions())
                if (item->text().startsWith(QLineEdit::tr("&Paste")))
                    paste = item;
            ASSERT_NE(paste, nullptr);
            paste->trigger();
            menu->close();
        },
        [](QLineEdit& edit, const QString& text) { dropText(edit, text); },
    };
}

TEST(FilterEdit, PasteAndDropAreTakenWholeOrRefusedWhole)
{
    const struct {
        TPasteSeparators separators;
        QString text;
        QString taken; // empty: refused whole
    } cases[] = {
        {TPasteSeparators::Kept, QStringLiteral("030 1234"), QString()},
        {TPasteSeparators::Kept, QStringLiteral("0301234"), QStringLiteral("0301234")},
        {TPasteSeparators::BlanksLeftOut, QStringLiteral("030 1234"), QStringLiteral("0301234")},
        {TPasteSeparators::BlanksLeftOut, QStringLiteral("+49\t30\u00a01234\n"),
            QStringLiteral("+49301234")},
        {TPasteSeparators::BlanksLeftOut, QStringLiteral("030.1234"), QString()},
        {TPasteSeparators::BlanksLeftOut, QStringLiteral("1O10"), QString()},
    };
    int way = 0;
    for (const auto& put : pasteWays()) {
        const bool dropped = way == 2;
        SCOPED_TRACE(way++);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            QWidget window;
            auto* edit = new TFilterEdit(&window);
            edit->SetFilter(TFilter::fltNumeric);
            edit->SetFilterExtra(QStringLiteral("+-/\\()"));
            edit->SetPasteSeparators(c.separators);
            edit->setText(QStringLiteral("12"));
            window.show();
            edit->setFocus();
            edit->setCursorPosition(2);
            put(*edit, c.text);
            // the drop lands where it was let go, before the text
            EXPECT_EQ(edit->text(),
                dropped ? c.taken + QStringLiteral("12") : QStringLiteral("12") + c.taken);
            EXPECT_EQ(edit->RefusedCount(), c.taken.isEmpty() ? 1 : 0);
        }
    }
    // A paste of nothing but refused characters leaves the selection in place.
    TFilterEdit edit;
    edit.SetFilter(TFilter::fltNumeric);
    edit.setText(QStringLiteral("0301234"));
    edit.selectAll();
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("0301234"));
    EXPECT_EQ(edit.RefusedCount(), 1);
}

// A paste or drop longer than the room the box's maximum length leaves is refused whole
// with a beep, as one with a refused character is: a plain edit keeps its beginning and
// an e-mail address would go out cut. Text it replaces or moves makes room.
TEST(FilterEdit, APasteOrDropTooLongForTheBoxIsRefusedWhole)
{
    const struct {
        TFilter filter;
        QString text; // into "12" of a box of 5 characters, the cursor at the end
        bool selectAll;
        QString taken; // empty: refused whole
    } cases[] = {
        {TFilter::fltNone, QStringLiteral("345"), false, QStringLiteral("345")},
        {TFilter::fltNone, QStringLiteral("3456"), false, QString()},
        {TFilter::fltNone, QStringLiteral("a@example.com"), false, QString()},
        {TFilter::fltNumeric, QStringLiteral("3456"), false, QString()},
        {TFilter::fltNone, QStringLiteral("34567"), true, QStringLiteral("34567")},
        {TFilter::fltNumeric, QStringLiteral("345678"), true, QString()},
    };
    int way = 0;
    for (const auto& put : pasteWays()) {
        const bool dropped = way == 2;
        SCOPED_TRACE(way++);
        for (const auto& c : cases) {
            if (dropped && c.selectAll)
                continue; // a drop lands where it is let go, beside any selection
            SCOPED_TRACE(c.text.toStdString());
            QWidget window;
            auto* edit = new TFilterEdit(&window);
            edit->SetFilter(c.filter);
            edit->setMaxLength(5);
            edit->setText(QStringLiteral("12"));
            window.show();
            edit->setFocus();
            if (c.selectAll)
                edit->selectAll();
            else
                edit->setCursorPosition(2);
            put(*edit, c.text);
            const QString expected = c.taken.isEmpty() ? QStringLiteral("12")
                : c.selectAll                          ? c.taken
                : dropped                              ? c.taken + QStringLiteral("12")
                                                       : QStringLiteral("12") + c.taken;
            EXPECT_EQ(edit->text(), expected);
            EXPECT_EQ(edit->RefusedCount(), c.taken.isEmpty() ? 1 : 0);
        }
    }
    // an editable drop-down's box of a maximum length is such a box
    QComboBox box;
    TFilterEdit* edit = SetEditableWithMaxLength(&box, 3);
    ASSERT_EQ(box.lineEdit(), edit);
    box.show();
    edit->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("1200"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.currentText(), QString());
    EXPECT_EQ(edit->RefusedCount(), 1);
    QApplication::clipboard()->setText(QStringLiteral("120"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.currentText(), QStringLiteral("120"));
}

TEST(FilterEdit, ColourCodeFieldUpperCases)
{
    TFilterEdit edit;
    edit.SetFilter(TFilter::fltOptional);
    edit.SetFilterExtra("0123456789abcdefABCDEF#");
    edit.SetUpperCase(true);
    edit.setMaxLength(7);
    for (const QChar c : QStringLiteral("#ff80a0z")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), "#FF80A0");
}

TEST(Label3DBorder, BordersAndTextInset)
{
    TLabel3DBorder label;
    EXPECT_EQ(label.size(), QSize(84, 21));
    struct Case {
        TLabelBorderStyle style;
        int inset;
    };
    // The text always starts 3 pixels inside.
    for (const Case& c : {Case{TLabelBorderStyle::bsNone, 3}, Case{TLabelBorderStyle::bsLight, 3},
             Case{TLabelBorderStyle::bsHeavy, 3}, Case{TLabelBorderStyle::bsRaisedFrame, 3}}) {
        label.SetBorderStyle(c.style);
        EXPECT_EQ(label.TextRect().topLeft(), QPoint(c.inset, c.inset));
    }
    label.SetBorderStyle(TLabelBorderStyle::bsMedium);
    label.SetColor(0xFFFFFF);
    const QImage image = label.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 5), QColor(0, 0, 0)); // black top-left
    EXPECT_EQ(image.pixel(83, 5), label.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixelColor(40, 10), QColor(255, 255, 255));
}

TEST(Label3DBorder, CentredWrappedTextStaysOnOneLine)
{
    TLabel3DBorder label;
    label.resize(60, 60);
    label.setWordWrap(true);
    label.SetColor(0xFFFFFF);
    label.setText("word word word word");
    label.SetVerticalAlign(TVerticalAlign::vaCenter);
    const QImage image = label.grab().toImage();
    int firstInk = -1, lastInk = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (image.pixelColor(x, y).lightness() < 128) {
                if (firstInk < 0)
                    firstInk = y;
                lastInk = y;
                break;
            }
        }
    }
    ASSERT_GE(firstInk, 0);
    EXPECT_LT(lastInk - firstInk, QFontMetrics(label.font()).height());
    EXPECT_GT(firstInk, 15); // centred, not at the top
}

TEST(Align, TransparentPaintsOnlyItsBevels)
{
    QWidget parent;
    parent.resize(30, 30);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    auto* spacer = new TAlign(&parent);
    spacer->setGeometry(0, 0, 30, 30);
    spacer->SetColor(0x0000FF);
    EXPECT_EQ(parent.grab().toImage().pixelColor(15, 15), QColor(255, 0, 0));
    spacer->SetTransparent(true);
    const QImage image = parent.grab().toImage();
    EXPECT_EQ(image.pixelColor(15, 15), QColor(10, 200, 30));
    EXPECT_EQ(image.pixel(0, 15), spacer->palette().color(QPalette::Light).rgb());
}

TEST(SpeedButtonEx, EnterAndExitFire)
{
    QWidget window;
    auto* button = new TTntSpeedButtonEx(&window);
    button->setGeometry(10, 10, 40, 40);
    QStringList events;
    button->OnEnter = [&](QObject*) { events << "enter"; };
    button->OnExit = [&](QObject*) { events << "exit"; };
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(events, QStringList({"enter", "exit"}));
}

} // namespace
} // namespace albumen
