/*
 * Checks the order wizard's plain rules as function calls, with no window and no wizard object.
 * Each test passes literal values to functions from OrderRules.h and compares what comes back, so
 * the expected strings fix the exact text of summaries, file names, links and codes. The tests
 * share no state and depend on no order among themselves.
 */
#include "ordering/wizard/OrderRules.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace albumen;

TEST(OrderRules, SummaryNameLineCarriesTheCompanyOnlyForTitleTwo)
{
    TInvoiceAddress a;
    a.Title = QStringLiteral("Company");
    // The index decides whether the company appears, not the title text. With 2 the first line is
    // title, company, " / " and the name; with 1 the company is left out although the field is
    // still filled.
    a.TitleIndex = 2;
    a.Company = QStringLiteral("Lumen GmbH");
    a.FirstName = QStringLiteral("Anna");
    a.LastName = QStringLiteral("Berg");
    a.Street = QStringLiteral("Hauptstr. 1");
    a.ZipCode = QStringLiteral("10115");
    a.City = QStringLiteral("Berlin");
    a.Country = QStringLiteral("Germany");
    a.Email = QStringLiteral("anna@example.com");
    a.Phone = QStringLiteral("+49 30 1234");
    EXPECT_EQ(InvoiceSummaryText(a),
        QStringLiteral(
            "Company Lumen GmbH / Anna Berg\r\nHauptstr. 1\r\n10115 Berlin\r\nGermany\r\n"
            "anna@example.com\r\n+49 30 1234"));
    a.Title = QStringLiteral("Ms");
    a.TitleIndex = 1; // a company typed before the title changed is not shown
    EXPECT_TRUE(InvoiceSummaryText(a).startsWith(QStringLiteral("Ms Anna Berg\r\nHauptstr. 1")));
    // Six lines need five breaks: name, street, town, country, e-mail and phone, with no break
    // after the last.
    EXPECT_EQ(InvoiceSummaryText(a).count(QStringLiteral("\r\n")), 5);
}

