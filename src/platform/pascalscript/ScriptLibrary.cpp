/*
 * Builds the table of Pascal routines that scripts can call and the text and number conversions
 * behind them. Each entry pairs a declaration string with a C++ function that reads its arguments
 * by position from a HostCall, works through the helpers above it and returns a Value; bad input
 * leaves as a script exception instead of a return code. The table is built on first request and
 * then shared, as is one random generator. Real numbers become text through scientificDigits, so
 * the formatting routines share one rounding rule. A separate installer gives the base object and
 * exception classes their constructors, methods and Message property.
 */
#include "platform/pascalscript/ScriptLibrary.h"

#include "platform/pascalscript/ScriptRuntime.h"

#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace albumen::pascalscript {

namespace {

// Does not return, so callers can use it as the last statement of a failing branch without
// supplying a result.
[[noreturn]] void convertError(const QString& message)
{
    raiseScriptError(QStringLiteral("EConvertError"), message);
}

QString str(const Value& v)
{
    return valueToString(v);
}

// Digits and decimal exponent of |v| rounded to `digits` significant digits, halves away
// from zero as the Pascal run times round decimal text ("%.2f" of 0.125 is "0.13").
void scientificDigits(double v, int digits, QString& mantissa, int& exponent)
{
    // Printing 41 significant digits first and rounding the text afterwards keeps the C library's
    // own rounding out of the result. The stored binary value decides: 2.675 is really 2.67499...,
    // so three digits give 267, not 268. The value must be finite, since "inf" or "nan" has no
    // exponent to split off; callers test that beforehand.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.40e", std::fabs(v));
    const QString s = QString::fromLatin1(buffer);
    const int e = s.indexOf(QLatin1Char('e'));
    QString all = s.left(e);
    all.remove(QLatin1Char('.'));
    exponent = s.mid(e + 1).toInt();
    // Reached when the wanted last place lies above the first digit. For 0.006 at two decimals
    // fixedText asks for 0 digits; the leading 6 rounds up, giving mantissa "1" with exponent -2,
    // which is 0.01. A leading 4 would leave the mantissa empty, meaning zero.
    if (digits <= 0) {
        // Nothing kept: the value rounds to one unit of the next higher place, or to zero.
        const bool up = all[0] >= QLatin1Char('5');
        mantissa = up ? QStringLiteral("1") : QString();
        if (up)
            exponent += 1;
        return;
    }
    // More digits wanted than were printed, as with 1e30 at 18 decimals, which needs 49. The tail
    // is filled with zeros so the mantissa still has the requested length.
    if (digits >= all.size()) {
        mantissa = all + QString(digits - all.size(), QLatin1Char('0'));
        return;
    }
    mantissa = all.left(digits);
    if (all[digits] >= QLatin1Char('5')) {
        // Carries the round-up leftwards through nines. 9.996 at three digits keeps "999"; the 6
        // turns it into "000", i runs below zero, and the result becomes "100" with the exponent
        // raised by one, that is 10.0. The mantissa length stays the same.
        int i = digits - 1;
        while (i >= 0 && mantissa[i] == QLatin1Char('9')) {
            mantissa[i] = QLatin1Char('0');
            --i;
        }
        if (i < 0) {
            mantissa.prepend(QLatin1Char('1'));
            mantissa.chop(1);
            exponent += 1;
        } else {
            mantissa[i] = QChar(mantissa[i].unicode() + 1);
        }
    }
}

// Meant for values that failed std::isfinite: a finite number would come out as an infinity here.
// The sign of a NaN is ignored.
QString specialReal(double v)
{
    if (std::isnan(v))
        return QStringLiteral("Nan");
    return v > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
}

// Str(x:0:digits): fixed notation, halves rounded away from zero; "-0.00" loses its sign.
QString fixedText(double v, int digits)
{
    if (!std::isfinite(v))
        return specialReal(v);
    // Out-of-range requests are clamped rather than refused, so a negative count gives no decimals
    // and a large one gives 18.
    digits = std::clamp(digits, 0, 18);
    QString intPart = QStringLiteral("0"), frac(digits, QLatin1Char('0'));
    if (v != 0) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.40e", std::fabs(v));
        // The decimal exponent is needed first because it decides how many significant digits
        // reach the last decimal place. For 123.456 at two decimals e is 2, so 2 + 1 + 2 = 5
        // digits are kept: "12346", later split into "123" and "46".
        const int e = QString::fromLatin1(buffer).section(QLatin1Char('e'), 1).toInt();
        QString mantissa;
        int exponent = 0;
        scientificDigits(v, e + 1 + digits, mantissa, exponent);
        // An empty mantissa means the value rounded away completely; the preset "0" and zero
        // decimals then stand.
        if (!mantissa.isEmpty()) {
            // mantissa holds the digits from 10^exponent down to 10^-digits.
            const int intDigits = exponent + 1;
            QString all = mantissa;
            // A carry adds an integer digit without lengthening the mantissa. 9.996 at two
            // decimals yields "100" with exponent 1, so four digits are needed and one zero is
            // added, giving "10.00".
            while (all.size() < intDigits + digits)
                all += QLatin1Char('0');
            if (intDigits <= 0) {
                // Values below one need the zeros between the point and the first digit. 0.05 at
                // two decimals arrives as "5" with exponent -2, so intDigits is -1 and two zeros
                // go in front: "005" splits into "0" and "05".
                all = QString(1 - intDigits, QLatin1Char('0')) + all;
                intPart = all.left(1);
                frac = all.mid(1);
            } else {
                intPart = all.left(intDigits);
                frac = all.mid(intDigits);
            }
            while (frac.size() < digits)
                frac += QLatin1Char('0');
            // Cuts a rounded-up unit that sits below the last wanted decimal. 0.0005 at two
            // decimals comes back as "1" with exponent -3, giving the fraction "001", which must
            // shrink to "00".
            frac.truncate(digits);
        }
    }
    QString r = intPart;
    if (digits > 0)
        r += QLatin1Char('.') + frac;
    // The sign is decided on the finished digits, not on v, because -0.001 at two decimals has
    // become "0.00" by now.
    bool zero = true;
    for (QChar ch : r)
        if (ch.isDigit() && ch != QLatin1Char('0'))
            zero = false;
    if (v < 0 && !zero)
        r.prepend(QLatin1Char('-'));
    return r;
}

// Scientific notation with a fixed number of significant digits; trailing zeros are kept. The
// exponent has a sign and at least expDigits digits, with that minimum capped at 4. 1234.5 with
// precision 4 and expDigits 3 gives "1.235E+003".
QString exponentText(double v, int precision, int expDigits)
{
    if (!std::isfinite(v))
        return specialReal(v);
    // A precision outside 1 to 15 means the full 15 digits, not the nearest limit.
    if (precision < 1 || precision > 15)
        precision = 15;
    QString mantissa;
    int e = 0;
    scientificDigits(v, precision, mantissa, e);
    if (v == 0)
        e = 0;
    QString r = v < 0 ? QStringLiteral("-") : QString();
    r += mantissa.left(1);
    if (mantissa.size() > 1)
        r += QLatin1Char('.') + mantissa.mid(1);
    QString ed = QString::number(std::abs(e));
    while (ed.size() < std::min(expDigits, 4))
        ed.prepend(QLatin1Char('0'));
    r += QLatin1Char('E');
    r += QLatin1Char(e < 0 ? '-' : '+');
    r += ed;
    return r;
}

