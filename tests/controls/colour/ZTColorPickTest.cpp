#include "controls/colour/ZTColorPick.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/WindowReport.h"

#include "foundation/settings/IniRoutines.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include "ColourEditionFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

class ColorPick : public test::ColourEditionFixture {
protected:
    static TColor throughHSL(TColor color)
    {
        const THSLValue hsl = RGBtoHSL(color);
        return HSLtoRGB(hsl.H, hsl.S, hsl.L);
    }
    static TColor fieldsColor(const TZTColorPick& dialog)
    {
        const auto value = [&](const char* name) { return TColor(field(dialog, name)->Value()); };
        return value("editR") | (value("editG") << 8) | (value("editB") << 16);
    }
    static TJvxSliderSpinEdit* field(const TZTColorPick& dialog, const char* name)
    {
        return dialog.findChild<TJvxSliderSpinEdit*>(name);
    }
    // A value typed into a field, then the field left.
    static void enter(TZTColorPick& dialog, const char* name, int value)
    {
        field(dialog, name)->SetValue(value);
        emit field(dialog, name)->editingFinished();
    }
    static void leaveHex(TZTColorPick& dialog, const QString& text)
    {
        auto* edit = dialog.findChild<QLineEdit*>("editHTMLCode");
        edit->setText(text);
        emit edit->editingFinished();
    }
};

} // namespace

TEST_F(ColorPick, LoadsThePaletteAndTheUserColours)
{
    TZTColorPick dialog;
    // The installed palette fills all 8 x 6 cells with named colours.
    for (int i = 0; i < 48; ++i) {
        ASSERT_NE(dialog.ColorGridSource()->GetCell(i).Color, clNone) << i;
        ASSERT_FALSE(dialog.ColorGridSource()->GetCell(i).Name.isEmpty()) << i;
    }
    EXPECT_EQ(dialog.ColorGridSource()->GetCell(0), (TColorValue{clWhite, "White"}));
    // The default settings carry 16 user colours, named by their colour text.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(dialog.ColorGridUser()->GetCell(i).Color, clNone) << i;
    EXPECT_EQ(dialog.ColorGridUser()->GetCell(1), (TColorValue{clBlack, "#000000"}));
}

TEST_F(ColorPick, FieldsWheelAndGridsFollowEachOther)
{
    TZTColorPick dialog;
    dialog.SetColor(0x3C2B1A);
    EXPECT_EQ(dialog.Color(), throughHSL(0x3C2B1A));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("editHTMLCode")->text(), ColorToHex(dialog.Color(), ""));
    EXPECT_EQ(fieldsColor(dialog), dialog.Color());

    // "#" and six digits: the wheel takes it, the field shows the digits alone.
    leaveHex(dialog, "#1A2B3C");
    EXPECT_EQ(dialog.Color(), throughHSL(0x3C2B1A));
    leaveHex(dialog, "80C040");
    EXPECT_EQ(dialog.Color(), throughHSL(0x40C080));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("editHTMLCode")->text(), "80C040");
    EXPECT_EQ(fieldsColor(dialog), dialog.Color());
    const THSLValue hsl = RGBtoHSL(dialog.Color());
    EXPECT_EQ(field(dialog, "editH")->Value(), int(std::nearbyint(hsl.H * 255)));
    EXPECT_EQ(field(dialog, "editS")->Value(), int(std::nearbyint(hsl.S * 255)));
    EXPECT_EQ(field(dialog, "editL")->Value(), int(std::nearbyint(hsl.L * 255)));

    // Anything but six digits keeps the colour and shows it again (it used to turn the
    // colour white for an empty field and black for bad digits).
    const TColor before = dialog.Color();
    for (const char* bad : {"", "#", "12345", "1234567", "GGGGGG", "##12345"}) {
        leaveHex(dialog, bad);
        EXPECT_EQ(dialog.Color(), before) << bad;
        EXPECT_EQ(dialog.findChild<QLineEdit*>("editHTMLCode")->text(), "80C040") << bad;
    }

    // H 0, S 255, L 128: a red a hair away from pure red.
    enter(dialog, "editS", 255);
    enter(dialog, "editL", 128);
    enter(dialog, "editH", 0);
    EXPECT_EQ(dialog.Color(), 0x0101FFu);
    enter(dialog, "editG", 200);
    EXPECT_EQ(dialog.Color(), throughHSL(0x01C8FF));

    // A click on a palette cell sets the colour.
    auto* grid = dialog.ColorGridSource();
    test::click(grid, grid->CellRect(12).center());
    EXPECT_EQ(dialog.Color(), throughHSL(grid->GetCell(12).Color));
    EXPECT_EQ(fieldsColor(dialog), dialog.Color());
}