TEST(OrderRules, OrderFileNameComesFromTheProjectNameInAnyFolder)
{
    // Both slash and backslash end a folder, whatever the platform, and only the last extension
    // goes: "Trip.2024.bri" keeps "Trip.2024". A name with nothing before the extension takes the
    // fallback.
    const struct {
        const char* project;
        const char* expected;
    } cases[] = {
        {"/home/anna/Books/My Book.bri", "/orders/Order - My Book.zto"},
        {"C:\\Users\\Anna\\My Book.bri", "/orders/Order - My Book.zto"},
        {"{_projects}\\Trip.2024.bri", "/orders/Order - Trip.2024.zto"},
        {"My Book.bri", "/orders/Order - My Book.zto"},
        {"", "/orders/Order - Untitled.zto"}, // never "Order - .zto"
        {"/books/.bri", "/orders/Order - Untitled.zto"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderFileNameFor(QStringLiteral("/orders/"), QStringLiteral("Order"),
                      QString::fromUtf8(c.project), QStringLiteral("Untitled")),
            QString::fromUtf8(c.expected))
            << c.project;
}

TEST(OrderRules, PlaceholdersAreFilledOnceIgnoringCaseWithALeadingBlank)
{
    // The placeholder's braces are escaped in the RTF source, so the search has to match "\{" and
    // "\}". The amount, 4785 cents, brings its own blank after "Value:"; the currency adds none.
    // The second order value stays because only the first match is replaced.
    const QByteArray rtf = "{\\rtf1 Value:\\{OrderValue\\} \\{currency\\} again \\{ORDERVALUE\\}}";
    const QByteArray filled
        = FillOrderPlaceholders(rtf, 4785, QStringLiteral("\u20ac"), QLocale::c());
    EXPECT_EQ(filled, QByteArray("{\\rtf1 Value: 47.85 \\u8364? again \\{ORDERVALUE\\}}"));
    // The first 22 characters end inside "EUR", enough to show the decimal comma of the German
    // locale.
    EXPECT_EQ(
        FillOrderPlaceholders(rtf, 4785, QStringLiteral("EUR"), QLocale(QLocale::German)).left(22),
        QByteArray("{\\rtf1 Value: 47,85 EU"));
    // Specials in the currency text cannot open a group of their own.
    EXPECT_EQ(TextToRtfSource(QStringLiteral("{x}\\")), QByteArray("\\{x\\}\\\\"));
    EXPECT_EQ(ReplaceFirstIgnoringCase("abc", "", "x"), QByteArray("abc"));
    EXPECT_EQ(ReplaceFirstIgnoringCase("abc", "zz", "x"), QByteArray("abc"));
}

TEST(OrderRules, PriceLinkIsFilledByTheCheckedFormatter)
{
    const QString normal
        = QStringLiteral("https://example.com/p?product=%s&pages=%d&lang=%s&format=%s");
    // The product goes in as hexadecimal text of at least two digits, so 1 becomes "01" and 0x1AB
    // becomes "1AB". The language is put in lower case.
    EXPECT_EQ(PriceLinkUrl(normal, 1, 48, QStringLiteral("German"), 3),
        QStringLiteral("https://example.com/p?product=01&pages=48&lang=german&format=3"));
    EXPECT_EQ(PriceLinkUrl(normal, 0x1AB, 24, QStringLiteral("ENGLISH"), 12),
        QStringLiteral("https://example.com/p?product=1AB&pages=24&lang=english&format=12"));
    // Conversions that do not fit their values, too many of them, or none at all where a
    // printf would read past its arguments: never a crash, just no link.
    for (const char* hostile : {"%s%s%s%s%s%s%s%s", "%d%d%d%d", "%n%n%n", "%*s", "%s%s%d%d", "%"})
        EXPECT_TRUE(
            PriceLinkUrl(QString::fromLatin1(hostile), 0, 24, QStringLiteral("x"), 1).isEmpty())
            << hostile;
    EXPECT_TRUE(PriceLinkUrl(QString(), 0, 24, QStringLiteral("x"), 1).isEmpty());
}

TEST(OrderRules, MessageLosesLineBreaksBeforeItIsCut)
{
    EXPECT_EQ(CleanOrderMessage(QStringLiteral("Please\r\nwrap\tit\u2028nicely")),
        QStringLiteral("Please  wrap it nicely"));
    // Each break character becomes one blank, so the length stays 100 + 2 + 200 = 302 until the
    // cut. The two blanks at 100 and the final "b" show that the cut takes only the end.
    const QString pasted = QString(100, u'a') + QStringLiteral("\r\n") + QString(200, u'b');
    const QString clean = CleanOrderMessage(pasted);
    EXPECT_EQ(clean.size(), OrderMessageMaxLength);
    EXPECT_EQ(clean.mid(100, 2), QStringLiteral("  "));
    EXPECT_EQ(clean.right(1), QStringLiteral("b"));
}

TEST(OrderRules, CouponCodeNeedsAllFiveGroups)
{
    EXPECT_EQ(CouponCodeText({"AB12C", "DE34F", "GH56I", "JK78L", "MN90O"}),
        QStringLiteral("AB12C-DE34F-GH56I-JK78L-MN90O"));
    // A blank group or a list that is too short gives no code at all, rather than a partial one.
    EXPECT_TRUE(CouponCodeText({"AB12C", "", "GH56I", "JK78L", "MN90O"}).isEmpty());
    EXPECT_TRUE(CouponCodeText({"", "", "", "", ""}).isEmpty());
    EXPECT_TRUE(CouponCodeText({"AB12C"}).isEmpty());
}

TEST(OrderRules, StagingServerSettingChoosesTheService)
{
    EXPECT_EQ(UploadServiceSection(QString()), QStringLiteral("upload"));
    EXPECT_EQ(UploadServiceSection(QStringLiteral("1")), QStringLiteral("stagingserver"));
    // The setting's presence counts, not its meaning: even "no" selects the staging section.
    EXPECT_EQ(UploadServiceSection(QStringLiteral("no")), QStringLiteral("stagingserver"));
}
