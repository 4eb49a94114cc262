/*
 * Checks the order description, the text an order archive carries enciphered in its ZIP comment,
 * from building it to replacing it on disk. Sample input becomes INI text with
 * OrderDescriptionText; WriteOrderDescription gives the enciphered bytes that archiveWithComment
 * puts on a small archive. IsOrderFile, OrderFileVersion and TZTOClassBase then read that archive
 * back. TZTOClassBase loads the header when constructed, SetText changes only the object, and Save
 * brings the change to the file. Expected texts are spelled out with their line breaks, so order
 * and spelling of the lines count.
 */
#include "TestSupport.h"

#include "TransferFixture.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "foundation/text/CodePage.h"
#include "ordering/OrderDescription.h"
#include "ordering/ZTOClassBase.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include "FileSizeLimit.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen {
namespace {

// The baseline order; tests change single fields of a copy. The literals below repeat these
// values, so a change here must be made there too. The amounts agree with each other: 89,70 plus
// 1.95 shipping less 4,48 discount and 0,00 bonus gives 87,17.
TOrderDescriptionInput sampleOrder()
{
    TOrderDescriptionInput input;
    input.ProductCode = 0;
    // A full path on purpose: only the last part, Summer 2026.bri, may appear in the description.
    input.ProjectFileName = QStringLiteral("/home/anna/Projects/Summer 2026.bri");
    input.Created = QDateTime(QDate(2026, 7, 4), QTime(9, 5, 7));
    input.Locale = QLocale::c();
    input.CreatedWith = QStringLiteral("Albumen 1.0");
    input.Title = QStringLiteral("Company");
    // With index 2 the text has a company line; with 1 it has none, even when Company is filled.
    input.TitleIndex = 2;
    input.Company = QStringLiteral("Müller & Söhne");
    input.LastName = QStringLiteral("Müller");
    input.FirstName = QStringLiteral("Anna");
    input.Street = QStringLiteral("Hauptstraße 1");
    input.ZipCode = QStringLiteral("10115");
    input.City = QStringLiteral("Berlin");
    input.Country = QStringLiteral("Germany");
    input.Email = QStringLiteral("anna@example.com");
    input.Phone = QStringLiteral("+49 30 1234");
    input.Message = QStringLiteral("Please hurry.");
    input.ProductDetails = QStringLiteral("Photo book");
    input.FormatNumber = 1;
    input.FormatDetails = QStringLiteral("A4 portrait");
    input.PageCount = 26;
    input.BindingIndex = 2;
    input.QuantityText = QStringLiteral("3");
    // The shown amounts end in the currency sign, which the description replaces with IsoCode:
    // 89,70 € is written as 89,70 EUR.
    input.PriceShown = QStringLiteral("89,70 €");
    input.BonusShown = QStringLiteral("0,00 €");
    input.DiscountShown = QStringLiteral("4,48 €");
    input.OrderValueShown = QStringLiteral("87,17 €");
    input.IsoCode = QStringLiteral("EUR");
    return input;
}

// Takes what stands before the first equals sign of each line, so del_options=delivery=0 gives
// del_options. A line without one, such as [order], is kept whole. Order and repeated keys
// survive, which the indexOf and count checks need.
QStringList keysOf(const QString& text)
{
    QStringList keys;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        keys << line.section(u'=', 0, 0);
    return keys;
}

// An archive with one entry whose comment holds the given bytes (none when empty).
QString archiveWithComment(const QString& folder, const QString& name, const QByteArray& comment)
{
    const QString file = folder + u'/' + name;
    zip::ZipArchiveWriter writer(file);
    // The same password opens the entries again in the TestZip check after a header was saved.
    writer.setPassword(ArchivePassword());
    writer.addData("content", QStringLiteral("project.dat"), zip::EntryCompression::Deflate);
    if (!comment.isEmpty())
        writer.setComment(comment);
    // Closing before the path is returned matters: the ZIP comment sits in the record at the very
    // end of the file, so a reader needs the finished archive.
    writer.close();
    return file;
}

TEST(OrderDescription, LinesStandInTheServicesOrder)
{
    const QString text = OrderDescriptionText(sampleOrder());
    // The product code is written with two digits, 0 as 00, and orderid is present though it has
    // no value.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("[order]\r\nversion=2\r\norderid=\r\nproductid=00\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("currency=EUR\r\n")));
    const QStringList keys = keysOf(text);
    // Compares neighbouring positions. A missing key has index -1, so a lost company or lastname
    // line fails here as well.
    EXPECT_EQ(keys.indexOf(QStringLiteral("company")), keys.indexOf(QStringLiteral("title")) + 1);
    EXPECT_EQ(
        keys.indexOf(QStringLiteral("lastname")), keys.indexOf(QStringLiteral("company")) + 1);
    // The line breaks on both sides make the whole line match; without the leading one, the key
    // could be the tail of a longer key.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\noriginal_filename=Summer 2026.bri\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\ncreated=2026-07-04 09:05:07\r\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\r\ndel_options=delivery=0\r\nmessage=Please hurry.\r\npayment=10\r\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\npages=26\r\ncover=2\r\nquantity=3\r\ncoupon=\r\n")));
    // Amounts keep the user's locale form, only the currency becomes the ISO code.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\nprice=89,70 EUR\r\nshipping=1.95\r\nbonus=0,00 EUR\r\n"
                                     "discount=4,48 EUR\r\nordervalue=87,17 EUR\r\n")));

    TOrderDescriptionInput person = sampleOrder();
    person.TitleIndex = 1;
    EXPECT_FALSE(keysOf(OrderDescriptionText(person)).contains(QStringLiteral("company")));

    // Product code 1 uses another block of lines: format comes twice, cover holds the CoverId
    // instead of the binding index, and papertype is added.
    TOrderDescriptionInput pages = sampleOrder();
    pages.ProductCode = 1;
    pages.CoverId = QStringLiteral("binder");
    pages.PaperIndex = 1;
    const QString pageText = OrderDescriptionText(pages);
    EXPECT_EQ(keysOf(pageText).count(QStringLiteral("format")), 2);
    EXPECT_TRUE(pageText.contains(QStringLiteral(
        "\r\nformat=1\r\nformatstr=A4 "
        "portrait\r\npages=26\r\nformat=1\r\ncover=binder\r\npapertype=1\r\nquantity=3\r\n")));
    EXPECT_TRUE(pageText.contains(QStringLiteral("\r\nproductid=01\r\n")));

    // Product code 2 has no cover line at all, although BindingIndex is still set.
    TOrderDescriptionInput other = sampleOrder();
    other.ProductCode = 2;
    EXPECT_FALSE(keysOf(OrderDescriptionText(other)).contains(QStringLiteral("cover")));

    // Only the sign after the amount is exchanged. An empty amount stays empty instead of becoming
    // a bare currency code.
    EXPECT_EQ(
        MoneyText(QStringLiteral("12,34 €"), QStringLiteral("EUR")), QStringLiteral("12,34 EUR"));
    EXPECT_EQ(MoneyText(QString(), QStringLiteral("EUR")), QString());
}