TEST_F(ColorPick, AddFillsTheFirstEmptyCellThenWrapsFromTheLast)
{
    TZTColorPick dialog;
    auto* user = dialog.ColorGridUser();
    user->ClearCells();
    user->SetCell(0, {clRed, "#FF0000"});
    dialog.SetColor(0x00FF00);
    dialog.btAddClick();
    EXPECT_EQ(user->GetCell(1).Color, 0x00FF00u);
    EXPECT_EQ(user->SelectedIndex(), 1);

    for (int i = 0; i < 16; ++i)
        user->SetCell(i, {clWhite, "#FFFFFF"});
    user->SetSelectedIndex(15);
    dialog.SetColor(clBlue);
    dialog.btAddClick();
    EXPECT_EQ(user->GetCell(15), (TColorValue{clBlue, "#0000FF"}));
    EXPECT_EQ(user->SelectedIndex(), 0);
    dialog.SetColor(0x808000);
    dialog.btAddClick();
    EXPECT_EQ(user->GetCell(0).Color, 0x808000u);
    EXPECT_EQ(user->SelectedIndex(), 1);
}

TEST_F(ColorPick, OkSavesTheUserColoursAndCancelLeavesTheFileAlone)
{
    const auto run = [](const char* button, TColor& color) {
        QTimer::singleShot(0, [button] {
            auto* dialog = qobject_cast<TZTColorPick*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->SetColor(0x112233);
            dialog->btAddClick(); // goes into the selected (first) cell: all 16 are full
            dialog->findChild<QPushButton*>(button)->click();
        });
        return ExecuteColorPick(color);
    };
    const QByteArray before = iniBytes();
    TColor color = clRed;
    EXPECT_FALSE(run("btCancel", color));
    EXPECT_EQ(color, clRed);
    EXPECT_EQ(iniBytes(), before);

    EXPECT_TRUE(run("btOK", color));
    EXPECT_EQ(color, 0x112233u);
    // Field 1 of item 0 changed, its name and everything else stayed.
    EXPECT_EQ(IniReadString(iniFile, "colors", "0"), "#332211;White");
    EXPECT_EQ(IniReadString(iniFile, "colors", "15"), "#36454F;Charcoal");
    EXPECT_EQ(IniReadString(iniFile, "messages", "systemconfig"), "1");
}

// The HTML code is a row of the R, G and B boxes' column: its box starts where theirs do
// (it stood 26 px further in), and no control of the picker runs into another.
TEST_F(ColorPick, TheHtmlBoxStartsWhereTheRgbBoxesOfItsColumnStart)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        TZTColorPick dialog;
        dialog.setLayoutDirection(direction);
        dialog.show();
        QApplication::processEvents();
        if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
                + QStringLiteral("/colour-picker-%1.png")
                      .arg(direction == Qt::RightToLeft ? "rtl" : "ltr"));
        const auto at = [&](const char* name) {
            const auto* w = dialog.findChild<QWidget*>(name);
            return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        };
        const auto lead = [&](const QRect& r) {
            return direction == Qt::RightToLeft ? dialog.width() - 1 - r.right() : r.left();
        };
        for (const char* box : {"editG", "editB", "editHTMLCode"})
            EXPECT_EQ(lead(at(box)), lead(at("editR"))) << box << " " << direction;
        for (const QString& line : InspectWindow(&dialog)) {
            const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
            EXPECT_NE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("column"))
                << line.toStdString();
            EXPECT_NE(record.value(QStringLiteral("kind")).toString(), QStringLiteral("cut"))
                << line.toStdString();
        }
        const QStringList named{"labOldCOlor", "labNewColor", "labR", "editR", "labH", "editH",
            "labHTMLCode", "editHTMLCode", "labSourceColors", "ColorGridSource", "btAdd", "btOK",
            "btCancel", "ColorWheel"};
        for (const QString& a : named)
            for (const QString& b : named) {
                if (a < b) {
                    EXPECT_FALSE(at(a.toLatin1()).intersects(at(b.toLatin1())))
                        << a.toStdString() << " and " << b.toStdString();
                }
            }
        for (const QString& a : named)
            EXPECT_TRUE(dialog.rect().contains(at(a.toLatin1()))) << a.toStdString();
    }
}

// The picker closed while a channel box holds a typed value: QWidget's destructor takes the
// focus from the box, and that focus-out reaches nothing of the picker (it ran the picker's
// handler on a dialog already destroyed down to its QDialog).
TEST_F(ColorPick, ClosingWhileABoxHoldsATypedValueRunsNoHandlerOfThePicker)
{
    auto* dialog = new TZTColorPick;
    dialog->SetColor(0x102030);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* html = dialog->findChild<QLineEdit*>("editHTMLCode");
    int htmlChanges = 0;
    QObject::connect(html, &QLineEdit::textChanged, [&htmlChanges] { ++htmlChanges; });
    const auto type = [&](const char* value) {
        field(*dialog, "editR")->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field(*dialog, "editR"));
        field(*dialog, "editR")->selectAll();
        QTest::keyClicks(field(*dialog, "editR"), QLatin1String(value));
    };

    // while the picker lives, leaving the box takes the value
    type("200");
    field(*dialog, "editG")->setFocus();
    EXPECT_GT(htmlChanges, 0) << "the HTML code did not follow the red box";
    htmlChanges = 0;

    type("100");
    delete dialog;
    EXPECT_EQ(htmlChanges, 0);
}
