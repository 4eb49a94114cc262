/*
 * Turns stored text into values and back: delimited fields, numbers, hexadecimal colours, quoted
 * text and files. The functions keep no state between calls, and results come back by value except
 * from ReplaceAll and SplitToStrings, which change their argument. Text that does not read as a
 * number or colour gives 0 or the caller's default, while a file that cannot be opened or written
 * throws std::runtime_error. Both file writers go through writeAtomically, and FileToWideString
 * builds on FileToString. The number readers differ in strictness: StrToFloatLenient and
 * TextToFloat pick digits out of other characters, whereas ReadStoredFloat refuses the text at the
 * first character out of place.
 */
#include "foundation/text/StringFields.h"

#include "foundation/text/Numbers.h"
#include "platform/files/SafeFileWriter.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

namespace albumen {

QString PadLeft(const QString& text, int length, QChar character)
{
    return text.size() >= length ? text : text.rightJustified(length, character);
}

QString RemoveChars(const QString& text, const QString& characters)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!characters.contains(c))
            out += c;
    }
    return out;
}

QString KeepChars(const QString& text, const QString& characters)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (characters.contains(c))
            out += c;
    }
    return out;
}

QString WideStringReplace(
    const QString& text, const QString& search, const QString& replacement, int flags)
{
    if (text.isEmpty() || search.isEmpty())
        return text;
    const Qt::CaseSensitivity cs
        = (flags & ReplaceIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The flags are bits and combine: 3 replaces every occurrence and ignores case. Without this
    // bit, only the first match is replaced.
    if (flags & ReplaceAllOccurrences) {
        QString out = text;
        out.replace(search, replacement, cs);
        return out;
    }
    const qsizetype at = text.indexOf(search, 0, cs);
    if (at < 0)
        return text;
    QString out = text;
    out.replace(at, search.size(), replacement);
    return out;
}

void ReplaceAll(QString& text, const QString& search, const QString& replacement, int flags)
{
    text = WideStringReplace(text, search, replacement, flags);
}

QString ReplaceChar(const QString& text, QChar oldCharacter, QChar newCharacter)
{
    QString out = text;
    out.replace(oldCharacter, newCharacter);
    return out;
}

// Counts the changes from separator to token, so leading, trailing and repeated separators add
// nothing. The result is no field number for GetToken: "a;;b" has two tokens here, but GetToken
// finds "b" as field 3.
int CountTokens(const QString& text, const QString& separators)
{
    int count = 0;
    bool inToken = false;
    for (QChar c : text) {
        if (separators.contains(c)) {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++count;
        }
    }
    return count;
}

int IndexOfText(const QString& text, const QStringList& list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int LastPos(const QString& substring, const QString& text)
{
    // An empty substring would match at the end of the text and give a position past the last
    // character.
    if (substring.isEmpty())
        return 0;
    // lastIndexOf is 0-based and gives -1 when nothing matches, so adding 1 yields both the
    // 1-based position and the 0 for absent.
    return static_cast<int>(text.lastIndexOf(substring) + 1);
}

QString LeftStr(const QString& text, int count)
{
    // QString::left returns the whole text for a negative count, so zero and below are caught
    // first; LastChars does the same for right.
    return count <= 0 ? QString() : text.left(count);
}

QString LastChars(const QString& text, int count)
{
    return count <= 0 ? QString() : text.right(count);
}

void SplitToStrings(
    const QString& text, const QString& separator, QStringList& list, bool keepEmpty)
{
    // The list is emptied before the text is read, so neither the text nor the separator may be a
    // reference to one of its entries.
    list.clear();
    // An empty separator matches at every position and would never move the search on, so the text
    // becomes a single piece.
    if (separator.isEmpty()) {
        if (!text.isEmpty())
            list.append(text);
        return;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            break;
        const QString piece = text.mid(start, at - start);
        if (keepEmpty || !piece.isEmpty())
            list.append(piece);
        start = at + separator.size();
    }
    // The rest is added only when characters remain, even with keepEmpty: "a;;b;" gives "a", ""
    // and "b", without a fourth empty piece. Joining the pieces again therefore loses a trailing
    // separator.
    if (start < text.size())
        list.append(text.mid(start));
}

QString JoinStrings(const QStringList& list, const QString& separator, bool keepEmpty)
{
    QString out;
    // Tracks whether a line was joined, which an empty result cannot tell: with keepEmpty, "" and
    // "a" must give ";a", not "a".
    bool first = true;
    for (const QString& line : list) {
        if (line.isEmpty() && !keepEmpty)
            continue;
        if (!first)
            out += separator;
        out += line;
        first = false;
    }
    return out;
}

QByteArray FileToString(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    return file.readAll();
}

namespace {
void writeAtomically(const QString& fileName, const QByteArray& head, const QByteArray& bytes)
{
    SafeFileWriter file(fileName);
    // The steps run in this order and stop at the first failure, so commit is reached only after
    // both writes succeeded.
    if (!file.open() || !file.write(head) || !file.write(bytes) || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
}
} // namespace

void StringToFile(const QString& fileName, const QByteArray& bytes)
{
    writeAtomically(fileName, QByteArray(), bytes);
}

double StrToFloatLenient(const QString& text)
{
    bool negative = false;
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('-'))
            negative = true;
        else if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            kept += QLatin1Char('.');
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            kept += c;
    }
    // Only the last point stays as the decimal one, the earlier ones count as digit grouping:
    // "1.234,56" is "1.234.56" here and becomes "1234.56". Several points without digits shrink to
    // the single "." tested next.
    const qsizetype last = kept.lastIndexOf(QLatin1Char('.'));
    if (last >= 0) {
        QString merged = kept.left(last);
        merged.remove(QLatin1Char('.'));
        kept = merged + kept.mid(last);
    }
    if (kept.isEmpty() || kept == QLatin1String("."))
        return 0;
    if (kept.startsWith(QLatin1Char('.')))
        kept.prepend(QLatin1Char('0'));
    if (kept.endsWith(QLatin1Char('.')))
        kept += QLatin1Char('0');
    const double value = kept.toDouble();
    return negative ? -value : value;
}

// Skips n - 1 separators, then cuts up to the next one. For field 2 of "a;b;c", start is 2 and end
// is 3, which gives "b".
QString GetToken(int n, const QString& text, QChar separator)
{
    if (n < 1)
        return QString();
    qsizetype start = 0;
    for (int field = 1; field < n; ++field) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            return QString();
        start = at + 1;
    }
    const qsizetype end = text.indexOf(separator, start);
    // The last field has no separator after it; a length of -1 makes mid take everything up to the
    // end.
    return text.mid(start, end < 0 ? -1 : end - start);
}

