/*
 * Turns the order wizard's answers into the ini text of the archive comment and enciphers it.
 * OrderDescriptionText feeds a DescriptionWriter line by line in a fixed order, and the writer's
 * line() strips line ends from each value it is given. Amounts and the creation time are first put
 * into their stored form by MoneyText and OrderCreatedText. UserCreatedWith stands outside this
 * chain and supplies text for the input's CreatedWith field.
 */
#include "ordering/OrderDescription.h"

#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/UserIni.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace albumen {

namespace {

// A value may hold anything the user typed; none of it may end the line it stands on.
QString neutralised(const QString& value)
{
    QString result = value;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        // Besides the ASCII controls, NEL and the Unicode line and paragraph separators count, as
        // some readers end a line there. One character replaces one, so "a", CR, LF, "b" becomes
        // "a", two blanks, "b".
        if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return result;
}

class DescriptionWriter {
public:
    void line(const char* key, const QString& value)
    {
        m_text += QLatin1String(key) + u'=' + neutralised(value) + QStringLiteral("\r\n");
    }
    void empty(std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            line(key, QString());
    }
    // Unfiltered, so for literals only: typed text passed here could open a line or section of its
    // own.
    void fixed(const char* text) { m_text += QLatin1String(text) + QStringLiteral("\r\n"); }
    QString text() const { return m_text; }

private:
    QString m_text;
};

QString descriptionFileNamePart(const QString& path)
{
    // Either separator counts, whichever comes last. With none both searches give -1, and mid(0)
    // keeps the whole text.
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(slash + 1);
}

} // namespace

QString MoneyText(const QString& shownAmount, const QString& isoCode)
{
    if (shownAmount.isEmpty())
        return {};
    // "12,50 €" with "EUR" gives "12,50 EUR"; without the check above, an empty amount would come
    // out as a blank and the code.
    return shownAmount.section(u' ', 0, 0) + u' ' + isoCode;
}

QString OrderCreatedText(const QDateTime& time, const QLocale& locale)
{
    // The locale's time separator: the first character between the hour and minute fields
    // of its short time format.
    QString separator = QStringLiteral(":");
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour >= 0) {
        qsizetype i = hour;
        while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
            ++i;
        // For "HH:mm" the hour run ends at 2 and the minute is found at 3, giving ":". Quoted
        // literals between the fields lose only their quotes. With nothing between them, or no
        // minute after the hour, ":" stays.
        const qsizetype minute = format.indexOf(u'm', i);
        if (minute > i)
            separator = format.mid(i, minute - i).remove(u'\'');
    }
    // The separator is joined on outside the patterns, because a letter in it, such as "h", would
    // be read as a time field.
    const QString date = time.toString(QStringLiteral("yyyy-MM-dd "));
    return date + time.toString(QStringLiteral("HH")) + separator
        + time.toString(QStringLiteral("mm")) + separator + time.toString(QStringLiteral("ss"));
}

QString UserCreatedWith()
{
    return ReadUserIniString(QStringLiteral("common"), QStringLiteral("application")) + u' '
        + ReadUserIniString(QStringLiteral("common"), QStringLiteral("version"));
}

QString OrderDescriptionText(const TOrderDescriptionInput& input)
{
    DescriptionWriter w;
    w.fixed("[order]");
    w.fixed("version=2");
    w.empty({"orderid"});
    // Two upper-case hex digits: 0 gives "00", 10 gives "0A".
    w.line("productid",
        QStringLiteral("%1").arg(input.ProductCode, 2, 16, QLatin1Char('0')).toUpper());
    w.empty({"filename", "filesize"});
    w.line("original_filename", descriptionFileNamePart(input.ProjectFileName));
    w.empty({"transferip", "transfertime"});
    w.line("created", OrderCreatedText(input.Created, input.Locale));
    w.line("createdwith", input.CreatedWith);
    w.line("title", input.Title);
    if (input.TitleIndex == 2)
        w.line("company", input.Company);
    w.line("lastname", input.LastName);
    w.line("firstname", input.FirstName);
    w.line("address", input.Street);
    w.line("zipcode", input.ZipCode);
    w.line("city", input.City);
    w.line("country", input.Country);
    w.line("email", input.Email);
    w.line("phone", input.Phone);
    w.empty({"del_title", "del_lastname", "del_firstname", "del_address", "del_zipcode", "del_city",
        "del_country"});
    w.fixed("del_options=delivery=0");
    w.line("message", input.Message);
    w.fixed("payment=10");
    w.empty({"paymentoptions", "accountholder", "bank", "banknumber", "accountnumber", "cc_type",
        "cc_owner", "cc_validation", "cc_number", "cc_expireyear", "cc_expiremonth"});
    w.empty({"productno"});
    w.line("productstr", input.ProductDetails);
    w.line("format", QString::number(input.FormatNumber));
    w.line("formatstr", input.FormatDetails);
    w.line("pages", QString::number(input.PageCount));
    // "cover" holds a number for a photo book but the cover's id text for a photo page; another
    // product code gets neither cover nor quantity.
    if (input.ProductCode == 0) {
        w.line("cover", QString::number(input.BindingIndex));
        w.line("quantity", input.QuantityText);
    } else if (input.ProductCode == 1) {
        // The service reads the format a second time among the photo page's product lines.
        w.line("format", QString::number(input.FormatNumber));
        w.line("cover", input.CoverId);
        w.line("papertype", QString::number(input.PaperIndex));
        w.line("quantity", input.QuantityText);
    }
    w.line("coupon", input.Coupon);
    w.line("price", MoneyText(input.PriceShown, input.IsoCode));
    w.fixed("shipping=1.95");
    w.line("bonus", MoneyText(input.BonusShown, input.IsoCode));
    w.line("discount", MoneyText(input.DiscountShown, input.IsoCode));
    w.line("ordervalue", MoneyText(input.OrderValueShown, input.IsoCode));
    w.line("currency", input.IsoCode);
    return w.text();
}

QByteArray WriteOrderDescription(const TOrderDescriptionInput& input)
{
    return PC1EncryptW(OrderDescriptionText(input), ArchiveCommentKey);
}

} // namespace albumen
