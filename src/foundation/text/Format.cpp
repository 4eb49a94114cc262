/*
 * Expands a pattern against a list of typed arguments and throws FormatError when the two do not
 * fit. A single pass copies literal characters and hands each "%" to a conversion step, which
 * reads index, alignment, width, precision and type in that order. A shared argument position
 * moves on with every value taken, including those consumed by "*", so the reading order decides
 * which argument goes where. Number texts come from the helpers in Numbers, and padding is applied
 * last.
 */
#include "foundation/text/Format.h"

#include "foundation/text/Numbers.h"

namespace albumen {
namespace {

// Both values go into one arg call because the pattern itself usually contains "%"; chained calls
// could replace a "%2" that belongs to the pattern.
[[noreturn]] void invalid(const QString& pattern, const char* why)
{
    throw FormatError(QStringLiteral("Format '%1' invalid or incompatible with argument (%2)")
                          .arg(pattern, QLatin1String(why))
                          .toStdString());
}

// Holds references to the pattern and the arguments, so it must not outlive them; FormatList uses
// it as a temporary for one run.
class Formatter {
public:
    Formatter(const QString& pattern, const FormatArguments& arguments)
        : pattern_(pattern),
          arguments_(arguments)
    {
    }

    QString run()
    {
        QString out;
        out.reserve(pattern_.size() + 16);
        const qsizetype n = pattern_.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = pattern_[i++];
            if (c != QLatin1Char('%')) {
                out += c;
                continue;
            }
            if (i >= n)
                invalid(pattern_, "pattern ends after %");
            if (pattern_[i] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            // The position is passed by reference and comes back just after the type letter.
            out += conversion(i);
        }
        return out;
    }

private:
    // A number of the pattern, or "*" for the next argument; -1 when none is written.
    int readNumber(qsizetype& i)
    {
        const qsizetype n = pattern_.size();
        if (i < n && pattern_[i] == QLatin1Char('*')) {
            ++i;
            // The star takes its argument at once, so "%*.*f" consumes width, precision and value
            // in that order.
            const FormatArgument& a = next();
            if (!a.isInteger())
                invalid(pattern_, "* needs an integer argument");
            return static_cast<int>(std::clamp<std::int64_t>(a.integer(), -1000000, 1000000));
        }
        if (i >= n || !pattern_[i].isDigit())
            return -1;
        std::int64_t value = 0;
        while (i < n && pattern_[i] >= QLatin1Char('0') && pattern_[i] <= QLatin1Char('9')) {
            // The limit is checked after each digit, so the value can neither overflow here nor
            // fail to fit the int returned below.
            value = value * 10 + (pattern_[i].unicode() - '0');
            if (value > 1000000)
                invalid(pattern_, "number too large");
            ++i;
        }
        return static_cast<int>(value);
    }

    const FormatArgument& next()
    {
        if (argumentIndex_ >= arguments_.size())
            throw FormatError(
                QStringLiteral("No argument for format '%1'").arg(pattern_).toStdString());
        return arguments_[argumentIndex_++];
    }

