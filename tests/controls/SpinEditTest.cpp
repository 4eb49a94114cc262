#include "controls/JvxSliderSpinEdit.h"
#include "controls/SpinValueModel.h"
#include "controls/ZTSpinEdit.h"
#include "controls/ZTUpDown.h"

#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "TestSupport.h"

#include <climits>

namespace albumen {
namespace {

// The shown text of a value under the locale's decimal separator.
QString localised(const char* english)
{
    return QString::fromLatin1(english).replace(u'.', QLocale().decimalPoint());
}

void expectUnitsAndRounding()
{
    TZTSpinEdit edit;
    edit.SetMeasure(1);
    edit.SetValue(12.5);
    EXPECT_EQ(edit.text(), localised("12.50 mm"));
    EXPECT_DOUBLE_EQ(edit.ValueAsMM(), 12.5);
    edit.SetMeasure(2); // the value stays 12.5, now in cm
    EXPECT_EQ(edit.text(), localised("12.50 cm"));
    EXPECT_DOUBLE_EQ(edit.ValueAsMM(), 125);
    edit.SetMeasure(3);
    EXPECT_EQ(edit.text(), localised("12.50 ''"));
    EXPECT_DOUBLE_EQ(edit.ValueAsMM(), 12.5 * 25.4);
    edit.SetMeasure(4);
    EXPECT_DOUBLE_EQ(edit.ValueAsMM(), 12.5 / 72 * 25.4);
    edit.SetMeasure(0); // pixels are whole: halves to even
    EXPECT_EQ(edit.text(), "12 px");
    EXPECT_EQ(edit.ValueType(), TValueType::vtInteger);
    EXPECT_DOUBLE_EQ(edit.ValueAsMM(), 12 / 96.0 * 25.4);
    edit.SetValue(13.5);
    EXPECT_EQ(edit.text(), "14 px");
    edit.SetMeasure(1); // mm again: 14 stays 14, not the minimum
    EXPECT_EQ(edit.text(), localised("14.00 mm"));
    edit.SetMeasure(-1);
    EXPECT_EQ(edit.text(), localised("14.00"));
    // No group separators, ever.
    edit.SetValue(1234567.5);
    EXPECT_EQ(edit.text(), localised("1234567.50"));
}

TEST(ZTSpinEdit, UnitsRoundingAndSwitchesKeepTheValue)
{
    expectUnitsAndRounding();
    test::ScopedGermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh)";
    expectUnitsAndRounding();
    TZTSpinEdit edit;
    edit.SetValueType(TValueType::vtFloat);
    edit.setText("1.234,5");
    edit.SetMinValue(-1);
    EXPECT_EQ(edit.Value(), -1); // group separators do not read
}

TEST(ZTSpinEdit, ClampingParsingAndHex)
{
    TZTSpinEdit edit;
    edit.SetMinValue(1);
    edit.SetMaxValue(10);
    edit.SetValue(25);
    EXPECT_EQ(edit.text(), "10");
    edit.setText("");
    EXPECT_EQ(edit.Value(), 1); // unreadable: the minimum
    edit.setText("99999999999999"); // typed beyond the integer range
    EXPECT_EQ(edit.Value(), INT_MAX);

    TZTSpinEdit free;
    free.SetValue(-250);
    EXPECT_EQ(free.text(), "-250"); // min = max: no limit

    TZTSpinEdit hex;
    hex.SetValueType(TValueType::vtHex);
    hex.SetValue(255);
    EXPECT_EQ(hex.text(), "FF");
    hex.SetIncrement(0.4);
    hex.SetValueType(TValueType::vtInteger);
    EXPECT_EQ(hex.text(), "255"); // read as hex, written as decimal
    EXPECT_EQ(hex.Increment(), 1);
}

TEST(ZTSpinEdit, StepsAndEvents)
{
    TZTSpinEdit edit;
    edit.SetMinValue(0);
    edit.SetMaxValue(10);
    edit.SetValue(9);
    QStringList events;
    edit.OnChange = [&](QObject*) { events << "change"; };
    edit.OnSpin = [&](QObject*) { events << "spin"; };
    edit.OnTopClick = [&](QObject*) { events << "top"; };
    edit.OnBottomClick = [&](QObject*) { events << "bottom"; };
    edit.Step(1);
    EXPECT_EQ(edit.text(), "10");
    EXPECT_EQ(events, QStringList({"spin", "change", "top"}));
    events.clear();
    edit.Step(1); // at the limit the text does not change: no OnChange
    EXPECT_EQ(events, QStringList({"spin", "top"}));
    events.clear();
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.text(), "9");
    EXPECT_EQ(events, QStringList({"spin", "change", "bottom"}));
    // A click on the up-down steps too.
    QTest::mouseClick(edit.UpDown()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(edit.text(), "10");
    edit.setReadOnly(true);
    edit.Step(-1);
    EXPECT_EQ(edit.text(), "10");
    // Too low a field grows to its minimum height.
    const int fontHeight = edit.fontMetrics().height();
    EXPECT_EQ(edit.MinimumFieldHeight(), 5 + fontHeight / 4 + fontHeight);
    edit.resize(80, 4);
    EXPECT_EQ(edit.height(), edit.MinimumFieldHeight());
}

TEST(ZTSpinEdit, TypingFollowsTheValueType)
{
    TZTSpinEdit edit;
    edit.SetValueType(TValueType::vtFloat);
    edit.clear();
    QTest::keyClicks(&edit, "1.5.2x");
    EXPECT_EQ(edit.text(), "1.52");
    EXPECT_EQ(edit.RefusedCount(), 2); // the second separator and the letter beep
    QTest::keyClicks(&edit, "e3E");
    EXPECT_EQ(edit.text(), "1.52e3");
    TZTSpinEdit hex;
    hex.SetValueType(TValueType::vtHex);
    hex.clear();
    QTest::keyClicks(&hex, "fFg1");
    EXPECT_EQ(hex.text(), "fF1");
    TZTSpinEdit locked;
    locked.SetEditorEnabled(false);
    QTest::keyClicks(&locked, "5");
    QTest::keyClick(&locked, Qt::Key_Backspace);
    EXPECT_EQ(locked.text(), "0");
}

TEST(SpinValueModel, SliderStepsAndLimits)
{
    TSpinValueModel model;
    model.MinValue = 0;
    model.MaxValue = 100;
    EXPECT_EQ(model.SlideStep(98, 1), 99);
    EXPECT_EQ(model.SlideStep(99, 1), 100);
    EXPECT_EQ(model.SlideStep(1, -1), 0);
    model.MaxValue = 0; // no limits: free steps both ways
    EXPECT_EQ(model.SlideStep(5, 1), 6);
    EXPECT_EQ(model.SlideStep(5, -1), 4);
    model.SetDecimals(9);
    EXPECT_EQ(model.Decimals(), 6);
    model.SetDecimals(-1);
    model.ValueType = TValueType::vtFloat;
    EXPECT_EQ(model.Format(2.5), "2"); // -1 decimals shows none, halves to even
}

TEST(JvxSliderSpinEdit, PercentFieldReadsAndClamps)
{
    TJvxSliderSpinEdit edit;
    edit.SetMinValue(-100);
    edit.SetMaxValue(100);
    edit.SetValueAdd(" %");
    edit.SetValue(250);
    EXPECT_EQ(edit.text(), "100 %");
    edit.setText("12abc %");
    EXPECT_EQ(edit.Value(), 12);
    edit.setText("abc");
    EXPECT_EQ(edit.Value(), -100);
    edit.SetTrackBarWidth(20);
    EXPECT_EQ(edit.TrackBarWidth(), 50);
    edit.SetTrackBarWidth(500);
    EXPECT_EQ(edit.TrackBarWidth(), 300);
    // Decimals 1 with an increment of 0.01: a spin never gets off the shown value.
    TJvxSliderSpinEdit fine;
    fine.SetValueType(TValueType::vtFloat);
    fine.SetDecimals(1);
    fine.SetIncrement(0.01);
    fine.SetValue(5);
    fine.Step(1);
    EXPECT_EQ(fine.Value(), 5);
}

TEST(JvxSliderSpinEdit, SpinAndSlideEventOrderWithSpinState)
{
    QWidget window;
    auto* edit = new TJvxSliderSpinEdit(&window);
    edit->setGeometry(10, 10, 120, 24);
    window.resize(400, 300);
    window.show();
    QStringList events;
    edit->OnBeforeSpin
        = [&](QObject*) { events << QStringLiteral("before:%1").arg(edit->SpinState()); };
    edit->OnSpin = [&](QObject*) { events << QStringLiteral("spin:%1").arg(edit->SpinState()); };
    edit->OnAfterSpin
        = [&](QObject*) { events << QStringLiteral("after:%1").arg(edit->SpinState()); };
    edit->OnChange
        = [&](QObject*) { events << QStringLiteral("change:%1").arg(edit->SpinState()); };
    edit->OnTopClick = [&](QObject*) { events << "top"; };
    edit->SetValue(98);
    events.clear();
    edit->Step(1);
    EXPECT_EQ(events, QStringList({"top", "change:0", "spin:3"}));
    EXPECT_EQ(edit->SpinState(), 0);

    events.clear();
    const QPoint press = edit->SlideButton()->mapToGlobal(QPoint(5, 5));
    QTest::mousePress(edit->SlideButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(edit->Sliding());
    EXPECT_TRUE(edit->TrackBarWindow()->isVisible());
    // The thumb sits where the value is: 99 of 0..100.
    EXPECT_EQ(edit->TrackBar()->value(), 990);
    edit->SlideTo(QPoint(-10000, press.y())); // far left: the minimum
    EXPECT_EQ(edit->Value(), 0);
    edit->SlideTo(QPoint(10000, press.y()));
    EXPECT_EQ(edit->Value(), 100);
    QTest::mouseRelease(edit->SlideButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(edit->TrackBarWindow()->isVisible());
    EXPECT_EQ(
        events, QStringList({"before:1", "change:0", "spin:3", "change:0", "spin:3", "after:2"}));
}

TEST(JvxSliderSpinEdit, SlideGeometry)
{
    // Horizontal: offset = pointer - channel start - thumb, over channel length - thumb.
    EXPECT_EQ(SlideValueAt(10, 0, 110, 10, false, 0, 100, 0), 0);
    EXPECT_EQ(SlideValueAt(60, 0, 110, 10, false, 0, 100, 0), 50);
    EXPECT_EQ(SlideValueAt(500, 0, 110, 10, false, 0, 100, 0), 100);
    EXPECT_EQ(SlideValueAt(37, 0, 110, 10, false, 0, 100, 5), 25); // snapped to 5s
    // Vertical: the top is the maximum.
    EXPECT_EQ(SlideValueAt(-50, 0, 110, 10, true, 0, 100, 0), 100);
    EXPECT_EQ(SlideValueAt(500, 0, 110, 10, true, 0, 100, 0), 0);
    // A channel no longer than the thumb gives the minimum instead of dividing by 0.
    EXPECT_EQ(SlideValueAt(5, 0, 10, 10, false, -3, 100, 0), -3);
    EXPECT_EQ(TrackPositionOf(25, 0, 100, false), 250);
    EXPECT_EQ(TrackPositionOf(25, 0, 100, true), 750);
    EXPECT_EQ(TrackPositionOf(7, 5, 5, false), 20); // no range: counts as 100
    EXPECT_EQ(TrackPositionOf(5000, 0, 100, false), 1000);
}

} // namespace
} // namespace albumen
