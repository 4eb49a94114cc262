/*
 * Builds the texts, file names and links of an order from plain values. Nearly all functions here
 * depend on their arguments alone; the exceptions are PriceLinkUrl, which logs a pattern that
 * fails, and the UploadServiceSection without arguments, which reads the user settings. Input that
 * cannot be used gives an empty or unchanged text, not an exception for the caller.
 */
#include "ordering/wizard/OrderRules.h"

#include "foundation/settings/UserIni.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"

#include <QDir>

namespace albumen {

QString InvoiceSummaryText(const TInvoiceAddress& a)
{
    QString name = a.Title + u' ';
    if (a.TitleIndex == 2)
        name += a.Company + QStringLiteral(" / ");
    name += a.FirstName + u' ' + a.LastName;
    return QStringList{name, a.Street, a.ZipCode + u' ' + a.City, a.Country, a.Email, a.Phone}.join(
        QStringLiteral("\r\n"));
}

QString OrderFileNameFor(const QString& ordersFolder, const QString& prefix,
    const QString& projectFile, const QString& unknownName)
{
    // Stored names may carry either separator whatever system wrote them.
    QString name = projectFile.mid(
        std::max(projectFile.lastIndexOf(u'/'), projectFile.lastIndexOf(u'\\')) + 1);
    // Only the last extension goes: "C:\books\trip.v2.abc" becomes "trip.v2". A name such as
    // ".abc" is left empty and takes `unknownName` below.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.trimmed().isEmpty())
        name = unknownName;
    QString folder = QDir::fromNativeSeparators(ordersFolder);
    while (folder.endsWith(u'/') && folder.size() > 1)
        folder.chop(1);
    return folder + u'/' + prefix + QStringLiteral(" - ") + name + QStringLiteral(".zto");
}

QByteArray ReplaceFirstIgnoringCase(
    const QByteArray& text, const QByteArray& what, const QByteArray& with)
{
    if (what.isEmpty())
        return text;
    // Lower-casing keeps the byte count, so the position found also fits the original text, whose
    // case stays as it was.
    const qsizetype at = text.toLower().indexOf(what.toLower());
    if (at < 0)
        return text;
    QByteArray result = text;
    result.replace(at, what.size(), with);
    return result;
}

QByteArray TextToRtfSource(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(code);
        } else if (code >= 0x20 && code < 0x80) {
            out += char(code);
        } else {
            // RTF takes signed 16-bit numbers; "?" is what a reader without Unicode shows.
            out += "\\u" + QByteArray::number(qint16(code)) + '?';
        }
    }
    return out;
}

QByteArray FillOrderPlaceholders(
    const QByteArray& rtf, TCents orderValue, const QString& currencyText, const QLocale& locale)
{
    // In RTF source a literal brace is written with a backslash, so the placeholders are searched
    // for in that form. A missing placeholder leaves the text unchanged.
    QByteArray result = ReplaceFirstIgnoringCase(
        rtf, "\\{ORDERVALUE\\}", TextToRtfSource(u' ' + FormatAmount(orderValue, locale)));
    return ReplaceFirstIgnoringCase(result, "\\{CURRENCY\\}", TextToRtfSource(currencyText));
}

QString PriceLinkUrl(const QString& pattern, int productCode, int pageCount,
    const QString& languageName, int formatNumber)
{
    if (pattern.isEmpty())
        return {};
    // The width of 2 pads but never cuts: 10 gives "0A" and 300 gives "12C".
    const QString product
        = QStringLiteral("%1").arg(productCode, 2, 16, QLatin1Char('0')).toUpper();
    // The pattern comes from configuration, so a mismatch is logged and costs just the link.
    try {
        return Format(
            pattern, product, pageCount, languageName.toLower(), QString::number(formatNumber));
    } catch (const FormatError& error) {
        DebugLog(QStringLiteral("pricelink \"%1\" does not fit its values: %2")
                     .arg(pattern, QString::fromUtf8(error.what())));
        return {};
    }
}

QString NeutralisedOrderMessage(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        const ushort code = c.unicode();
        // Besides the ASCII controls, this catches the Unicode line breaks: next line, line
        // separator and paragraph separator. Each is replaced one for one, so the length stays the
        // same and CR LF gives two blanks.
        if (code < 0x20 || code == 0x7F || code == 0x85 || code == 0x2028 || code == 0x2029)
            c = u' ';
    }
    return clean;
}

QString CleanOrderMessage(const QString& text)
{
    return NeutralisedOrderMessage(text).left(OrderMessageMaxLength);
}

QString CouponCodeText(const QStringList& groups)
{
    if (groups.size() != 5)
        return {};
    // One blank group voids the whole code, so no partial coupon gets into an order.
    for (const QString& group : groups)
        if (group.trimmed().isEmpty())
            return {};
    QStringList trimmed;
    for (const QString& group : groups)
        trimmed << group.trimmed();
    return trimmed.join(u'-');
}

QString UploadServiceSection(const QString& stagingServerSetting)
{
    // The setting is not trimmed, so even a single blank selects "stagingserver".
    return stagingServerSetting.isEmpty() ? QStringLiteral("upload")
                                          : QStringLiteral("stagingserver");
}

QString UploadServiceSection()
{
    return UploadServiceSection(
        ReadUserIniString(QStringLiteral("common"), QStringLiteral("stagingserver")));
}

} // namespace albumen
