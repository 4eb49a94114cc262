/*
 * Pins down how numbers and dates become text and back: rounding, Delphi-style float texts, day
 * numbers and printf-like patterns. Several tests switch to a German locale first, because its
 * decimal comma would show up in the results if a conversion followed the locale. Rounding is
 * compared with a Python process instead of a fixed table, and is skipped where Python cannot run.
 * The pattern tests build on the number texts, as their float conversions expect the same layouts.
 */
#include "foundation/text/Numbers.h"
#include "foundation/text/Format.h"

#include "TestSupport.h"

#include <QProcess>
#include <QTime>

#include <cmath>
#include <limits>

using namespace albumen;

TEST(Numbers, RoundHalfEvenAgreesWithPython)
{
    // Mostly ties and their neighbours. 0.49999999999999994 is the largest double below 0.5, where
    // adding 0.5 and truncating would wrongly give 1. 4503599627370495.5 lies just under 2^52,
    // above which doubles have no fraction. The values around 2147483647.5 exceed the int range
    // and need a 64-bit result.
    const std::vector<double> values = {0.5, 1.5, 2.5, 3.5, -0.5, -1.5, -2.5, 10.5,
        0.49999999999999994, 2.675, 1e15 + 0.5, 4503599627370495.5, -7.5, 99.5, 100.5, 0.0, -0.0,
        123.456, -123.5, 2147483647.5, -2147483648.5, 1.0000000000000002, 7.499999999999999};
    QStringList literals;
    // 17 significant digits identify a double exactly, so Python parses the same value that is
    // rounded here.
    for (double v : values)
        literals << QString::number(v, 'g', 17);
    QProcess python;
    QStringList arguments{QStringLiteral("-c"),
        QStringLiteral("import sys\nfor a in sys.argv[1:]: print(round(float(a)))")};
    arguments += literals;
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3 is not available as an oracle";
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fatal, because the loop below indexes both lists with the same position.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(RoundHalfEven(values[i]), lines[static_cast<qsizetype>(i)].toLongLong())
            << literals[static_cast<qsizetype>(i)].toStdString();
    // Out of range saturates at the int limit instead of wrapping, and NaN gives 0.
    EXPECT_EQ(RoundHalfEvenToInt(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(Numbers, FloatToStrIsTheGeneralFormatWithPoint)
{
    test::ScopedGermanLocale german;
    EXPECT_TRUE(german.available()) << "de_DE.UTF-8 missing: run scripts/install-deps.sh";
    struct Case {
        double value;
        const char* expected;
    };
    // At most 15 significant digits are kept, which turns 0.30000000000000004 into 0.3. A number
    // with more than 15 integer digits switches to an exponent, so 123456789012345 stays plain
    // while 1e15 does not. At the small end 0.0001 is still plain and 0.00001 becomes 1E-5.
    // Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100, "100"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e15, "1E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {-2.5e20, "-2.5E20"},
        {0.30000000000000004, "0.3"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), QLatin1String(c.expected)) << c.expected;
}

TEST(Numbers, FixedAndScientificTexts)
{
    test::ScopedGermanLocale german;
    // 2.125 is exact in binary, so this is a true tie: it goes away from zero to 2.13, where
    // half-even would give 2.12.
    EXPECT_EQ(FloatToFixed(2.125, 2), QStringLiteral("2.13"));
    EXPECT_EQ(FloatToFixed(-2.125, 2), QStringLiteral("-2.13"));
    // The sign is dropped when the rounded digits are all zero.
    EXPECT_EQ(FloatToFixed(-0.001, 2), QStringLiteral("0.00"));
    EXPECT_EQ(FloatToFixed(9.99951, 3), QStringLiteral("10.000"));
    EXPECT_EQ(FloatToFixed(0.5, 0), QStringLiteral("1"));
    EXPECT_EQ(FloatToFixed(123.0, 0), QStringLiteral("123"));
    EXPECT_EQ(FloatToFixed(1e-20, 3), QStringLiteral("0.000"));
    EXPECT_EQ(FloatToNumber(1234567.891, 2), QStringLiteral("1,234,567.89"));
    // Grouping follows rounding: 999.5 first becomes 1000, which then needs a comma.
    EXPECT_EQ(FloatToNumber(-999.5, 0), QStringLiteral("-1,000"));
    // The precision counts the digit before the point too, so 15 means 14 decimals. The exponent
    // is padded to three digits.
    EXPECT_EQ(FloatToScientific(1234.5, 15), QStringLiteral("1.23450000000000E+003"));
    EXPECT_EQ(FloatToScientific(-0.00012, 3), QStringLiteral("-1.20E-004"));
    EXPECT_EQ(FloatToGeneral(1234.5678, 6), QStringLiteral("1234.57"));
    // Seven integer digits do not fit a precision of 6, so the text moves to an exponent.
    EXPECT_EQ(FloatToGeneral(1234567, 6), QStringLiteral("1.23457E6"));
}

TEST(Numbers, DayNumbersCountFrom18991230)
{
    EXPECT_EQ(DateToDayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToDayNumber(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DateToDayNumber(QDate(2000, 1, 1)), 36526);
    EXPECT_EQ(DateToDayNumber(QDate(1899, 12, 29)), -1);
    // The fraction is the time of day and does not round the date up to the next day.
    EXPECT_EQ(DayNumberToDate(36526.75), QDate(2000, 1, 1));

    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 0));
    EXPECT_DOUBLE_EQ(DateTimeToDayNumber(noon), 45351.5);
    EXPECT_EQ(DayNumberToDateTime(45351.5), noon);
    // Before the epoch the fraction still adds the time of day.
    const QDateTime early(QDate(1899, 12, 29), QTime(6, 0));
    // The day is -1 and 06:00 is a quarter day, which extends the number away from zero: -1.25.
    // Reading it as -1 minus a quarter day would give 18:00 on 28 December.
    EXPECT_DOUBLE_EQ(DateTimeToDayNumber(early), -1.25);
    EXPECT_EQ(DayNumberToDateTime(-1.25), early);
    const QDateTime t(QDate(2026, 12, 12), QTime(23, 59, 59, 999));
    // The last millisecond of a day must survive the double without slipping into the next day.
    EXPECT_EQ(DayNumberToDateTime(DateTimeToDayNumber(t)), t);
    // Numbers read from damaged files: no date, rather than a day count out of range.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300}) {
        EXPECT_FALSE(DayNumberToDate(bad).isValid()) << bad;
        EXPECT_FALSE(DayNumberToDateTime(bad).isValid()) << bad;
    }
}