namespace {

// Keeps "-", "." and digits after turning the first "," into "."; then reads the longest
// leading number (sign, digits, point, digits). `ok` is false when nothing is left to read.
double readFilteredNumber(const QString& text, bool& empty)
{
    // Later commas are dropped, not turned into points, so "1,2,3" filters to "1.23". A second
    // point ends the number instead: "1.234,56" becomes "1.234.56" and reads as 1.234, where
    // StrToFloatLenient gives 1234.56. Likewise "3-4" reads as 3, since a minus counts only in
    // front.
    QString filtered;
    filtered.reserve(text.size());
    bool commaSeen = false;
    for (QChar c : text) {
        if (c == QLatin1Char(',') && !commaSeen) {
            commaSeen = true;
            c = QLatin1Char('.');
        }
        if (c == QLatin1Char('-') || c == QLatin1Char('.')
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            filtered += c;
    }
    empty = filtered.isEmpty();
    qsizetype i = 0;
    const qsizetype n = filtered.size();
    if (i < n && filtered[i] == QLatin1Char('-'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < n && filtered[i].isDigit())
        ++i;
    bool haveDigits = i > digitsStart;
    if (i < n && filtered[i] == QLatin1Char('.')) {
        const qsizetype fractionStart = ++i;
        while (i < n && filtered[i].isDigit())
            ++i;
        haveDigits = haveDigits || i > fractionStart;
    }
    if (!haveDigits)
        return 0;
    bool ok = false;
    QString number = filtered.left(i);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    const double value = number.toDouble(&ok);
    // NaN tells the callers that the digits did not convert to a finite double; each of them swaps
    // it for its own fallback, so it does not leave this pair of readers.
    return ok && std::isfinite(value) ? value : std::nan("");
}

} // namespace

double TextToFloat(const QString& text)
{
    bool empty = false;
    const double value = readFilteredNumber(text, empty);
    return std::isnan(value) ? 0 : value;
}

double TextToFloatDef(const QString& text, double defaultValue)
{
    bool empty = false;
    const double value = readFilteredNumber(text, empty);
    return empty || std::isnan(value) ? defaultValue : value;
}

double ReadStoredFloat(const QString& text, double defaultValue)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = trimmed.size();
    if (i < n && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = trimmed[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (!point && (c == QLatin1Char('.') || c == QLatin1Char(',')))
            point = true;
        else
            return defaultValue;
    }
    if (digits == 0)
        return defaultValue;
    QString number = trimmed;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

double GetTokenFloat(int n, const QString& text, QChar separator, double defaultValue)
{
    // A field beyond the last one arrives as empty text, which gives the default as well.
    return TextToFloatDef(GetToken(n, text, separator), defaultValue);
}

QString FloatToStrRound(int decimals, double value)
{
    // Negative decimals, infinities and NaN skip the rounding and are written as they are.
    if (decimals >= 0 && std::isfinite(value)) {
        const double p = std::pow(10.0, decimals);
        const double scaled = value * p;
        // From 2^52 on a double has no fraction left to round, and scaling a large value
        // would overflow to infinity.
        if (std::fabs(scaled) < 4503599627370496.0) {
            double whole = 0;
            const double fraction = std::modf(scaled, &whole);
            // Doubling the fraction makes its whole part 1 (or -1) from one half on, which rounds
            // away from zero: 0.125 to 2 places scales to 12.5, splits into 12 and 0.5, and gives
            // 13 / 100 = 0.13. The sign follows the value, so -2.5 to 0 places gives -3.
            value = (std::trunc(fraction * 2) + whole) / p;
        }
    }
    return FloatToStr(value);
}

QString ColorToHex(TColor color, const QString& prefix)
{
    // Swaps the outer bytes, since TColor has red lowest and the text has it first: 0x00112233
    // gives "332211". The top byte is masked away, and only the digits are upper-cased, not the
    // prefix.
    const quint32 rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    return prefix + QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

QString ColorToHexAlpha(int alpha, TColor color, const QString& prefix)
{
    const quint32 argb = (static_cast<quint32>(alpha & 0xFF) << 24) | ((color & 0xFF) << 16)
        | (color & 0xFF00) | ((color >> 16) & 0xFF);
    // Six is a minimum width, so the alpha part is not padded: alpha 5 with pure red gives
    // "5FF0000". HexToColor32 still reads that as 0x05FF0000.
    return prefix + QStringLiteral("%1").arg(argb, 6, 16, QLatin1Char('0')).toUpper();
}

std::uint32_t HexToColor32(const QString& text, std::uint32_t defaultValue)
{
    if (text.isEmpty())
        return defaultValue;
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('#')) || digits.startsWith(QLatin1Char('$')))
        digits = digits.mid(1);
    // Sixteen hex digits are the most a 64-bit value holds. A lone "#" or "$" ends here with 0, as
    // the default is only for an empty text.
    if (digits.isEmpty() || digits.size() > 16)
        return 0;
    // Lets only plain hex digits through, so a sign, a space or a "0x" in front gives 0.
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return 0;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFull)
        return 0;
    return static_cast<std::uint32_t>(value);
}

TColor HexToColor(const QString& text, TColor defaultValue)
{
    // The default is already a TColor and must be returned here: passed through HexToColor32, it
    // would have its red and blue swapped below.
    if (text.isEmpty())
        return defaultValue;
    const std::uint32_t v = HexToColor32(text, 0);
    // Moves red to the low byte and drops any alpha: "#FF8040" gives 0x004080FF.
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

bool HasPrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString UpperCaseCharAt(const QString& text, int position)
{
    if (position <= 0 || position > text.size())
        return text;
    QString out = text;
    out[position - 1] = out[position - 1].toUpper();
    return out;
}

QString RemoveLastChar(const QString& text)
{
    return text.isEmpty() ? text : text.left(text.size() - 1);
}

QString RemoveQuotes(const QString& text, QChar quote)
{
    if (text.isEmpty() || text.front() != quote || text.back() != quote)
        return text;
    // A text that is just one quote character counts as both its start and end, and becomes empty.
    QString out = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    // Runs backwards so that a removal does not shift the places still to be checked. After a pair
    // it steps over both characters; with a step of one, the remaining quote would pair again and
    // four quotes would shrink to one instead of two.
    for (qsizetype i = out.size() - 1; i >= 1;) {
        if (out[i] == quote && out[i - 1] == quote) {
            out.remove(i, 1);
            i -= 2;
        } else {
            --i;
        }
    }
    return out;
}

QString FileToWideString(const QString& fileName)
{
    const QByteArray bytes = FileToString(fileName);
    if (bytes.size() < 3)
        return QString();
    // The two leading bytes are left out and an odd last byte is ignored: a file of 7 bytes gives
    // 2 characters.
    const qsizetype count = (bytes.size() - 2) / 2;
    QString out(count, Qt::Uninitialized);
    // Unsigned bytes keep values from 0x80 up from turning negative when they are combined, and
    // the shift puts the low byte first on any processor.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
    for (qsizetype i = 0; i < count; ++i)
        out[i] = QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    return out;
}

void WideStringToFile(const QString& fileName, const QString& text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
    // An empty text still writes these two bytes, which FileToWideString reads back as empty text.
    writeAtomically(fileName, QByteArray("\xFF\xFE", 2), bytes);
}

bool IsMailAddressChars(const QString& text)
{
    // An empty text passes, so callers that need characters must test for that themselves.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = u == '-' || u == '.' || u == '@' || u == '_' || (u >= '0' && u <= '9')
            || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!ok)
            return false;
    }
    return true;
}

bool IsValidMailAddress(const QString& text)
{
    if (text.contains(QLatin1String("@.")) || text.contains(QLatin1String("..")))
        return false;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0 || !IsMailAddressChars(text))
        return false;
    const QString local = text.left(at);
    const QString domain = text.mid(at + 1);
    if (local.isEmpty() || domain.size() <= 3)
        return false;
    const qsizetype dot = domain.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString top = domain.mid(dot + 1);
    if (top.size() < 2 || top.size() > 4)
        return false;
    return IsMailAddressChars(local) && IsMailAddressChars(top);
}

} // namespace albumen