    QString conversion(qsizetype& i)
    {
        const qsizetype n = pattern_.size();
        // An index "n:" or "*:" selects the argument; the following ones continue from there.
        if (i + 1 < n && pattern_[i] == QLatin1Char('*') && pattern_[i + 1] == QLatin1Char(':')) {
            // Indexes count from zero: with 2 as the current argument, "*:" makes the third
            // argument the next one read.
            const FormatArgument& a = next();
            if (!a.isInteger() || a.integer() < 0)
                invalid(pattern_, "*: needs a non-negative integer argument");
            argumentIndex_ = static_cast<qsizetype>(a.integer());
            i += 2;
        } else {
            // Digits here may be an index or a width, so they are read on a copy of the position.
            // In "%5d" no colon follows, the position stays put and the 5 is read again as the
            // width.
            qsizetype j = i;
            const int index = readNumberNoStar(j);
            if (index >= 0 && j < n && pattern_[j] == QLatin1Char(':')) {
                argumentIndex_ = index;
                i = j + 1;
            }
        }
        bool leftAlign = false;
        if (i < n && pattern_[i] == QLatin1Char('-')) {
            leftAlign = true;
            ++i;
        }
        const int width = readNumber(i);
        int precision = -1;
        if (i < n && pattern_[i] == QLatin1Char('.')) {
            ++i;
            precision = readNumber(i);
            // A dot without digits means precision 0, which differs from no dot at all: "%.f"
            // shows no decimals while "%f" shows two. A negative "*" value also ends up as 0.
            if (precision < 0)
                precision = 0;
        }
        if (i >= n)
            invalid(pattern_, "missing conversion type");
        const char type = static_cast<char>(pattern_[i++].toLower().unicode());
        const FormatArgument& a = next();
        QString text;
        switch (type) {
        case 'd':
        case 'u': {
            if (!a.isInteger())
                invalid(pattern_, "%d and %u need an integer");
            std::int64_t v = a.integer();
            // A negative value keeps its low 32 bits, so -1 prints as 4294967295.
            if (type == 'u' && v < 0)
                v = static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
            const bool negative = v < 0;
            // Negating the smallest 64-bit value would overflow, so one is added before the
            // negation and again afterwards in unsigned arithmetic: -5 becomes -4, then 4, then 5.
            const quint64 magnitude
                = negative ? static_cast<quint64>(-(v + 1)) + 1 : static_cast<quint64>(v);
            QString digits = QString::number(magnitude);
            // Zeros are added before the sign, so the precision counts digits only: "%.3d" with -5
            // gives "-005".
            if (precision > digits.size())
                digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
            text = negative ? QLatin1Char('-') + digits : digits;
            break;
        }
        case 'x': {
            if (!a.isInteger())
                invalid(pattern_, "%x needs an integer");
            const std::int64_t v = a.integer();
            // Negative values show their two's complement, 32 bits when they fit.
            const quint64 bits = (v < 0 && v >= INT32_MIN)
                ? static_cast<quint64>(static_cast<std::uint32_t>(v))
                : static_cast<quint64>(v);
            // For example, -1 gives FFFFFFFF, while -2147483649 no longer fits 32 bits and gives
            // FFFFFFFF7FFFFFFF.
            text = QString::number(bits, 16).toUpper();
            if (precision > text.size())
                text = QString(precision - text.size(), QLatin1Char('0')) + text;
            break;
        }
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            double v = 0;
            if (a.isFloat())
                v = a.floating();
            else if (a.isInteger())
                v = static_cast<double>(a.integer());
            else
                invalid(pattern_, "%f, %n, %e and %g need a number");
            // Here -1 still means that no precision was written. For e and g the precision counts
            // significant digits rather than decimals, so e needs at least 1 and g treats 0 as its
            // default of 15.
            if (type == 'f')
                text = FloatToFixed(v, precision < 0 ? 2 : precision);
            else if (type == 'n')
                text = FloatToNumber(v, precision < 0 ? 2 : precision);
            else if (type == 'e')
                text = FloatToScientific(v, precision < 0 ? 15 : std::max(precision, 1));
            else
                text = FloatToGeneral(v, precision <= 0 ? 15 : precision);
            break;
        }
        case 's':
            if (!a.isText())
                invalid(pattern_, "%s needs a text");
            text = a.text();
            if (precision >= 0 && precision < text.size())
                text.truncate(precision);
            break;
        default:
            invalid(pattern_, "unknown conversion type");
        }
        // Width is a minimum: longer text is never cut, and -1 for no width fails this test. The
        // padding is spaces for numbers too.
        if (width > text.size()) {
            const QString pad(width - text.size(), QLatin1Char(' '));
            text = leftAlign ? text + pad : pad + text;
        }
        return text;
    }

    // Refuses a star without consuming an argument, because a star with no colon after it is a
    // width and is read later.
    int readNumberNoStar(qsizetype& i)
    {
        if (i < pattern_.size() && pattern_[i] == QLatin1Char('*'))
            return -1;
        return readNumber(i);
    }

    const QString& pattern_;
    const FormatArguments& arguments_;
    qsizetype argumentIndex_ = 0;
};

} // namespace

QString FormatList(const QString& pattern, const FormatArguments& arguments)
{
    return Formatter(pattern, arguments).run();
}

QString FormatInvariantList(const QString& pattern, const FormatArguments& arguments)
{
    // The replacement runs over the finished text, so commas from the pattern's literals and from
    // text arguments change as well.
    QString text = FormatList(pattern, arguments);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

} // namespace albumen