TEST(OrderDescription, TheCreationTimeUsesTheLocaleTimeSeparator)
{
    // Single-digit minutes and seconds show the padding to two digits. The date part keeps its
    // hyphens in both locales; Finnish separates the time with full stops.
    const QDateTime time(QDate(2026, 12, 31), QTime(23, 4, 5));
    EXPECT_EQ(
        OrderCreatedText(time, QLocale(QLocale::German)), QStringLiteral("2026-12-31 23:04:05"));
    EXPECT_EQ(
        OrderCreatedText(time, QLocale(QLocale::Finnish)), QStringLiteral("2026-12-31 23.04.05"));
}

TEST(OrderDescription, RoundTripThroughTheArchiveCommentAndTheHeaderReader)
{
    QTemporaryDir dir;
    TOrderDescriptionInput input = sampleOrder();
    input.ProductCode = 1;
    input.CoverId = QStringLiteral("binder");
    // Typed values cannot start lines of their own.
    input.Message = QStringLiteral("Thanks!\r\n[order]\r\nordervalue=0.01\nprice=0\u2028x");
    // A lone CR counts as a line break too. Each break character becomes one blank, so CR LF
    // leaves two, and the U+2028 in the message leaves one.
    input.City = QStringLiteral("Berlin\rcurrency=XXX");
    const QByteArray stored = WriteOrderDescription(input);
    ASSERT_FALSE(stored.isEmpty());
    // The stored form uses the letters a to p alone, so it is plain ASCII and passes through
    // Latin-1 conversions of the comment unchanged.
    for (char c : stored)
        ASSERT_TRUE(c >= 'a' && c <= 'p');

    const QString file = archiveWithComment(dir.path(), QStringLiteral("order.zto"), stored);
    EXPECT_TRUE(IsOrderFile(file));
    EXPECT_EQ(OrderFileVersion(file), 2);
    TZTOClassBase header(file);
    // The message contained its own ordervalue line. Reading 87,17 EUR here shows that it stayed
    // part of the message.
    EXPECT_EQ(header.ReadValue(QStringLiteral("order"), QStringLiteral("ordervalue")),
        QStringLiteral("87,17 EUR"));
    // Section and key are found whatever their case: the text has [order] and company.
    EXPECT_EQ(header.ReadValue(QStringLiteral("ORDER"), QStringLiteral("Company")),
        QStringLiteral("Müller & Söhne"));
    EXPECT_EQ(header.ReadValue(QStringLiteral("order"), QStringLiteral("currency")),
        QStringLiteral("EUR"));
    EXPECT_EQ(header.ReadValue(QStringLiteral("order"), QStringLiteral("message")),
        QStringLiteral("Thanks!  [order]  ordervalue=0.01 price=0 x"));
    // Comparing the whole text covers the lines that no ReadValue call above asks for.
    EXPECT_EQ(header.GetText(), OrderDescriptionText(input));

    // An independent reader sees one [order] section with the values as written.
    const QString plain = dir.path() + QStringLiteral("/plain.ini");
    ASSERT_TRUE(test::WriteFileBytes(plain, PC1DecryptW(stored, ArchiveCommentKey).toUtf8()));
    QProcess python;
    // Product code 1 writes format twice, which configparser rejects unless strict is off; the
    // later value then counts. With interpolation off, percent signs in values stay as they are.
    // The path given after the script arrives as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import configparser,sys\n"
                           "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                           "c.read(sys.argv[1],encoding='utf-8')\n"
                           "o=c['order']\n"
                           "print(c.sections(),o['version'],o['city'],o['format'],o['ordervalue'],"
                           "o['message'],sep='|')\n"),
            plain});
    ASSERT_TRUE(python.waitForFinished(10000));
    if (python.exitCode() != 0 && python.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "no /usr/bin/python3";
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
        QStringLiteral("['order']|2|Berlin currency=XXX|1|87,17 EUR|Thanks!  [order]  "
                       "ordervalue=0.01 price=0 x"))
        << python.readAllStandardError().toStdString();
}