// Fixed notation with commas between thousands, built by editing the finished fixedText result, so
// rounding has already happened before digits are grouped.
QString numberText(double v, int digits)
{
    QString s = fixedText(v, digits);
    if (!std::isfinite(v))
        return s;
    int p = s.indexOf(QLatin1Char('.'));
    if (p < 0)
        p = s.size();
    // Commas go in from the right so earlier positions stay valid. In "-1234567.89" the point is
    // at 8, so commas land at 5 and 2, giving "-1,234,567.89". Stopping above start prevents a
    // comma directly after the minus sign, as in "-123,456.00".
    const int start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (int i = p - 3; i > start; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

// Shared by FloatToStrF and formatText, which both pass the format as a number: 0 general, 1
// scientific, 2 fixed, 3 with thousands, anything else currency. Digits means decimals for the
// last three, where a negative count selects 2, but the minimum exponent width for scientific.
// General ignores it.
QString floatFormat(double v, int format, int precision, int digits)
{
    switch (format) {
    case 0:
        return floatToText(v, precision < 1 || precision > 15 ? 15 : precision);
    case 1:
        return exponentText(v, precision, digits);
    case 2:
        return fixedText(v, digits < 0 ? 2 : std::min(digits, 18));
    case 3:
        return numberText(v, digits < 0 ? 2 : std::min(digits, 15));
    default: { // currency: the run time's fixed settings put "$" after the number
        // The number is formatted without its sign so that the minus can go in front and the "$"
        // behind: -1234.5 becomes "-1,234.50$".
        const QString n = numberText(std::fabs(v), digits < 0 ? 2 : std::min(digits, 15));
        return v < 0 ? QStringLiteral("-%1$").arg(n) : n + QLatin1Char('$');
    }
    }
}

// FormatFloat: sections separated by ";" (positive;negative;zero), digit placeholders
// "0" and "#", "." and ",", an exponent "E+0", and quoted literals.
QString formatFloatText(const QString& pattern, double v)
{
    if (!std::isfinite(v))
        return specialReal(v);
    // Splits at semicolons outside quotes. The quote marks stay in the sections because both later
    // passes over the chosen section have to recognise the quoted parts again.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar ch : pattern) {
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
                cur += ch;
            } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
                quote = ch;
                cur += ch;
            } else if (ch == QLatin1Char(';')) {
                sections << cur;
                cur.clear();
            } else {
                cur += ch;
            }
        }
        sections << cur;
    }
    QString section = sections[0];
    bool negativeSection = false;
    // A non-empty second section takes over negative values and supplies its own marking, so the
    // number is printed without a minus: -5 with "0.00;(0.00)" gives "(5.00)". With an empty
    // second section the first one is used and the sign stays.
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        negativeSection = true;
    }
    // A section without any text has no placeholders to follow, so the value is written in general
    // notation.
    if (section.isEmpty())
        return floatToText(v);
    // Analyse the placeholders.
    int intZeros = 0, intDigits = 0, fracZeros = 0, fracHashes = 0;
    bool seenPoint = false, thousands = false, scientific = false;
    int expDigits = 0;
    bool expPlus = false;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            quote = ch;
            continue;
        }
        if (scientific)
            continue;
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            if (seenPoint) {
                if (ch == QLatin1Char('0')) {
                    // A "0" after some "#" makes those places mandatory too, since digits cannot
                    // be skipped in the middle. "0.0#0" ends with three fixed decimals and no
                    // optional ones.
                    fracZeros += 1 + fracHashes;
                    fracHashes = 0;
                } else
                    ++fracHashes;
            } else {
                ++intDigits;
                // Once a "0" has appeared, later integer placeholders count as mandatory as well:
                // "#0#" has three digit places, two of them forced.
                if (ch == QLatin1Char('0') || intZeros > 0)
                    ++intZeros;
            }
        } else if (ch == QLatin1Char('.')) {
            seenPoint = true;
        } else if (ch == QLatin1Char(',')) {
            // The position of the comma does not matter; a single unquoted one turns on grouping
            // for the whole integer part.
            thousands = true;
        } else if ((ch == QLatin1Char('E') || ch == QLatin1Char('e')) && i + 1 < section.size()
            && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'))) {
            // The zeros after the sign give the minimum exponent width. "E+" prints a plus for
            // non-negative exponents, while "E-" prints a sign just for negative ones. From here
            // on the loop skips the rest of the section, so those zeros are not counted as digit
            // places.
            scientific = true;
            expPlus = section[i + 1] == QLatin1Char('+');
            int j = i + 2;
            while (j < section.size() && section[j] == QLatin1Char('0')) {
                ++expDigits;
                ++j;
            }
        }
    }
    const int fracDigits = fracZeros + fracHashes;
    QString number;
    const double a = negativeSection ? std::fabs(v) : v;
    if (scientific) {
        // The number of integer placeholders sets how many digits stand before the point, and the
        // exponent is lowered to match. 1234.5 with "00.0E+00" keeps "123"; two digits go in
        // front, the exponent drops from 3 to 2, and the result is "12.3E+02".
        const int digits = std::max(1, intDigits) + fracDigits;
        QString mantissa;
        int e = 0;
        scientificDigits(a, digits, mantissa, e);
        if (a == 0)
            e = 0;
        const int intCount = std::max(1, intDigits);
        e -= intCount - 1;
        QString intPart = mantissa.left(intCount);
        QString frac = mantissa.mid(intCount);
        // Zeros are dropped from the end down to the mandatory decimals, which is what separates
        // "#" from "0" behind the point.
        while (frac.size() > fracZeros && frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        number = (a < 0 ? QStringLiteral("-") : QString()) + intPart
            + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
        QString ed = QString::number(std::abs(e));
        ed = ed.rightJustified(expDigits, QLatin1Char('0'));
        number += QLatin1Char('E')
            + (e < 0          ? QStringLiteral("-")
                    : expPlus ? QStringLiteral("+")
                              : QString())
            + ed;
    } else {
        // Rounding works on the magnitude, because fixedText removes the sign of a result that
        // becomes zero and the sign is needed further down.
        QString s = fixedText(std::fabs(a), fracDigits);
        const bool neg = a < 0;
        QString intPart = s.section(QLatin1Char('.'), 0, 0);
        QString frac = s.contains(QLatin1Char('.')) ? s.section(QLatin1Char('.'), 1) : QString();
        while (frac.size() > fracZeros && frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        // Without a mandatory integer digit the lone zero disappears, so 0.5 with "#.##" is
        // written as ".5".
        if (intPart == QLatin1String("0") && intZeros == 0)
            intPart.clear();
        // Padding comes before grouping so that filler zeros get commas too: 7 with "0,000" is
        // padded to "0007" and then becomes "0,007".
        intPart = intPart.rightJustified(intZeros, QLatin1Char('0'));
        if (thousands)
            for (int i = intPart.size() - 3; i > 0; i -= 3)
                intPart.insert(i, QLatin1Char(','));
        number = intPart + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
        // A negative value keeps its sign even when it rounds to zero ("-0.00").
        if (neg && !negativeSection)
            number.prepend(QLatin1Char('-'));
        if (number.isEmpty())
            number = QString();
    }
    // Re-assemble: literals before the first placeholder, the number, literals after.
    QString before, after;
    // Once the first placeholder has been met, further literal characters collect behind the
    // complete number; the number itself is never split. Quote marks are dropped here and their
    // contents copied unchanged, even if they contain "0" or "#".
    bool placed = false;
    quote = QChar();
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        if (!quote.isNull()) {
            if (ch == quote) {
                quote = QChar();
                continue;
            }
            (placed ? after : before) += ch;
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            quote = ch;
            continue;
        }
        const bool placeholder = ch == QLatin1Char('0') || ch == QLatin1Char('#')
            || ch == QLatin1Char('.') || ch == QLatin1Char(',');
        if (placeholder) {
            placed = true;
            continue;
        }
        // Has to recognise the same exponent marker as the analysis pass. Otherwise its letter,
        // sign and zeros would be copied into the output as literals next to the exponent already
        // in number.
        if ((ch == QLatin1Char('E') || ch == QLatin1Char('e')) && scientific
            && i + 1 < section.size()
            && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'))) {
            placed = true;
            ++i;
            while (i + 1 < section.size() && section[i + 1] == QLatin1Char('0'))
                ++i;
            continue;
        }
        (placed ? after : before) += ch;
    }
    return before + number + after;
}