TEST(Format, ConversionsOfLanguageAndConfigurationPatterns)
{
    test::ScopedGermanLocale german;
    struct Case {
        const char* pattern;
        FormatArguments arguments;
        const char* expected;
    };
    // An explicit index also moves the position for what follows: after %1:s and %0:s, a plain %s
    // takes argument 1, giving "b a b". A star takes its width from the argument list. For
    // integers a precision pads with zeros, for strings it cuts. %x and %u show -1 as 32 bits,
    // while %d handles the full 64-bit range; its minimum is written as a subtraction because the
    // positive literal would not fit.
    const Case cases[] = {
        {"%s has %d pages", {QStringLiteral("Book"), 24}, "Book has 24 pages"},
        {"#FF%.2x%.2x%.2x", {255, 10, 0}, "#FFFF0A00"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%0.3f;%0.3f", {10.0, -2.5}, "10.000;-2.500"},
        {"%f", {1}, "1.00"},
        {"%.1f", {0.05}, "0.1"},
        {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
        {"%d;%d;%d;%d", {0, 25, 200, 175}, "0;25;200;175"},
        {"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, "b a b"},
        {"%*d", {4, 7}, "   7"},
        {"%.2s", {QStringLiteral("abc")}, "ab"},
        {"100%%", {}, "100%"},
        {"%n", {1234.5}, "1,234.50"},
        {"%e", {1.5}, "1.50000000000000E+000"},
        {"%g", {0.25}, "0.25"},
        {"%u", {-1}, "4294967295"},
        {"%d", {-9223372036854775807LL - 1}, "-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            FormatList(QString::fromUtf8(c.pattern), c.arguments), QString::fromUtf8(c.expected))
            << c.pattern;
    EXPECT_EQ(Format(QStringLiteral("%s: %d"), QStringLiteral("n"), 3), QStringLiteral("n: 3"));
    EXPECT_EQ(Format(QStringLiteral("%s%s%s|%d|%d"), QLatin1String("a"), QStringView(u"b"), "c",
                  true, qsizetype(5)),
        QStringLiteral("abc|1|5"));
    // The comma arrives inside a string argument and still comes out as a point.
    EXPECT_EQ(FormatInvariant(QStringLiteral("%s"), QStringLiteral("1,5")), QStringLiteral("1.5"));
}

TEST(Format, WrongOrMissingArgumentsAreErrors)
{
    struct Case {
        const char* pattern;
        FormatArguments arguments;
    };
    // Argument types must suit the conversion: %d refuses 1.5, although %f accepts an integer in
    // the table above. The rest are missing arguments, patterns that end before their conversion
    // letter, an unknown letter, an index past the list and an excessive width.
    const Case cases[] = {
        {"%d", {QStringLiteral("x")}},
        {"%s", {5}},
        {"%d", {1.5}},
        {"%x", {2.0}},
        {"%s %s", {QStringLiteral("a")}},
        {"%d", {}},
        {"%", {}},
        {"%q", {1}},
        {"%5", {1}},
        {"%*d", {QStringLiteral("x"), 1}},
        {"%9:d", {1}},
        {"%99999999d", {1}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(FormatList(QString::fromUtf8(c.pattern), c.arguments), FormatError)
            << c.pattern;
    try {
        Format(QStringLiteral("%d files"), QStringLiteral("many"));
        FAIL();
    } catch (const FormatError& e) {
        // The message has to quote the pattern, so that a faulty language text can be found.
        EXPECT_NE(std::string(e.what()).find("%d files"), std::string::npos) << e.what();
    }
}