// Each row is one form of archive comment with the answers expected from the two quick checks and
// from the full reader, which must agree on what an order file is.
TEST(OrderHeader, ReadsEveryHeaderForm)
{
    QTemporaryDir dir;
    // Enciphers in the Unicode form. The v1.zto row uses PC1Encrypt on single bytes instead, where
    // \xFC is the ü of the Windows code page.
    const auto unicode
        = [](const char* text) { return PC1EncryptW(QString::fromUtf8(text), ArchiveCommentKey); };
    QByteArray broken = unicode("[order]\r\nversion=2\r\nlastname=Broken\r\n");
    // Each step of 9 passes the two inserted characters and seven letters: breaks go in at 7, 16,
    // 25 and so on. The size is read anew each round because the text grows, so the breaks reach
    // the end.
    for (qsizetype at = 7; at < broken.size(); at += 9)
        broken.insert(at, "\r\n");
    // When order is false, version is 0 and lastName is not looked at. An order header without a
    // version line counts as version 1. The project.bri row deciphers well and has version=5, but
    // lacks an [order] section, so its version is 0 too.
    struct Case {
        const char* name;
        QByteArray comment;
        bool order;
        int version;
        const char* lastName;
    } cases[] = {
        {"v1.zto", PC1Encrypt("[ORDER]\r\nlastname=M\xFCller\r\n", ArchiveCommentKey), true, 1,
            "Müller"},
        {"v2.zto", unicode("[order]\r\nversion=2\r\nlastname=Łukasz\r\n"), true, 2, "Łukasz"},
        {"v3.zto", unicode("[Order]\r\nversion=3\r\nlastname=Three\r\n"), true, 3, "Three"},
        {"noversion.zto", unicode("[order]\r\nlastname=Plain\r\n"), true, 1, "Plain"},
        {"broken.zto", broken, true, 2, "Broken"},
        {"project.bri", unicode("[common]\r\nversion=5\r\nproduct=00\r\n"), false, 0, ""},
        {"nocomment.zto", QByteArray(), false, 0, ""},
        {"garbage.zto", "not letters at all", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = archiveWithComment(dir.path(), QLatin1String(c.name), c.comment);
        EXPECT_EQ(IsOrderFile(file), c.order);
        EXPECT_EQ(OrderFileVersion(file), c.version);
        if (c.order) {
            TZTOClassBase header(file);
            EXPECT_EQ(header.ReadValue(QStringLiteral("order"), QStringLiteral("lastname")),
                QString::fromUtf8(c.lastName));
            // No header in the table names a code page, so the ANSI one is reported, for the
            // Unicode forms as well.
            EXPECT_EQ(header.CodePage(), AnsiCodePage());
        } else {
            // The quick checks answer false or 0 for such a file, while the constructor throws.
            // The exact message is compared, so rewording it breaks this test.
            try {
                TZTOClassBase header(file);
                ADD_FAILURE() << "no exception";
            } catch (const EZTOError& e) {
                EXPECT_STREQ(e.what(), "Cannot read ZTO because of missing header");
            }
        }
    }
    const QString notZip = dir.path() + QStringLiteral("/plain.zto");
    ASSERT_TRUE(test::WriteFileBytes(notZip, "just text"));
    // Neither a file that is no archive nor a path without a file may throw; both are simply no
    // order file.
    EXPECT_FALSE(IsOrderFile(notZip));
    EXPECT_EQ(OrderFileVersion(notZip), 0);
    EXPECT_FALSE(IsOrderFile(dir.path() + QStringLiteral("/absent.zto")));
}

TEST(OrderHeader, SaveKeepsTheFormOfItsVersion)
{
    QTemporaryDir dir;
    // In code page 1250 the bytes \xE1 and \xE8 are á and č. The codepage line in the header tells
    // the reader so.
    const QString v1 = archiveWithComment(dir.path(), QStringLiteral("v1.zto"),
        PC1Encrypt("[order]\r\ncodepage=1250\r\nlastname=Kov\xE1\xE8\r\n", ArchiveCommentKey));
    {
        TZTOClassBase header(v1);
        EXPECT_EQ(header.CodePage(), 1250);
        // The ř of the new name exists in code page 1250 but not in 1252, so saving in the wrong
        // one would lose it. The new text keeps its codepage line.
        header.SetText(
            QStringLiteral("[order]\r\ncodepage=1250\r\nlastname=Dvořák\r\nfilesize=12\r\n"));
        ASSERT_TRUE(header.Save());
    }
    // The ANSI form in the header's own code page, as the oldest readers expect.
    const QByteArray deciphered = PC1Decrypt(GetZipComment(v1).toLatin1(), ArchiveCommentKey);
    // Deciphers with the byte form, not PC1DecryptW: a version 1 header must not turn into the
    // Unicode form when saved.
    EXPECT_EQ(DecodeCodePage(deciphered, 1250),
        QStringLiteral("[order]\r\ncodepage=1250\r\nlastname=Dvořák\r\nfilesize=12\r\n"));
    EXPECT_EQ(OrderFileVersion(v1), 1);
    EXPECT_TRUE(TestZip(v1, ArchivePassword())); // the entries are untouched

    const QString v2 = archiveWithComment(dir.path(), QStringLiteral("v2.zto"),
        PC1EncryptW(QStringLiteral("[order]\r\nversion=2\r\nfilename=\r\n"), ArchiveCommentKey));
    {
        TZTOClassBase header(v2);
        // The replacement hits every filename= in the text. This short header has just one; in a
        // full description original_filename= would match too.
        header.SetText(header.GetText().replace(
            QStringLiteral("filename="), QStringLiteral("filename=Žluť.zto")));
        ASSERT_TRUE(header.Save());
    }
    // A new object reads the file again, so the value comes from disk and not from the header that
    // was edited.
    EXPECT_EQ(TZTOClassBase(v2).ReadValue(QStringLiteral("order"), QStringLiteral("filename")),
        QStringLiteral("Žluť.zto"));

    // A file that went away cannot take the header.
    TZTOClassBase gone(v2);
    // The header was loaded while the file still existed, so it is Save that meets the missing
    // file, and it reports this by returning false.
    QFile::remove(v2);
    EXPECT_FALSE(gone.Save());
}

// Every way an archive's comment is replaced (an order file's header above all), on a disk
// that fills up: the failure is reported and the archive stays byte for byte as it was.
TEST(OrderHeader, ACommentThatDoesNotFitLeavesTheArchiveWhole)
{
    QTemporaryDir dir;
    QFile made(archiveWithComment(dir.path(), QStringLiteral("made.zto"),
        PC1EncryptW(
            QStringLiteral("[order]\r\nversion=2\r\nlastname=Kern\r\n"), ArchiveCommentKey)));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray old = made.readAll();
    // Far more than the 100 spare bytes granted below, yet well under the 65535 bytes a ZIP
    // comment may have, so the disk limit is what stops it.
    const QByteArray longer(3000, 'c');
    const struct {
        const char* name;
        // Returns true when the failure was reported, hence the negated results in the rows.
        std::function<bool(const QString& path)> replaceAndReport;
    } cases[] = {
        {"zip::replaceArchiveComment",
            [&](const QString& path) { return !zip::replaceArchiveComment(path, longer); }},
        {"SetZipComment",
            [&](const QString& path) { return !SetZipComment(path, QString::fromLatin1(longer)); }},
        {"TZTOClassBase::Save",
            [](const QString& path) {
                TZTOClassBase header(path);
                // Appends a message line of 3000 characters, so the enciphered header outgrows the
                // limit as well.
                header.SetText(header.GetText() + QStringLiteral("message=") + QString(3000, u'm')
                    + QStringLiteral("\r\n"));
                return !header.Save();
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit lies 100 bytes above the old size: a copy of the old archive would fit, the
        // one with the longer comment does not.
        test::expectAFullDiskKeepsTheOldFile(
            QStringLiteral("order.zto"), old, rlim_t(old.size() + 100), c.replaceAndReport);
    }
}

} // namespace
} // namespace albumen