// Covers the space and the control characters below it, such as tab and line breaks. Wider Unicode
// blanks, for instance the no-break space, are kept by the trimming routines.
bool isBlank(QChar c)
{
    return c.unicode() <= ' ';
}

QString trimLeft(const QString& s)
{
    int i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.mid(i);
}
QString trimRight(const QString& s)
{
    int i = s.size();
    while (i > 0 && isBlank(s[i - 1]))
        --i;
    return s.left(i);
}

// Changes nothing but a to z, so "é" stays as it is. UpperCase, CompareText and SameText depend on
// this; the Ansi and Wide routines use the Unicode mapping below.
QString asciiUpper(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}
// The Windows case mapping: character by character, so a text keeps its length ("ß" has
// no single upper-case letter and stays).
template <typename Map>
QString mapEachCharacter(const QString& s, Map map)
{
    QString r = s;
    for (qsizetype i = 0; i < r.size(); ++i) {
        // A character outside the basic plane occupies two units and has to be mapped as one code
        // point, since neither half has a case of its own. The result is written back just when it
        // also needs two units, which keeps the length unchanged.
        if (r[i].isHighSurrogate() && i + 1 < r.size() && r[i + 1].isLowSurrogate()) {
            const char32_t mapped = map(QChar::surrogateToUcs4(r[i], r[i + 1]));
            if (QChar::requiresSurrogates(mapped)) {
                r[i] = QChar::highSurrogate(mapped);
                r[i + 1] = QChar::lowSurrogate(mapped);
            }
            ++i;
            continue;
        }
        const char32_t mapped = map(char32_t(r[i].unicode()));
        // A mapping that no longer fits into one unit is dropped and the original character stays,
        // again to preserve the length.
        if (!QChar::requiresSurrogates(mapped))
            r[i] = QChar(char16_t(mapped));
    }
    return r;
}
QString charwiseUpper(const QString& s)
{
    return mapEachCharacter(s, [](char32_t c) { return QChar::toUpper(c); });
}
QString charwiseLower(const QString& s)
{
    return mapEachCharacter(s, [](char32_t c) { return QChar::toLower(c); });
}
QString asciiLower(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

// Compares UTF-16 units and returns the difference, not merely its sign: "a" against "c" gives -2.
// If one text is the beginning of the other, the lengths decide, so "abc" against "ab" gives 1.
int compareOrdinal(const QString& a, const QString& b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int(a[i].unicode()) - int(b[i].unicode());
    return int(a.size()) - int(b.size());
}

// QString::localeAwareCompare promises just the sign of its result, so the Ansi comparisons pass
// it through here to give scripts a stable -1, 0 or 1.
int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// One generator serves both Random overloads and Randomize. It is seeded from the global generator
// on first use, so sequences differ between runs even if a script does not call Randomize.
QRandomGenerator& scriptRandom()
{
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    return generator;
}

Value text(const QString& s)
{
    return Value::fromString(s);
}

// With narrow set, a number that parses but does not fit 32 bits is refused like malformed text:
// "2147483648" raises EConvertError for StrToInt and is accepted by StrToInt64.
qint64 strToInt(const QString& s, bool narrow)
{
    qint64 v = 0;
    if (!textToInteger(s, v) || (narrow && (v < INT32_MIN || v > INT32_MAX)))
        convertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

double strToFloat(const QString& s)
{
    double d = 0;
    if (!textToReal(s, d))
        convertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return d;
}

// Maps an exception to the number ExceptionType reports, which is also an index into errorTexts. A
// code stored in the exception wins, then the class name, then a math ancestor; what remains is
// 20. The instance is cast without a check, so an exception object must carry an ExceptionInstance
// or none at all.
int exceptionCode(const ScriptException& e)
{
    const ObjectData* o = e.object.object();
    if (o && o->instance) {
        const auto* x = static_cast<const ExceptionInstance*>(o->instance.get());
        // A negative errorCode means that no code was assigned, and the class then decides.
        if (x->errorCode >= 0)
            return x->errorCode;
    }
    const QString c = e.className();
    // These names are tested before the ancestor walk so that division by zero keeps its own code
    // even where its class descends from EMathError.
    if (c == QLatin1String("EDivByZero") || c == QLatin1String("EZeroDivide"))
        return 15; // ErDivideByZero
    if (c == QLatin1String("ERangeError"))
        return 10; // ErOutOfRange
    if (o && o->classInfo) {
        // The walk starts at the class itself, so EMathError and its descendants, however deep,
        // get the same code.
        for (const ClassInfo* ci = o->classInfo; ci; ci = ci->parent)
            if (ci->name == QLatin1String("EMathError"))
                return 16; // ErMathError
    }
    return 20; // erException
}

// The position is the code: ExceptionToString indexes this array directly and checks against 25,
// the number of entries. Inserting, removing or reordering a text changes the meaning of the codes
// returned by exceptionCode.
const char* const errorTexts[] = {"No Error", "Cannot Import", "Invalid Type", "Internal error",
    "Invalid Header", "Invalid Opcode", "Invalid Opcode Parameter", "no Main Proc",
    "Out of Global Vars range", "Out of Proc Range", "Out Of Range", "Out Of Stack Range",
    "Type Mismatch", "Unexpected End Of File", "Version error", "divide by Zero", "Math error",
    "Could not call proc", "Out of Record Fields Range", "Out Of Memory", "Exception",
    "Null Pointer Exception", "Null variant error", "Interface not supported", "Custom Error"};

// Collects the declarations with their functions. The index passed to c.string, c.integer and the
// like is the zero-based position of the parameter in the declaration, counted across groups such
// as "S1, S2", so changing a declaration means changing the indexes in its function. Overloads are
// simply separate entries with the same name.
std::vector<LibraryFunction> buildLibrary()
{
    std::vector<LibraryFunction> l;
    auto add = [&](const char* decl, HostFunction f) {
        l.push_back({QString::fromLatin1(decl), std::move(f)});
    };

    // ---- conversion ----
    add("function IntToStr(Value: Int64): string",
        [](HostCall& c) { return text(QString::number(c.integer(0))); });
    add("function StrToInt(const S: string): Integer",
        [](HostCall& c) { return integer(strToInt(c.string(0), true)); });
    add("function StrToInt64(const S: string): Int64",
        [](HostCall& c) { return integer(strToInt(c.string(0), false)); });
    // A number outside the 32-bit range counts as unusable and yields the default, just like text
    // that is no number.
    add("function StrToIntDef(const S: string; Default: Integer): Integer", [](HostCall& c) {
        qint64 v = 0;
        return integer(
            textToInteger(c.string(0), v) && v >= INT32_MIN && v <= INT32_MAX ? v : c.integer(1));
    });
    add("function StrToInt64Def(const S: string; Default: Int64): Int64", [](HostCall& c) {
        qint64 v = 0;
        return integer(textToInteger(c.string(0), v) ? v : c.integer(1));
    });
    // The out parameter is written on success alone; after a failure the script's variable keeps
    // what the call found in it.
    add("function TryStrToInt(const S: string; out Value: Integer): Boolean", [](HostCall& c) {
        qint64 v = 0;
        const bool ok = textToInteger(c.string(0), v) && v >= INT32_MIN && v <= INT32_MAX;
        if (ok)
            c.setInteger(1, v);
        return boolean(ok);
    });
    add("function StrToFloat(const S: string): Extended",
        [](HostCall& c) { return real(strToFloat(c.string(0))); });
    add("function StrToFloatDef(const S: string; const Default: Extended): Extended",
        [](HostCall& c) {
            double d = 0;
            return real(textToReal(c.string(0), d) ? d : c.real(1));
        });
    add("function TryStrToFloat(const S: string; out Value: Extended): Boolean", [](HostCall& c) {
        double d = 0;
        const bool ok = textToReal(c.string(0), d);
        if (ok)
            c.setReal(1, d);
        return boolean(ok);
    });
    add("function TryStrToFloat(const S: string; out Value: Double): Boolean", [](HostCall& c) {
        double d = 0;
        const bool ok = textToReal(c.string(0), d);
        if (ok)
            c.setReal(1, d);
        return boolean(ok);
    });
    add("function FloatToStr(Value: Extended): string",
        [](HostCall& c) { return text(floatToText(c.real(0))); });
    add("function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): "
        "string",
        [](HostCall& c) {
            return text(
                floatFormat(c.real(0), int(c.integer(1)), int(c.integer(2)), int(c.integer(3))));
        });
    add("function FormatFloat(const Format: string; Value: Extended): string",
        [](HostCall& c) { return text(formatFloatText(c.string(0), c.real(1))); });
    add("function IntToHex(Value: Integer; Digits: Integer): string", [](HostCall& c) {
        // The cast to 32 bits gives negative numbers their eight-digit form: -1 becomes
        // "FFFFFFFF". The Int64 overload below gives sixteen digits for the same value.
        QString s = QString::number(quint32(c.integer(0)), 16)
                        .toUpper(); // 32 bits, as the Integer overload
        // The width comes from the script, so it is checked before padding allocates a text of
        // that size. Padding lengthens and does not cut, so a number with more digits than asked
        // for is returned whole.
        checkTextLength(c.integer(1));
        s = s.rightJustified(int(std::max<qint64>(c.integer(1), 0)), QLatin1Char('0'));
        return text(s);
    });
    add("function IntToHex(Value: Int64; Digits: Integer): string", [](HostCall& c) {
        QString s = QString::number(quint64(c.integer(0)), 16).toUpper();
        checkTextLength(c.integer(1));
        s = s.rightJustified(int(std::max<qint64>(c.integer(1), 0)), QLatin1Char('0'));
        return text(s);
    });
    // Without the second argument the result is numeric text, "-1" for true and "0" for false; the
    // words appear when UseBoolStrs is true.
    add("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string", [](HostCall& c) {
        if (c.boolean(1))
            return text(c.boolean(0) ? QStringLiteral("True") : QStringLiteral("False"));
        return text(c.boolean(0) ? QStringLiteral("-1") : QStringLiteral("0"));
    });
    // The two words are tried first in any letter case, then any real number, where zero is false
    // and everything else true: "0.0" gives False and "2" gives True. Other text raises
    // EConvertError.
    add("function StrToBool(const S: string): Boolean", [](HostCall& c) {
        const QString s = c.string(0).trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return boolean(true);
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return boolean(false);
        double d = 0;
        if (textToReal(s, d))
            return boolean(d != 0);
        convertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    });
    add("function VarToStr(const V: Variant): string",
        [](HostCall& c) { return text(str(c.argument(0))); });
    add("function VarIsNull(const V: Variant): Boolean",
        [](HostCall& c) { return boolean(c.argument(0).tag == ValueTag::Null); });
    add("function VarIsEmpty(const V: Variant): Boolean",
        [](HostCall& c) { return boolean(c.argument(0).tag == ValueTag::Empty); });
    add("function Format(const Fmt: string; const Args: array of const): string", [](HostCall& c) {
        // A missing array is treated as an empty argument list, so a format without placeholders
        // still works.
        const ArrayData* a = c.argument(1).array();
        static const std::vector<Value> none;
        return text(formatText(c.string(0), a ? a->items : none));
    });

    // ---- strings ----
    add("function UpperCase(const S: string): string",
        [](HostCall& c) { return text(asciiUpper(c.string(0))); });
    add("function LowerCase(const S: string): string",
        [](HostCall& c) { return text(asciiLower(c.string(0))); });
    add("function AnsiUpperCase(const S: string): string",
        [](HostCall& c) { return text(charwiseUpper(c.string(0))); });
    add("function AnsiLowerCase(const S: string): string",
        [](HostCall& c) { return text(charwiseLower(c.string(0))); });
    add("function WideUpperCase(const S: WideString): WideString",
        [](HostCall& c) { return text(charwiseUpper(c.string(0))); });
    add("function WideLowerCase(const S: WideString): WideString",
        [](HostCall& c) { return text(charwiseLower(c.string(0))); });
    add("function UpCase(C: Char): Char", [](HostCall& c) {
        const qint64 ch = c.integer(0);
        return Value::fromChar(char16_t(ch >= 'a' && ch <= 'z' ? ch - 32 : ch));
    });
    add("function Trim(const S: string): string",
        [](HostCall& c) { return text(trimRight(trimLeft(c.string(0)))); });
    add("function TrimLeft(const S: string): string",
        [](HostCall& c) { return text(trimLeft(c.string(0))); });
    add("function TrimRight(const S: string): string",
        [](HostCall& c) { return text(trimRight(c.string(0))); });
    // Positions count from 1 and 0 means not found, which is indexOf's -1 plus one. The empty
    // search text needs its own test because indexOf would find it at the start and the result
    // would be 1.
    add("function Pos(const SubStr, S: string): Integer", [](HostCall& c) {
        const QString sub = c.string(0);
        return integer(sub.isEmpty() ? 0 : c.string(1).indexOf(sub) + 1);
    });
    add("function AnsiPos(const SubStr, S: string): Integer", [](HostCall& c) {
        const QString sub = c.string(0);
        return integer(sub.isEmpty() ? 0 : c.string(1).indexOf(sub) + 1);
    });
    // The result counts from the start of S, not from Offset: searching "a" in "banana" from 3
    // gives 4. An offset outside the text gives 0 instead of an error.
    add("function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer", [](HostCall& c) {
        const QString sub = c.string(0), s = c.string(1);
        const qint64 from = c.integer(2);
        if (sub.isEmpty() || from < 1 || from > s.size())
            return integer(0);
        return integer(s.indexOf(sub, int(from - 1)) + 1);
    });
    // Edits the caller's variable through c.target. A start outside the text or a count below 1
    // leaves it unchanged, and the count is limited to what is there: deleting 10 characters from
    // position 5 of "abcdef" removes "ef".
    add("procedure Delete(var S: string; Index, Count: Integer)", [](HostCall& c) {
        Value& s = c.target(0);
        const qint64 index = c.integer(1), count = c.integer(2);
        if (index >= 1 && index <= s.text.size() && count > 0)
            s.text.remove(int(index - 1), int(std::min<qint64>(count, s.text.size() - index + 1)));
        return Value();
    });
    add("procedure Insert(const Source: string; var S: string; Index: Integer)", [](HostCall& c) {
        Value& s = c.target(1);
        qint64 index = c.integer(2);
        // The position is moved into the valid range instead of being refused, so 0 or less
        // inserts at the front and a position past the end appends.
        index = std::clamp<qint64>(index, 1, s.text.size() + 1);
        checkTextLength(qint64(s.text.size()) + c.string(0).size());
        s.text.insert(int(index - 1), c.string(0));
        // The text field was changed directly, so the tag is set to say that the variable now
        // holds a string.
        s.tag = ValueTag::String;
        return Value();
    });
    add("function StringOfChar(C: Char; Count: Integer): string", [](HostCall& c) {
        checkTextLength(c.integer(1));
        return text(QString(int(std::max<qint64>(c.integer(1), 0)), QChar(char16_t(c.integer(0)))));
    });
    add("function Replicate(C: Char; I: Integer): string", [](HostCall& c) {
        checkTextLength(c.integer(1));
        return text(QString(int(std::max<qint64>(c.integer(1), 0)), QChar(char16_t(c.integer(0)))));
    });
    add("function DupeString(const AText: string; ACount: Integer): string", [](HostCall& c) {
        // The product is formed in 64 bits and checked before the count is narrowed to int and the
        // repeated text is allocated.
        checkTextLength(c.string(0).size() * std::max<qint64>(c.integer(1), 0));
        return text(c.string(0).repeated(int(std::max<qint64>(c.integer(1), 0))));
    });
    add("function ReverseString(const S: string): string", [](HostCall& c) {
        QString s = c.string(0);
        std::reverse(s.begin(), s.end());
        return text(s);
    });
    add("function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): "
        "string",
        [](HostCall& c) {
            const QString s = c.string(0), from = c.string(1), to = c.string(2);
            const SetData* flags = c.argument(3).set();
            // Bit 0 of the flag set asks for all occurrences and bit 1 for ignoring case. No set
            // at all means one case-sensitive replacement.
            const bool all = flags && flags->bits.test(0);
            const Qt::CaseSensitivity cs
                = flags && flags->bits.test(1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // An empty pattern matches everywhere without moving pos forward, so with all
            // occurrences requested the loop below would not end.
            if (from.isEmpty())
                return text(s);
            QString r;
            int pos = 0;
            for (;;) {
                const int hit = s.indexOf(from, pos, cs);
                if (hit < 0)
                    break;
                checkTextLength(qint64(r.size()) + (hit - pos) + to.size());
                r += s.mid(pos, hit - pos) + to;
                // Continues behind the match in the source text, so inserted text is not searched
                // again. Replacing each "a" in "aba" by "aa" gives "aabaa" and then stops.
                pos = hit + from.size();
                if (!all)
                    break;
            }
            return text(r + s.mid(pos));
        });
    add("function CompareStr(const S1, S2: string): Integer",
        [](HostCall& c) { return integer(compareOrdinal(c.string(0), c.string(1))); });
    // Folding to upper case rather than lower affects the order of characters between the two
    // alphabets: "_" (95) sorts after "a", which is compared as "A" (65).
    add("function CompareText(const S1, S2: string): Integer", [](HostCall& c) {
        return integer(compareOrdinal(asciiUpper(c.string(0)), asciiUpper(c.string(1))));
    });
    add("function SameText(const S1, S2: string): Boolean",
        [](HostCall& c) { return boolean(asciiUpper(c.string(0)) == asciiUpper(c.string(1))); });
    add("function SameStr(const S1, S2: string): Boolean",
        [](HostCall& c) { return boolean(c.string(0) == c.string(1)); });
    add("function AnsiCompareStr(const S1, S2: string): Integer", [](HostCall& c) {
        return integer(sign(QString::localeAwareCompare(c.string(0), c.string(1))));
    });
    add("function AnsiCompareText(const S1, S2: string): Integer", [](HostCall& c) {
        return integer(
            sign(QString::localeAwareCompare(c.string(0).toLower(), c.string(1).toLower())));
    });
    add("function AnsiSameText(const S1, S2: string): Boolean", [](HostCall& c) {
        return boolean(c.string(0).compare(c.string(1), Qt::CaseInsensitive) == 0);
    });
    // Doubles embedded apostrophes so that the result is a valid Pascal literal: it's becomes
    // 'it''s'.
    add("function QuotedStr(const S: string): string", [](HostCall& c) {
        QString s = c.string(0);
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return text(QLatin1Char('\'') + s + QLatin1Char('\''));
    });
    // The first argument is a set of single characters, not a word. The scan runs from the end and
    // returns the 1-based position of the last character found in that set, or 0.
    add("function LastDelimiter(const Delimiters, S: string): Integer", [](HostCall& c) {
        const QString d = c.string(0), s = c.string(1);
        for (int i = s.size() - 1; i >= 0; --i)
            if (d.contains(s[i]))
                return integer(i + 1);
        return integer(0);
    });
    // Strings hold UTF-16 either way, so the wide forms share the narrow ones' code.
    const HostFunction charGet = [](HostCall& c) {
        const QString& s = c.target(0).text;
        const qint64 i = c.integer(1);
        // Unlike Delete or Copy-style routines that adjust their position, an index outside 1 to
        // the length raises ERangeError. An empty text therefore has no valid index.
        if (i < 1 || i > s.size())
            raiseScriptError(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
        return Value::fromChar(s[int(i - 1)].unicode());
    };
    // The argument order is character, index, string, so the text to change is target 2, whereas
    // charGet has it at 0.
    const HostFunction charSet = [](HostCall& c) {
        Value& s = c.target(2);
        const qint64 i = c.integer(1);
        if (i < 1 || i > s.text.size())
            raiseScriptError(QStringLiteral("ERangeError"), QStringLiteral("Range check error"));
        s.text[int(i - 1)] = QChar(char16_t(c.integer(0)));
        return Value();
    };
    add("function StrGet(var S: string; I: Integer): Char", charGet);
    add("procedure StrSet(C: Char; I: Integer; var S: string)", charSet);
    add("function WStrGet(var S: WideString; I: Integer): WideChar", charGet);
    add("procedure WStrSet(C: WideChar; I: Integer; var S: WideString)", charSet);
    // The Pad routines fill up to the given width and leave longer text uncut. PadL puts spaces on
    // the left, PadR on the right, and PadZ puts zeros on the left, so "7" at width 3 becomes
    // "007".
    add("function PadL(const S: string; I: Integer): string", [](HostCall& c) {
        checkTextLength(c.integer(1));
        return text(c.string(0).rightJustified(int(c.integer(1)), QLatin1Char(' ')));
    });
    add("function PadR(const S: string; I: Integer): string", [](HostCall& c) {
        checkTextLength(c.integer(1));
        return text(c.string(0).leftJustified(int(c.integer(1)), QLatin1Char(' ')));
    });
    add("function PadZ(const S: string; I: Integer): string", [](HostCall& c) {
        checkTextLength(c.integer(1));
        return text(c.string(0).rightJustified(int(c.integer(1)), QLatin1Char('0')));
    });
    // A negative count is raised to 0 because QString::left would return the entire text for it.
    // RightStr needs the same step for QString::right.
    add("function LeftStr(const AText: string; const ACount: Integer): string",
        [](HostCall& c) { return text(c.string(0).left(int(std::max<qint64>(c.integer(1), 0)))); });
    add("function RightStr(const AText: string; const ACount: Integer): string", [](HostCall& c) {
        return text(c.string(0).right(int(std::max<qint64>(c.integer(1), 0))));
    });
    add("function MidStr(const AText: string; const AStart, ACount: Integer): string",
        [](HostCall& c) {
            const QString s = c.string(0);
            // A start below 1 is moved to 1 without shortening the count, so MidStr('hello', 0, 3)
            // gives "hel". Limiting the count to the text length keeps a large 64-bit value from
            // being damaged by the conversion to int.
            const qint64 from = std::max<qint64>(c.integer(1), 1), count = c.integer(2);
            if (count <= 0 || from > s.size())
                return text(QString());
            return text(s.mid(int(from - 1), int(std::min<qint64>(count, s.size()))));
        });
    // The Ansi forms compare like the plain ones: strings are Unicode here.
    const HostFunction startsText = [](HostCall& c) {
        return boolean(c.string(1).startsWith(c.string(0), Qt::CaseInsensitive));
    };
    const HostFunction endsText = [](HostCall& c) {
        return boolean(c.string(1).endsWith(c.string(0), Qt::CaseInsensitive));
    };
    const HostFunction startsStr
        = [](HostCall& c) { return boolean(c.string(1).startsWith(c.string(0))); };
    const HostFunction endsStr
        = [](HostCall& c) { return boolean(c.string(1).endsWith(c.string(0))); };
    // The argument order differs from the Starts and Ends functions: here the text comes first and
    // the searched part second.
    const HostFunction containsText = [](HostCall& c) {
        return boolean(c.string(0).contains(c.string(1), Qt::CaseInsensitive));
    };
    const HostFunction containsStr
        = [](HostCall& c) { return boolean(c.string(0).contains(c.string(1))); };
    add("function StartsText(const ASubText, AText: string): Boolean", startsText);
    add("function EndsText(const ASubText, AText: string): Boolean", endsText);
    add("function StartsStr(const ASubText, AText: string): Boolean", startsStr);
    add("function EndsStr(const ASubText, AText: string): Boolean", endsStr);
    add("function AnsiStartsText(const ASubText, AText: string): Boolean", startsText);
    add("function AnsiEndsText(const ASubText, AText: string): Boolean", endsText);
    add("function AnsiStartsStr(const ASubText, AText: string): Boolean", startsStr);
    add("function AnsiEndsStr(const ASubText, AText: string): Boolean", endsStr);
    add("function AnsiContainsText(const AText, ASubText: string): Boolean", containsText);
    add("function AnsiContainsStr(const AText, ASubText: string): Boolean", containsStr);
    add("function ContainsText(const AText, ASubText: string): Boolean", containsText);
    add("function ContainsStr(const AText, ASubText: string): Boolean", containsStr);
    // Fills lines greedily, breaking at spaces. "aa bb cc" with MaxCol 5 gives "aa bb", a line
    // break and "cc", because adding "cc" would need 8 columns. A word longer than MaxCol gets a
    // line of its own and is not cut. No break follows the last line.
    add("function WrapText(const Line: string; MaxCol: Integer): string", [](HostCall& c) {
        const QStringList words = c.string(0).split(QLatin1Char(' '));
        QString r, line;
        for (const QString& w : words) {
            if (!line.isEmpty() && line.size() + 1 + w.size() > c.integer(1)) {
                r += line + QLatin1String("\r\n");
                line = w;
            } else {
                line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + w;
            }
        }
        return text(r + line);
    });

    // ---- math ----
    auto real1 = [&](const char* decl, double (*f)(double)) {
        // Registers a routine with one real parameter from a plain function. The functions passed
        // in must not capture anything, or they would not convert to a function pointer.
        add(decl, [f](HostCall& c) { return real(f(c.real(0))); });
    };
    real1("function Sqrt(X: Extended): Extended", [](double x) {
        // Raises a script exception where std::sqrt would quietly return NaN and let it spread
        // through the script's calculation.
        if (x < 0)
            raiseScriptError(
                QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
        return std::sqrt(x);
    });
    real1("function Sin(X: Extended): Extended", [](double x) { return std::sin(x); });
    real1("function Cos(X: Extended): Extended", [](double x) { return std::cos(x); });
    real1("function Tan(X: Extended): Extended", [](double x) { return std::tan(x); });
    real1("function ArcTan(X: Extended): Extended", [](double x) { return std::atan(x); });
    real1("function ArcSin(X: Extended): Extended", [](double x) { return std::asin(x); });
    real1("function ArcCos(X: Extended): Extended", [](double x) { return std::acos(x); });
    real1("function Ln(X: Extended): Extended", [](double x) {
        // Zero and negative input raise different classes, so a script can tell them apart; for
        // zero, ExceptionType reports 15, the division code.
        if (x == 0)
            raiseScriptError(
                QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero"));
        if (x < 0)
            raiseScriptError(
                QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
        return std::log(x);
    });
    real1("function Log10(X: Extended): Extended", [](double x) { return std::log10(x); });
    real1("function Log2(X: Extended): Extended", [](double x) { return std::log2(x); });
    real1("function Exp(X: Extended): Extended", [](double x) { return std::exp(x); });
    real1("function Int(X: Extended): Extended", [](double x) { return std::trunc(x); });
    real1("function Frac(X: Extended): Extended", [](double x) { return x - std::trunc(x); });
    real1("function DegToRad(X: Extended): Extended", [](double x) { return x * M_PI / 180.0; });
    real1("function RadToDeg(X: Extended): Extended", [](double x) { return x * 180.0 / M_PI; });
    add("function ArcTan2(Y, X: Extended): Extended",
        [](HostCall& c) { return real(std::atan2(c.real(0), c.real(1))); });
    add("function Hypot(X, Y: Extended): Extended",
        [](HostCall& c) { return real(std::hypot(c.real(0), c.real(1))); });
    add("function LogN(Base, X: Extended): Extended",
        [](HostCall& c) { return real(std::log(c.real(1)) / std::log(c.real(0))); });
    add("function Power(Base, Exponent: Extended): Extended",
        [](HostCall& c) { return real(std::pow(c.real(0), c.real(1))); });
    add("function IntPower(Base: Extended; Exponent: Integer): Extended",
        [](HostCall& c) { return real(std::pow(c.real(0), double(c.integer(1)))); });
    add("function Pi: Extended", [](HostCall&) { return real(M_PI); });
    add("function Trunc(X: Extended): Int64",
        [](HostCall& c) { return integer(wholeRealToInteger(std::trunc(c.real(0)))); });
    // std::nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4. This differs from the text routines, which round
    // halves away from zero.
    add("function Round(X: Extended): Int64",
        [](HostCall& c) { return integer(wholeRealToInteger(std::nearbyint(c.real(0)))); });
    // wholeRealToInteger first rejects values that cannot become a 64-bit integer, then
    // truncateInteger brings the result to the declared Integer type. Trunc and Round return Int64
    // and need no second step.
    add("function Ceil(X: Extended): Integer", [](HostCall& c) {
        return integer(
            truncateInteger(wholeRealToInteger(std::ceil(c.real(0))), IntegerKind::Integer));
    });
    add("function Floor(X: Extended): Integer", [](HostCall& c) {
        return integer(
            truncateInteger(wholeRealToInteger(std::floor(c.real(0))), IntegerKind::Integer));
    });
    add("function Odd(X: Int64): Boolean", [](HostCall& c) { return boolean(c.integer(0) & 1); });
    add("function Sign(const AValue: Extended): Integer", [](HostCall& c) {
        const double v = c.real(0);
        return integer(v < 0 ? -1 : v > 0 ? 1 : 0);
    });
    add("function InRange(const AValue, AMin, AMax: Int64): Boolean", [](HostCall& c) {
        return boolean(c.integer(0) >= c.integer(1) && c.integer(0) <= c.integer(2));
    });
    add("function EnsureRange(const AValue, AMin, AMax: Int64): Int64", [](HostCall& c) {
        // The upper limit is applied first and the lower one last, so if the limits are reversed
        // the result is AMin. std::clamp would have undefined behaviour in that case.
        return integer(std::max(c.integer(1), std::min(c.integer(0), c.integer(2))));
    });
    // Returns 0 to Range - 1. Zero and negative ranges give 0 before the conversion to quint32,
    // which would turn a negative range into a huge one.
    add("function Random(Range: Integer): Integer", [](HostCall& c) {
        const qint64 n = c.integer(0);
        return integer(n <= 0 ? 0 : qint64(scriptRandom().bounded(quint32(n))));
    });
    add("function Random: Extended",
        [](HostCall&) { return real(scriptRandom().generateDouble()); });
    add("procedure Randomize", [](HostCall&) {
        scriptRandom().seed(QRandomGenerator::global()->generate());
        return Value();
    });

    // ---- exceptions (the script language's own routines) ----
    add("procedure RaiseException(Ex: TIFException; const Param: string)",
        [](HostCall& c) -> Value {
            // Creates a plain Exception and stores the script's code in it. exceptionCode looks at
            // that field first, so a non-negative code raised here is the one ExceptionType
            // returns in the handler. The cast relies on makeExceptionObject attaching an
            // ExceptionInstance.
            Value e = makeExceptionObject(QStringLiteral("Exception"), c.string(1));
            static_cast<ExceptionInstance*>(e.object()->instance.get())->errorCode
                = int(c.integer(0));
            throw ScriptException(e);
        });
    // Reads the last entry of the context's handling list, that is the most recent exception being
    // handled. With an empty list the result is an empty text, and ExceptionType correspondingly
    // gives 0.
    add("function ExceptionParam: string", [](HostCall& c) {
        return text(
            c.context().handling.empty() ? QString() : c.context().handling.back().message());
    });
    add("function GetExceptionMessage: string", [](HostCall& c) {
        return text(
            c.context().handling.empty() ? QString() : c.context().handling.back().message());
    });
    add("function ExceptionType: TIFException", [](HostCall& c) {
        return integer(
            c.context().handling.empty() ? 0 : exceptionCode(c.context().handling.back()));
    });
    add("function ExceptionToString(Er: TIFException; const Param: string): string",
        [](HostCall& c) {
            const qint64 code = c.integer(0);
            // Code 24 stands for a message supplied by the script, so the parameter is returned
            // alone. Other codes put their fixed text first: 15 with "x" gives "divide by Zero:
            // x". Codes outside the table read "Unknown error".
            if (code == 24)
                return text(c.string(1));
            const QString base = code >= 0 && code < 25 ? QString::fromLatin1(errorTexts[code])
                                                        : QStringLiteral("Unknown error");
            return text(c.string(1).isEmpty() ? base : base + QStringLiteral(": ") + c.string(1));
        });
    // Throws a copy of the exception currently handled, with its object and code intact. With
    // nothing being handled the call has no effect.
    add("procedure RaiseLastException", [](HostCall& c) -> Value {
        if (c.context().handling.empty())
            return Value();
        throw c.context().handling.back();
    });
    // Reports the value's current tag as a variant type number. Integers are reported as 64-bit
    // whatever type the script declared, and a character counts as a string.
    add("function VarType(const V: Variant): Word", [](HostCall& c) {
        switch (c.argument(0).tag) {
        case ValueTag::Empty:
            return integer(0); // varEmpty
        case ValueTag::Null:
            return integer(1); // varNull
        case ValueTag::Integer:
            return integer(20); // varInt64
        case ValueTag::Real:
            return integer(5); // varDouble
        case ValueTag::Boolean:
            return integer(11); // varBoolean
        case ValueTag::Char:
        case ValueTag::String:
            return integer(258); // varUString
        default:
            return integer(12); // varVariant
        }
    });
    // The explicit Value return type is needed because the body just raises; the deduced type
    // would be void and would not fit HostFunction.
    add("procedure Abort", [](HostCall&) -> Value {
        raiseScriptError(QStringLiteral("EAbort"), QStringLiteral("Operation aborted"));
    });

    appendDateRoutines(l);
    return l;
}

} // namespace

const std::vector<LibraryFunction>& standardLibrary()
{
    // Built on the first call and kept until the program ends, so the returned reference and its
    // entries stay valid. Initialisation of a local static is thread-safe in C++.
    static const std::vector<LibraryFunction> library = buildLibrary();
    return library;
}

// Converting a double outside the qint64 range is undefined in C++, so NaN, infinities and large
// values raise EInvalidOp first. The limit lies slightly below 2^63 (about 9.223e18), so the last
// stretch of the range is refused too. Callers round beforehand; a remaining fraction would be cut
// off.
qint64 wholeRealToInteger(double whole)
{
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18)
        raiseScriptError(
            QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
    return qint64(whole);
}

// Accepts leading spaces, one sign and then decimal digits or hex digits after "$" or "0x", so
// "-$10" is -16. Anything after the digits, even a space, makes it fail. On failure out is not
// touched.
bool textToInteger(const QString& input, qint64& out)
{
    QString s = input;
    int i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == QLatin1Char('0')
        && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches empty text as well as a sign or hex prefix with no digits behind it.
    if (i >= s.size())
        return false;
    quint64 v = 0;
    for (; i < s.size(); ++i) {
        const int d = s[i].isDigit() ? s[i].digitValue()
            : (base == 16 && s[i].toLower() >= QLatin1Char('a')
                  && s[i].toLower() <= QLatin1Char('f'))
            ? s[i].toLower().unicode() - 'a' + 10
            : -1;
        if (d < 0 || d >= base)
            return false;
        // Tests before multiplying whether v * base + d would pass 2^63, so the unsigned
        // arithmetic cannot wrap. The limit is one above INT64_MAX because the smallest negative
        // number needs that magnitude.
        if (v > (quint64(INT64_MAX) + 1 - quint64(d)) / quint64(base))
            return false;
        v = v * quint64(base) + quint64(d);
    }
    // Settles the value that the loop lets through for the sake of the minus sign:
    // 9223372036854775808 is valid as a negative number and too large as a positive one.
    if (base == 10
        && ((!negative && v > quint64(INT64_MAX)) || (negative && v > quint64(INT64_MAX) + 1)))
        return false;
    // Subtracting in unsigned arithmetic is well defined even for 2^63, where negating a signed
    // value would overflow.
    out = negative ? qint64(0 - v) : qint64(v);
    return true;
}

bool textToReal(const QString& input, double& out)
{
    const QString s = input.trimmed();
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    int digits = 0;
    while (i < s.size() && s[i].isDigit()) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
            ++i;
        int expDigits = 0;
        while (i < s.size() && s[i].isDigit()) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    bool ok = false;
    out = s.toDouble(&ok);
    return ok || std::isinf(out);
}

// General notation: at most precision significant digits without trailing zeros. With 15 digits,
// 0.00001 is written out while 0.000001 becomes "1E-6", and 1e15 becomes "1E15". The exponent has
// no plus sign and no padding, unlike exponentText. Zero is handled first, which also removes the
// sign of negative zero.
QString floatToText(double value, int precision)
{
    if (!std::isfinite(value))
        return specialReal(value);
    if (value == 0)
        return QStringLiteral("0");
    QString digits;
    int e = 0;
    scientificDigits(value, precision, digits, e);
    QString r = value < 0 ? QStringLiteral("-") : QString();
    // The choice uses the exponent after rounding, so a value that rounds up to the next power of
    // ten is judged by what will be printed. e below precision also guarantees enough digits for
    // the integer part.
    if (e < precision && e > -6) {
        QString intPart, frac;
        if (e >= 0) {
            intPart = digits.left(e + 1);
            frac = digits.mid(e + 1);
        } else {
            intPart = QStringLiteral("0");
            // Supplies the zeros between the point and the first digit: 0.05 has e = -2, so one
            // zero goes in front of the digits.
            frac = QString(-e - 1, QLatin1Char('0')) + digits;
        }
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        r += intPart;
        if (!frac.isEmpty())
            r += QLatin1Char('.') + frac;
        return r;
    }
    QString mantissa = digits.left(1);
    QString frac = digits.mid(1);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    r += mantissa;
    if (!frac.isEmpty())
        r += QLatin1Char('.') + frac;
    r += QLatin1Char('E') + QString::number(e);
    return r;
}

// Expands Pascal format items from left to right. The variable next is a cursor into args,
// advanced by each item and by each "*". A malformed item, a missing argument or one of the wrong
// type raises EConvertError through invalid, so no partial text is returned.
QString formatText(const QString& format, const std::vector<Value>& args)
{
    QString result;
    size_t next = 0;
    const int n = format.size();
    auto invalid = [&]() {
        convertError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
    };
    for (int i = 0; i < n;) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            result += ch;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            invalid();
        if (format[i] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        // %[index:][-][width][.prec]type
        auto readNumber = [&](int& out) -> bool {
            // A "*" takes the number from the next argument, ahead of the value to be formatted,
            // and accepts just an integer there. Limiting it to one above MaxTextLength lets it
            // fit an int and still look too long to checkTextLength below.
            if (i < n && format[i] == QLatin1Char('*')) {
                if (next >= args.size() || args[next].tag != ValueTag::Integer)
                    invalid();
                out = int(std::clamp<qint64>(args[next++].integer, INT32_MIN, MaxTextLength + 1));
                ++i;
                return true;
            }
            if (i >= n || !format[i].isDigit())
                return false;
            out = 0;
            // The sum is formed in 64 bits and held at the same limit after each digit, so a long
            // run of digits cannot overflow.
            while (i < n && format[i].isDigit())
                out = int(std::min<qint64>(
                    qint64(out) * 10 + format[i++].digitValue(), MaxTextLength + 1));
            return true;
        };
        int number = -1;
        bool left = false;
        int width = -1, precision = -1;
        // A leading number may be an argument index or a width, and just the colon after it tells
        // which. In "%1:5d" the 1 is the index and 5 the width; in "%5d" the number read first is
        // already the width.
        if (readNumber(number) && i < n && format[i] == QLatin1Char(':')) {
            // An index moves the shared cursor, so later items continue from there: "%1:s %s" with
            // a, b, c gives "b c".
            next = size_t(number);
            ++i;
            number = -1;
        }
        if (number >= 0) {
            width = number;
        } else {
            if (i < n && format[i] == QLatin1Char('-')) {
                left = true;
                ++i;
            }
            readNumber(width);
        }
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            // A point with no number after it means precision 0, while no point at all leaves -1,
            // which selects each type's default.
            if (!readNumber(precision))
                precision = 0;
        }
        checkTextLength(width);
        checkTextLength(precision);
        if (i >= n)
            invalid();
        const QChar type = format[i++].toUpper();
        // Tested before the access; this also catches an explicit index beyond the end of the
        // list.
        if (next >= args.size())
            invalid();
        const Value& arg = args[next++];
        // An argument that refers to a variable is followed one step, so the checks below see the
        // variable's own type.
        const Value& v = arg.tag == ValueTag::Reference ? *arg.reference : arg;
        QString piece;
        switch (type.unicode()) {
        case 'D':
        case 'U': {
            if (v.tag != ValueTag::Integer)
                invalid();
            qint64 x = v.integer;
            // Negative numbers are reduced to their low 32 bits for the unsigned form: -1 is
            // printed as 4294967295.
            if (type == QLatin1Char('U') && x < 0)
                x = qint64(quint32(x));
            // For integers the precision is a minimum number of digits. The sign is added after
            // the zeros, so -42 with "%.5d" gives "-00042".
            piece = QString::number(std::abs(x));
            if (precision > piece.size())
                piece = QString(precision - piece.size(), QLatin1Char('0')) + piece;
            if (x < 0)
                piece.prepend(QLatin1Char('-'));
            break;
        }
        case 'X': {
            if (v.tag != ValueTag::Integer)
                invalid();
            // A negative number that fits 32 bits is shown in eight digits, so -1 is "FFFFFFFF";
            // smaller ones need the full sixteen.
            const quint64 x = v.integer < 0 && v.integer >= INT32_MIN ? quint64(quint32(v.integer))
                                                                      : quint64(v.integer);
            piece = QString::number(x, 16).toUpper();
            if (precision > piece.size())
                piece = QString(precision - piece.size(), QLatin1Char('0')) + piece;
            break;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N':
        case 'M': {
            // Integers are not converted: passing one to a real format raises, just as a real
            // passed to "%d" does.
            if (v.tag != ValueTag::Real)
                invalid();
            const int kind = type == QLatin1Char('G') ? 0
                : type == QLatin1Char('E')            ? 1
                : type == QLatin1Char('F')            ? 2
                : type == QLatin1Char('N')            ? 3
                                                      : 4;
            // For F, N and M the precision is the number of decimals, so it goes into the digits
            // parameter and the 9999 is not read; -1 becomes two decimals there. G takes it as
            // significant digits instead, and E prints at least three exponent digits. "%.1f" with
            // 2.25 gives "2.3".
            piece = kind == 1 ? exponentText(v.real, precision < 0 ? 15 : precision, 3)
                              : floatFormat(v.real, kind, kind == 0 ? precision : 9999,
                                  kind == 0 ? 3 : precision);
            break;
        }
        case 'S': {
            // Only texts and characters: a number for %s is the caller's mistake, and the
            // run-time library raises it rather than guess a conversion.
            if (v.tag != ValueTag::String && v.tag != ValueTag::Char && v.tag != ValueTag::Empty)
                invalid();
            piece = valueToString(v);
            // For text the precision is a maximum length: "%.2s" with "abcd" gives "ab". This
            // comes before the width, which then pads the shortened text.
            if (precision >= 0 && piece.size() > precision)
                piece.truncate(precision);
            break;
        }
        default:
            invalid();
        }
        // The width is a minimum, so a longer piece is kept whole.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        result += piece;
    }
    return result;
}

// Registers the members in the two class descriptions passed in. The types are stored as pointers
// taken from BuiltinTypes, so those type objects have to outlive the classes.
void installObjectMembers(
    const BuiltinTypes& types, ClassInfo& objectClass, ClassInfo& exceptionClass)
{
    auto method = [](ClassInfo& ci, const char* name, std::vector<Param> params, const Type* result,
                      bool ctor, HostFunction f) {
        MethodInfo m;
        m.signature.name = QString::fromLatin1(name);
        m.signature.params = std::move(params);
        m.signature.result = result;
        m.isConstructor = ctor;
        m.function = std::move(f);
        // Stored under the lower-cased name because Pascal names ignore case. Each name holds a
        // list, so another member with the same name is added as an overload and does not replace
        // the first.
        ci.methods[m.signature.name.toLower()].push_back(std::move(m));
    };
    auto param = [](const char* name, const Type* t, ParamMode mode) {
        Param p;
        p.name = QString::fromLatin1(name);
        p.type = t;
        p.mode = mode;
        return p;
    };
    method(objectClass, "Create", {}, nullptr, true, [](HostCall&) { return Value(); });
    // Freeing marks the object and lets go of its host instance, but the ObjectData itself
    // remains, so other references to it can still see the freed flag. Without an object the call
    // does nothing.
    method(objectClass, "Free", {}, nullptr, false, [](HostCall& c) {
        if (ObjectData* o = c.self()) {
            o->freed = true;
            o->instance.reset();
        }
        return Value();
    });
    // Takes the name from the object's own class, so a call on a descendant reports the descendant
    // and not the class where the method was registered.
    method(objectClass, "ClassName", {}, types.string, false,
        [](HostCall& c) { return Value::fromString(c.self()->classInfo->name); });
    method(exceptionClass, "Create", {param("Msg", types.string, ParamMode::Const)}, nullptr, true,
        [](HostCall& c) {
            // The script object already exists when the constructor runs; the constructor attaches
            // the host part holding the message. Until then the object has no ExceptionInstance,
            // which the Message accessors below allow for.
            auto e = std::make_shared<ExceptionInstance>();
            e->message = c.string(0);
            c.self()->instance = e;
            return Value();
        });
    method(exceptionClass, "CreateFmt",
        {param("Msg", types.string, ParamMode::Const),
            param("Args", types.arrayOfConst, ParamMode::Const)},
        nullptr, true, [](HostCall& c) {
            auto e = std::make_shared<ExceptionInstance>();
            const ArrayData* a = c.argument(1).array();
            static const std::vector<Value> none;
            // Formatting happens before the instance is attached, so a bad format raises
            // EConvertError and leaves the object without a message.
            e->message = formatText(c.string(0), a ? a->items : none);
            c.self()->instance = e;
            return Value();
        });
    PropertyInfo message;
    message.name = QStringLiteral("Message");
    message.type = types.string;
    // An object without an ExceptionInstance, for example after Free, reads as an empty message,
    // and the setter ignores assignments to it.
    message.getter = [](HostCall& c) {
        const auto* e = c.selfAs<ExceptionInstance>();
        return Value::fromString(e ? e->message : QString());
    };
    message.setter = [](HostCall& c, const Value& v) {
        if (auto* e = c.selfAs<ExceptionInstance>())
            e->message = valueToString(v);
    };
    // The key is written in lower case to match the way method names are stored, while the
    // property keeps its display spelling in name.
    exceptionClass.properties.insert(QStringLiteral("message"), message);
}

} // namespace albumen::pascalscript
