// The date and time routines scripts expect from the date plug-in. Day numbers count from
// 1899-12-30; the time is the fraction of the day.

#include "platform/pascalscript/ScriptLibrary.h"

#include "platform/pascalscript/ScriptRuntime.h"

#include <QDateTime>
#include <cmath>

namespace albumen::pascalscript {

namespace {

// Gives scripts calendar and clock arithmetic on dates held as doubles, and turns such values into
// text and back. appendDateRoutines pairs Pascal headings with lambdas that read their arguments
// from a HostCall, do the work through the helpers above it and wrap the result as a script value.
// Most routines decode a value into year, month and day, adjust those fields and encode them
// again, joining date and time through compose so that days before 1899-12-30 keep the right time.
// Checked encoders raise a script error on bad fields, while the plain ones trust their caller.
// Formatting and parsing share fixed separators and a day, month, year order.
constexpr qint64 MSecsPerDay = 86'400'000;
// Subtracted when encoding and added back when decoding, so both directions must use the same
// value. It makes 1899-12-30 day 0 and 0001-01-01 day -693593.
constexpr qint64 DateDelta = 693594; // days from 0001-01-01 to 1899-12-30
// Expressed in days, like the values it is compared with.
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// The run time's fixed format settings.
const char* const ShortMonthNames[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[] = {"January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};
const char* const ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[]
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Written for "/" in a format and used by parseDate to split its input, so short dates that are
// written can be read back.
const QChar DateSeparator = QLatin1Char('-');
const QChar TimeSeparator = QLatin1Char(':');
// The slashes are format tokens that come out as DateSeparator, so 5 March 2024 is written as
// "5-3-24".
const char* const ShortDateFormat = "d/m/y";
// The spaces are quoted and so copied as literals, giving for example "05 March 2024".
const char* const LongDateFormat = "dd\" \"mmmm\" \"yyyy";
const char* const ShortTimeFormat = "hh:nn";
const char* const LongTimeFormat = "hh:nn:ss";

// 2000 is a leap year because it divides by 400; 1900 is not, because it divides by 100 only.
bool isLeap(qint64 y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// The month indexes the table directly, so m must be 1 to 12 on entry.
int daysInMonth(qint64 y, qint64 m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool validDate(qint64 y, qint64 m, qint64 d)
{
    // The order matters: the month range is tested before daysInMonth uses it as an index.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}
// 24:00 is refused here; the script routine IsValidTime accepts it as a case of its own.
bool validTime(qint64 h, qint64 n, qint64 s, qint64 ms)
{
    return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Adds the day's position in its year to the days of all earlier years and shifts the sum to the
// 1899-12-30 origin. Nothing is checked, so callers validate first or pass fields they know. For
// 1900-01-01, p is 1899, the earlier years hold 693595 days, plus 1 is 693596, and minus DateDelta
// leaves 2.
double encodeDay(qint64 y, qint64 m, qint64 d)
{
    qint64 day = d;
    for (qint64 i = 1; i < m; ++i)
        day += daysInMonth(y, i);
    // Only years that are over add leap days here; the leap day of y itself comes from daysInMonth
    // in the loop.
    const qint64 p = y - 1;
    return double(p * 365 + p / 4 - p / 100 + p / 400 + day - DateDelta);
}

// Returns a fraction of a day without checking the fields: 18:00 is 64,800,000 ms, which gives
// 0.75.
double encodeTimeOfDay(qint64 h, qint64 n, qint64 s, qint64 ms)
{
    return double(h * 3600000 + n * 60000 + s * 1000 + ms) / double(MSecsPerDay);
}

// A date with a time: before 1899-12-30 the time fraction counts away from zero.
double compose(double date, double time)
{
    // For day -1 at 06:00 this gives -1.25, not -0.75, which would truncate to day 0. The fabs
    // lets callers pass a fraction that is already negative, as incMonth does.
    return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

// Splits a value into calendar fields, or sets all three to 0 when it lies at or before the day
// preceding 0001-01-01.
void decodeDate(double dt, int& y, int& m, int& d)
{
    if (dt <= -DateDelta) {
        y = m = d = 0;
        return;
    }
    // Moves half a millisecond away from zero before truncating, so a value a rounding error short
    // of midnight falls on the next day. decodeTime rounds to the nearest millisecond, and the two
    // must agree on which day such a value belongs to.
    dt += dt > 0 ? 1.0 / (MSecsPerDay * 2) : -1.0 / (MSecsPerDay * 2);
    const qint64 n
        = wholeRealToInteger(std::trunc(dt)) + DateDelta; // days since 0001-01-01, day 1 = Jan 1
    // Civil from days (proleptic Gregorian), counting 0001-01-01 as day 1.
    qint64 z = n - 1 + 306; // days since 0000-03-01
    // An era is 400 years, or 146097 days, after which the calendar repeats. Years are counted
    // from March so that a leap day comes last and does not shift the months after it. For
    // 1900-01-01, z is 693901, era 4 and doe 109513.
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365, giving the year within the era. In
    // the 1900-01-01 example this is (109513 - 75 + 2 - 0) / 365 = 299, and doy becomes 306.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. Five months from March span 153 days, which lets integer
    // division find the month without a table. With doy 306, mp is 10 and the day is 306 - 306 + 1
    // = 1.
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // Turns March-based months into 1 to 12. An mp of 10 or 11 is January or February, which
    // belong to the next calendar year, hence the extra year below: 299 + 1600 + 1 = 1900.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

void decodeTime(double dt, int& h, int& n, int& s, int& ms)
{
    // The float cast loses nothing, since 86,400,000 is 84375 times 1024 and fits a float exactly.
    double x = dt * double(float(MSecsPerDay));
    // Rounds to the nearest millisecond, away from zero on a tie, as the truncation below would
    // otherwise lose one to floating-point error.
    x = x < 0 ? x - 0.5 : x + 0.5;
    // The sign is dropped because the time counts away from zero: -1.25 gives 108,000,000 ms, the
    // remainder is 21,600,000, and the time is 06:00. The remainder also turns a time that rounds
    // up to a full day into 00:00.
    qint64 l = std::llabs(wholeRealToInteger(std::trunc(x))) % MSecsPerDay;
    h = int(l / 3600000);
    l %= 3600000;
    n = int(l / 60000);
    l %= 60000;
    s = int(l / 1000);
    ms = int(l % 1000);
}

int dayOfWeek(double dt) // 1 = Sunday
{
    // Day 1, 1899-12-31, was a Sunday. C++ remainders keep the sign of the dividend, so day 0
    // gives 1 + (-1) = 0, which the correction below lifts to 7, Saturday.
    int r = int(1 + ((wholeRealToInteger(std::trunc(dt)) - 1) % 7));
    if (r <= 0)
        r += 7;
    return r;
}

int dayOfTheWeek(double dt) // ISO: 1 = Monday
{
    // Shifts the Sunday-based number down by one, which leaves Sunday at 0 and makes it 7.
    int r = dayOfWeek(dt) - 1;
    return r == 0 ? 7 : r;
}

double dateOf(double dt)
{
    // Truncates toward zero, not down: -1.25 belongs to day -1, and rounding down would give day
    // -2.
    return std::trunc(dt);
}

// Shared by the checked encoders. They have no failure path after calling it and rely on it not
// returning.
[[noreturn]] void encodeError(const char* what)
{
    raiseScriptError(QStringLiteral("EConvertError"),
        QStringLiteral("Invalid argument to %1 encode").arg(QLatin1String(what)));
}

// The checked form of encodeDay, for fields that come straight from a script or from month
// arithmetic.
double encodeDate(qint64 y, qint64 m, qint64 d)
{
    if (!validDate(y, m, d))
        encodeError("date");
    return encodeDay(y, m, d);
}

double encodeTime(qint64 h, qint64 n, qint64 s, qint64 ms)
{
    if (!validTime(h, n, s, ms))
        encodeError("time");
    return encodeTimeOfDay(h, n, s, ms);
}

// Moves by calendar months, keeps the time of day and shortens the day where the target month has
// fewer days. A result outside years 1 to 9999 raises the date encode error.
double incMonth(double dt, qint64 months)
{
    int y, m, d;
    decodeDate(dt, y, m, d);
    // Months are counted from year 0 with January as 0, so that adding can carry over years. 31
    // January 2024 plus 1 gives 24289, which splits into year 2024 and month index 1.
    qint64 total = qint64(y) * 12 + (m - 1) + months;
    qint64 ny = total / 12, nm = total % 12;
    // Division truncates toward zero, so a negative total leaves a negative month index; borrowing
    // a year brings it back to 0 to 11.
    if (nm < 0) {
        nm += 12;
        --ny;
    }
    nm += 1;
    // nm is 1 to 12 again by now, as daysInMonth needs. In the example 31 is cut to 29, as
    // February 2024 has 29 days.
    const int dd = std::min<int>(d, daysInMonth(ny, nm));
    const double t = dt - std::trunc(dt);
    return compose(encodeDate(ny, nm, dd), t);
}

// ISO 8601 week number and the year it belongs to.
int weekOfTheYear(double dt, int& isoYear)
{
    int y, m, d;
    decodeDate(dt, y, m, d);
    const int dow = dayOfTheWeek(dt);
    // The Thursday of this week decides the year.
    const double thursday = std::trunc(dt) - dow + 4;
    int ty, tm, td;
    decodeDate(thursday, ty, tm, td);
    // This can differ from the calendar year of dt in the days around New Year.
    isoYear = ty;
    // Counts whole weeks from 1 January to the Thursday. For Friday 2021-01-01 the Thursday is
    // 2020-12-31, 365 days into 2020, so the result is 365 / 7 + 1 = week 53 of 2020.
    return int((thursday - encodeDay(ty, 1, 1)) / 7) + 1;
}

int weeksInAYear(int year)
{
    // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
    const int jan1 = dayOfTheWeek(encodeDay(year, 1, 1));
    return jan1 == 4 || (jan1 == 3 && isLeap(year)) ? 53 : 52;
}

// The current local date and time. Both parts come from one clock reading, so they cannot fall on
// opposite sides of midnight.
double now()
{
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    return compose(encodeDay(d.year(), d.month(), d.day()),
        encodeTimeOfDay(tm.hour(), tm.minute(), tm.second(), tm.msec()));
}

// Pads on the left with zeros and never shortens: 5 with two digits gives "05".
QString padded(int v, int digits)
{
    QString s = QString::number(v);
    while (s.size() < digits)
        s.prepend(QLatin1Char('0'));
    return s;
}

// The name from the host's list where it has one, else the run time's own.
QString nameOf(const QStringList& names, const char* const fallback[], int index)
{
    // The test is made per entry, so a list that is too short falls back just for the names it
    // lacks. The index is zero-based.
    return index < names.size() ? names[index] : QLatin1String(fallback[index]);
}

// Appends dt to out as the format directs. First it scans for an am/pm marker, then it handles one
// token at a time, calling itself for tokens that stand for a whole date or time format. timeFlag
// makes M mean minutes throughout, and nesting limits the recursion.
void formatInto(QString& out, const QString& format, double dt, const DateNames& names, int nesting,
    bool timeFlag)
{
    // The outermost call has nesting 0 and an expanded format 1. Anything deeper adds nothing, so
    // a fixed format that held such a token could not recurse without end.
    if (nesting > 1)
        return;
    int y, mo, d, h, n, s, ms;
    decodeDate(dt, y, mo, d);
    decodeTime(dt, h, n, s, ms);
    const int dow = dayOfWeek(dt) - 1;
    // The marker usually follows the hour, so it must be found before any output: "h:nn am/pm" at
    // 15:05 gives "3:05 pm". Each call scans its own format, so a marker in the outer format has
    // no effect on a nested one.
    bool clock12 = false;
    {
        for (int i = 0; i < format.size(); ++i) {
            const QChar c = format[i];
            // Skips quoted text, so that letters inside it are not taken for a marker.
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                ++i;
                while (i < format.size() && format[i] != c)
                    ++i;
            } else if (c.toUpper() == QLatin1Char('A')) {
                const QString rest = format.mid(i).toUpper();
                if (rest.startsWith(QLatin1String("A/P")) || rest.startsWith(QLatin1String("AMPM"))
                    || rest.startsWith(QLatin1String("AM/PM"))) {
                    clock12 = true;
                    break;
                }
            }
        }
    }
    // The last letter or space token handled, used to tell minutes from months. Separators and
    // quoted text leave it alone, so in "hh:mm" the M still follows an H; a space replaces it, so
    // in "h m" the M is a month.
    QChar last = QLatin1Char(' ');
    int i = 0;
    while (i < format.size()) {
        const QChar raw = format[i];
        const QChar token = raw.toUpper();
        // Each case sets count to the number of format characters it used up; i moves on by that
        // much at the end.
        int count = 1;
        int p = i + 1;
        switch (token.unicode()) {
        case '\'':
        case '"':
            // Compares with raw so that a quote ends only at the same kind of quote. Without a
            // closing quote the rest of the format is copied, and count carries i past the end,
            // which stops the loop.
            while (p < format.size() && format[p] != raw)
                ++p;
            out += format.mid(i + 1, p - i - 1);
            count = p + 1 - i;
            break;
        case 'A': {
            const QString rest = format.mid(i).toUpper();
            // AMPM writes fixed capitals, whereas the two slash forms below copy the letters from
            // the format and so keep their case.
            if (rest.startsWith(QLatin1String("AMPM"))) {
                count = 4;
                out += h < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            } else if (rest.startsWith(QLatin1String("AM/PM"))) {
                count = 5;
                out += h < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
            } else if (rest.startsWith(QLatin1String("A/P"))) {
                count = 3;
                out += h < 12 ? format.mid(i, 1) : format.mid(i + 2, 1);
            } else {
                // An A that starts no marker is an error; to be written as text it has to be
                // quoted.
                raiseScriptError(QStringLiteral("EConvertError"),
                    QStringLiteral("Illegal character in format string"));
            }
            break;
        }
        case '/':
            out += DateSeparator;
            break;
        case ':':
            out += TimeSeparator;
            break;
        case ' ':
        case 'C':
        case 'D':
        case 'H':
        case 'M':
        case 'N':
        case 'S':
        case 'T':
        case 'Y':
        case 'Z':
        case 'F': {
            // Takes in a run of the same letter in either case; the length of the run selects the
            // form.
            while (p < format.size() && format[p].toUpper() == token)
                ++p;
            count = p - i;
            switch (token.unicode()) {
            case ' ':
                out += format.mid(i, count);
                break;
            case 'Y':
                // One or two letters give the last two digits, more give four: 2024 becomes "24"
                // or "2024".
                out += count > 2 ? padded(y, 4) : padded(y % 100, 2);
                break;
            case 'M':
                // M is minutes straight after an hour token or inside a time format, and months
                // otherwise.
                if (last == QLatin1Char('H') || timeFlag)
                    out += count == 1 ? QString::number(n) : padded(n, 2);
                else if (count == 1)
                    out += QString::number(mo);
                else if (count == 2)
                    out += padded(mo, 2);
                else if (count == 3)
                    out += nameOf(names.shortMonths, ShortMonthNames, mo - 1);
                else
                    out += nameOf(names.longMonths, LongMonthNames, mo - 1);
                break;
            case 'D':
                if (count == 1)
                    out += QString::number(d);
                else if (count == 2)
                    out += padded(d, 2);
                else if (count == 3)
                    out += nameOf(names.shortDays, ShortDayNames, dow);
                else if (count == 4)
                    out += nameOf(names.longDays, LongDayNames, dow);
                else if (count == 5)
                    formatInto(out, QLatin1String(ShortDateFormat), dt, names, nesting + 1, false);
                else
                    formatInto(out, QLatin1String(LongDateFormat), dt, names, nesting + 1, false);
                break;
            case 'H': {
                int hour = h;
                // Midnight and noon both leave 0 after the remainder and are shown as 12.
                if (clock12) {
                    hour = h % 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += count == 1 ? QString::number(hour) : padded(hour, 2);
                break;
            }
            case 'N':
                out += count == 1 ? QString::number(n) : padded(n, 2);
                break;
            case 'S':
                out += count == 1 ? QString::number(s) : padded(s, 2);
                break;
            case 'Z':
                out += count == 1 ? QString::number(ms) : padded(ms, 3);
                break;
            // One T gives hours and minutes, more add seconds. Passing true for timeFlag marks the
            // nested format as a time.
            case 'T':
                formatInto(out, QLatin1String(count == 1 ? ShortTimeFormat : LongTimeFormat), dt,
                    names, nesting + 1, true);
                break;
            case 'C':
                formatInto(out, QLatin1String(ShortDateFormat), dt, names, nesting + 1, false);
                // At midnight C writes the date alone. Milliseconds are not looked at, so half a
                // second past midnight also shows no time; F below writes the time in every case.
                if (h != 0 || n != 0 || s != 0) {
                    out += QLatin1Char(' ');
                    formatInto(out, QLatin1String(LongTimeFormat), dt, names, nesting + 1, true);
                }
                break;
            case 'F':
                formatInto(out, QLatin1String(ShortDateFormat), dt, names, nesting + 1, false);
                out += QLatin1Char(' ');
                formatInto(out, QLatin1String(LongTimeFormat), dt, names, nesting + 1, true);
                break;
            }
            last = token;
            break;
        }
        default:
            out += raw;
            break;
        }
        i += count;
    }
}

// StrToDate with the fixed settings: day, month and year in the short date order,
// separated by the date separator or "/"; a year of one or two digits takes the century
// that puts it within 50 years of now.
bool parseDate(const QString& text, double& out)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char('/'), DateSeparator);
    const QStringList parts = s.split(DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    int y;
    if (parts.size() == 2) {
        int cy, cm, cd;
        decodeDate(now(), cy, cm, cd);
        y = cy;
    } else {
        y = values[2];
        if (parts[2].size() <= 2) {
            int cy, cm, cd;
            decodeDate(now(), cy, cm, cd);
            const int threshold = cy - 50;
            y += threshold / 100 * 100;
            if (y < threshold)
                y += 100;
        }
    }
    if (!validDate(y, values[1], values[0]))
        return false;
    out = encodeDay(y, values[1], values[0]);
    return true;
}

bool parseTime(const QString& text, double& out)
{
    QString s = text.trimmed();
    bool pm = false, am = false;
    if (s.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)) {
        pm = true;
        s.chop(2);
    } else if (s.endsWith(QLatin1String("AM"), Qt::CaseInsensitive)) {
        am = true;
        s.chop(2);
    }
    const QStringList parts = s.trimmed().split(TimeSeparator);
    if (parts.isEmpty() || parts.size() > 4)
        return false;
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (i == 2 && part.contains(QLatin1Char('.'))) {
            bool ok = false;
            values[3] = part.section(QLatin1Char('.'), 1).toInt(&ok);
            if (!ok)
                return false;
            part = part.section(QLatin1Char('.'), 0, 0);
        }
        bool ok = false;
        values[i] = part.toInt(&ok);
        if (!ok)
            return false;
    }
    if (pm && values[0] < 12)
        values[0] += 12;
    if (am && values[0] == 12)
        values[0] = 0;
    if (!validTime(values[0], values[1], values[2], values[3]))
        return false;
    out = encodeTimeOfDay(values[0], values[1], values[2], values[3]);
    return true;
}

} // namespace

QString formatDateTimeText(const QString& format, double dateTime, const DateNames& names)
{
    QString out;
    formatInto(out, format.isEmpty() ? QStringLiteral("C") : format, dateTime, names, 0, false);
    return out;
}

void appendDateRoutines(std::vector<LibraryFunction>& l)
{
    auto add = [&](const char* decl, HostFunction f) {
        l.push_back({QString::fromLatin1(decl), std::move(f)});
    };
    add("function EncodeDate(Year, Month, Day: Word): TDateTime",
        [](HostCall& c) { return real(encodeDate(c.integer(0), c.integer(1), c.integer(2))); });
    add("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", [](HostCall& c) {
        return real(encodeTime(c.integer(0), c.integer(1), c.integer(2), c.integer(3)));
    });
    add("function EncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: "
        "Word): TDateTime",
        [](HostCall& c) {
            return real(compose(encodeDate(c.integer(0), c.integer(1), c.integer(2)),
                encodeTime(c.integer(3), c.integer(4), c.integer(5), c.integer(6))));
        });
    add("function TryEncodeDate(Year, Month, Day: Word; out Date: TDateTime): Boolean",
        [](HostCall& c) {
            if (!validDate(c.integer(0), c.integer(1), c.integer(2)))
                return boolean(false);
            c.setReal(3, encodeDay(c.integer(0), c.integer(1), c.integer(2)));
            return boolean(true);
        });
    add("function TryEncodeTime(Hour, Min, Sec, MSec: Word; out Time: TDateTime): Boolean",
        [](HostCall& c) {
            if (!validTime(c.integer(0), c.integer(1), c.integer(2), c.integer(3)))
                return boolean(false);
            c.setReal(4, encodeTimeOfDay(c.integer(0), c.integer(1), c.integer(2), c.integer(3)));
            return boolean(true);
        });
    add("function TryEncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, "
        "AMilliSecond: Word; out AValue: TDateTime): Boolean",
        [](HostCall& c) {
            if (!validDate(c.integer(0), c.integer(1), c.integer(2))
                || !validTime(c.integer(3), c.integer(4), c.integer(5), c.integer(6)))
                return boolean(false);
            c.setReal(7,
                compose(encodeDay(c.integer(0), c.integer(1), c.integer(2)),
                    encodeTimeOfDay(c.integer(3), c.integer(4), c.integer(5), c.integer(6))));
            return boolean(true);
        });
    add("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)",
        [](HostCall& c) {
            int y, m, d;
            decodeDate(c.real(0), y, m, d);
            c.setInteger(1, y);
            c.setInteger(2, m);
            c.setInteger(3, d);
            return Value();
        });
    add("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)",
        [](HostCall& c) {
            int h, n, s, ms;
            decodeTime(c.real(0), h, n, s, ms);
            c.setInteger(1, h);
            c.setInteger(2, n);
            c.setInteger(3, s);
            c.setInteger(4, ms);
            return Value();
        });
    add("procedure DecodeDateTime(const AValue: TDateTime; out AYear, AMonth, ADay, AHour, "
        "AMinute, ASecond, AMilliSecond: Word)",
        [](HostCall& c) {
            int y, m, d, h, n, s, ms;
            decodeDate(c.real(0), y, m, d);
            decodeTime(c.real(0), h, n, s, ms);
            const int v[] = {y, m, d, h, n, s, ms};
            for (int i = 0; i < 7; ++i)
                c.setInteger(i + 1, v[i]);
            return Value();
        });
    add("function DecodeDateFully(const DateTime: TDateTime; var Year, Month, Day, DOW: Word): "
        "Boolean",
        [](HostCall& c) {
            int y, m, d;
            decodeDate(c.real(0), y, m, d);
            c.setInteger(1, y);
            c.setInteger(2, m);
            c.setInteger(3, d);
            c.setInteger(4, dayOfWeek(c.real(0)));
            return boolean(isLeap(y));
        });
    add("function IsValidDate(const AYear, AMonth, ADay: Word): Boolean",
        [](HostCall& c) { return boolean(validDate(c.integer(0), c.integer(1), c.integer(2))); });
    add("function IsValidTime(const AHour, AMinute, ASecond, AMilliSecond: Word): Boolean",
        [](HostCall& c) {
            return boolean(validTime(c.integer(0), c.integer(1), c.integer(2), c.integer(3))
                || (c.integer(0) == 24 && c.integer(1) == 0 && c.integer(2) == 0
                    && c.integer(3) == 0));
        });
    add("function DayOfWeek(const DateTime: TDateTime): Word",
        [](HostCall& c) { return integer(dayOfWeek(c.real(0))); });
    add("function DayOfTheWeek(const AValue: TDateTime): Word",
        [](HostCall& c) { return integer(dayOfTheWeek(c.real(0))); });
    add("function DayOfTheMonth(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(d);
    });
    add("function DayOfTheYear(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(wholeRealToInteger(std::trunc(c.real(0)) - encodeDay(y, 1, 1)) + 1);
    });
    add("function WeekOfTheYear(const AValue: TDateTime): Word", [](HostCall& c) {
        int y;
        return integer(weekOfTheYear(c.real(0), y));
    });
    add("function WeekOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int y;
        return integer(weekOfTheYear(c.real(0), y));
    });
    add("function WeeksInYear(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(weeksInAYear(y));
    });
    add("function WeeksInAYear(const AYear: Word): Word",
        [](HostCall& c) { return integer(weeksInAYear(int(c.integer(0)))); });
    add("function YearOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(y);
    });
    add("function MonthOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(m);
    });
    add("function DayOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(d);
    });
    add("function HourOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int h, n, s, ms;
        decodeTime(c.real(0), h, n, s, ms);
        return integer(h);
    });
    add("function MinuteOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int h, n, s, ms;
        decodeTime(c.real(0), h, n, s, ms);
        return integer(n);
    });
    add("function SecondOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int h, n, s, ms;
        decodeTime(c.real(0), h, n, s, ms);
        return integer(s);
    });
    add("function MilliSecondOf(const AValue: TDateTime): Word", [](HostCall& c) {
        int h, n, s, ms;
        decodeTime(c.real(0), h, n, s, ms);
        return integer(ms);
    });
    add("function IsLeapYear(Year: Word): Boolean",
        [](HostCall& c) { return boolean(isLeap(c.integer(0))); });
    add("function IsInLeapYear(const AValue: TDateTime): Boolean", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return boolean(isLeap(y));
    });
    add("function DaysInAMonth(const AYear, AMonth: Word): Word", [](HostCall& c) {
        if (c.integer(1) < 1 || c.integer(1) > 12)
            encodeError("date");
        return integer(daysInMonth(c.integer(0), c.integer(1)));
    });
    add("function DaysInMonth(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(daysInMonth(y, m));
    });
    add("function DaysInAYear(const AYear: Word): Word",
        [](HostCall& c) { return integer(isLeap(c.integer(0)) ? 366 : 365); });
    add("function DaysInYear(const AValue: TDateTime): Word", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return integer(isLeap(y) ? 366 : 365);
    });
    add("function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime",
        [](HostCall& c) { return real(incMonth(c.real(0), c.integer(1))); });
    add("function IncYear(const AValue: TDateTime; const ANumberOfYears: Integer = 1): TDateTime",
        [](HostCall& c) { return real(incMonth(c.real(0), c.integer(1) * 12)); });
    add("function IncWeek(const AValue: TDateTime; const ANumberOfWeeks: Integer = 1): TDateTime",
        [](HostCall& c) { return real(c.real(0) + 7.0 * double(c.integer(1))); });
    add("function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer = 1): TDateTime",
        [](HostCall& c) { return real(c.real(0) + double(c.integer(1))); });
    add("function IncHour(const AValue: TDateTime; const ANumberOfHours: Int64 = 1): TDateTime",
        [](HostCall& c) { return real(c.real(0) + double(c.integer(1)) / 24.0); });
    add("function IncMinute(const AValue: TDateTime; const ANumberOfMinutes: Int64 = 1): TDateTime",
        [](HostCall& c) { return real(c.real(0) + double(c.integer(1)) / 1440.0); });
    add("function IncSecond(const AValue: TDateTime; const ANumberOfSeconds: Int64 = 1): TDateTime",
        [](HostCall& c) { return real(c.real(0) + double(c.integer(1)) / 86400.0); });
    add("function IncMilliSecond(const AValue: TDateTime; const ANumberOfMilliSeconds: Int64 = 1): "
        "TDateTime",
        [](HostCall& c) { return real(c.real(0) + double(c.integer(1)) / double(MSecsPerDay)); });
    add("function DateOf(const AValue: TDateTime): TDateTime",
        [](HostCall& c) { return real(dateOf(c.real(0))); });
    add("function TimeOf(const AValue: TDateTime): TDateTime",
        [](HostCall& c) { return real(std::fabs(c.real(0) - std::trunc(c.real(0)))); });
    add("function StartOfTheDay(const AValue: TDateTime): TDateTime",
        [](HostCall& c) { return real(dateOf(c.real(0))); });
    add("function EndOfTheDay(const AValue: TDateTime): TDateTime", [](HostCall& c) {
        return real(compose(dateOf(c.real(0)), encodeTimeOfDay(23, 59, 59, 999)));
    });
    add("function StartOfTheMonth(const AValue: TDateTime): TDateTime", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return real(encodeDay(y, m, 1));
    });
    add("function EndOfTheMonth(const AValue: TDateTime): TDateTime", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return real(compose(encodeDay(y, m, daysInMonth(y, m)), encodeTimeOfDay(23, 59, 59, 999)));
    });
    add("function StartOfAMonth(const AYear, AMonth: Word): TDateTime",
        [](HostCall& c) { return real(encodeDate(c.integer(0), c.integer(1), 1)); });
    add("function EndOfAMonth(const AYear, AMonth: Word): TDateTime", [](HostCall& c) {
        if (c.integer(1) < 1 || c.integer(1) > 12)
            encodeError("date");
        return real(
            compose(encodeDate(c.integer(0), c.integer(1), daysInMonth(c.integer(0), c.integer(1))),
                encodeTimeOfDay(23, 59, 59, 999)));
    });
    add("function StartOfTheYear(const AValue: TDateTime): TDateTime", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return real(encodeDay(y, 1, 1));
    });
    add("function EndOfTheYear(const AValue: TDateTime): TDateTime", [](HostCall& c) {
        int y, m, d;
        decodeDate(c.real(0), y, m, d);
        return real(compose(encodeDay(y, 12, 31), encodeTimeOfDay(23, 59, 59, 999)));
    });
    add("function StartOfAYear(const AYear: Word): TDateTime",
        [](HostCall& c) { return real(encodeDate(c.integer(0), 1, 1)); });
    add("function EndOfAYear(const AYear: Word): TDateTime", [](HostCall& c) {
        return real(compose(encodeDate(c.integer(0), 12, 31), encodeTimeOfDay(23, 59, 59, 999)));
    });
    add("function StartOfTheWeek(const AValue: TDateTime): TDateTime",
        [](HostCall& c) { return real(dateOf(c.real(0)) - dayOfTheWeek(c.real(0)) + 1); });
    add("function EndOfTheWeek(const AValue: TDateTime): TDateTime", [](HostCall& c) {
        return real(compose(
            dateOf(c.real(0)) - dayOfTheWeek(c.real(0)) + 7, encodeTimeOfDay(23, 59, 59, 999)));
    });
    add("function IsSameDay(const AValue, ABasis: TDateTime): Boolean",
        [](HostCall& c) { return boolean(dateOf(c.real(0)) == dateOf(c.real(1))); });
    add("function SameDate(const A, B: TDateTime): Boolean",
        [](HostCall& c) { return boolean(dateOf(c.real(0)) == dateOf(c.real(1))); });
    add("function CompareDate(const A, B: TDateTime): Integer", [](HostCall& c) {
        const double a = dateOf(c.real(0)), b = dateOf(c.real(1));
        return integer(a < b ? -1 : a > b ? 1 : 0);
    });
    add("function CompareDateTime(const A, B: TDateTime): Integer", [](HostCall& c) {
        const double a = c.real(0), b = c.real(1);
        if (std::fabs(a - b) < OneMillisecond)
            return integer(0);
        return integer(a < b ? -1 : 1);
    });
    add("function DaysBetween(const ANow, AThen: TDateTime): Integer", [](HostCall& c) {
        return integer(
            wholeRealToInteger(std::trunc(std::fabs(c.real(0) - c.real(1)) + OneMillisecond / 2)));
    });
    add("function WeeksBetween(const ANow, AThen: TDateTime): Integer", [](HostCall& c) {
        return integer(
            wholeRealToInteger(std::trunc(std::fabs(c.real(0) - c.real(1)) + OneMillisecond / 2))
            / 7);
    });
    add("function DaySpan(const ANow, AThen: TDateTime): Double",
        [](HostCall& c) { return real(std::fabs(c.real(0) - c.real(1))); });
    add("function Date: TDateTime", [](HostCall&) { return real(dateOf(now())); });
    add("function Today: TDateTime", [](HostCall&) { return real(dateOf(now())); });
    add("function Yesterday: TDateTime", [](HostCall&) { return real(dateOf(now()) - 1); });
    add("function Tomorrow: TDateTime", [](HostCall&) { return real(dateOf(now()) + 1); });
    add("function Time: TDateTime", [](HostCall&) {
        const double n = now();
        return real(n - std::trunc(n));
    });
    add("function Now: TDateTime", [](HostCall&) { return real(now()); });
    add("function IsToday(const AValue: TDateTime): Boolean",
        [](HostCall& c) { return boolean(dateOf(c.real(0)) == dateOf(now())); });
    add("function DateTimeToUnix(const AValue: TDateTime): Int64", [](HostCall& c) {
        return integer(wholeRealToInteger(std::nearbyint((c.real(0) - 25569.0) * 86400.0)));
    });
    add("function UnixToDateTime(const AValue: Int64): TDateTime",
        [](HostCall& c) { return real(double(c.integer(0)) / 86400.0 + 25569.0); });
    add("function FormatDateTime(const Format: string; DateTime: TDateTime): string",
        [](HostCall& c) {
            return Value::fromString(
                formatDateTimeText(c.string(0), c.real(1), c.context().dateNames));
        });
    add("function DateToStr(const DateTime: TDateTime): string", [](HostCall& c) {
        return Value::fromString(
            formatDateTimeText(QStringLiteral("ddddd"), c.real(0), c.context().dateNames));
    });
    add("function TimeToStr(const DateTime: TDateTime): string", [](HostCall& c) {
        return Value::fromString(
            formatDateTimeText(QStringLiteral("tt"), c.real(0), c.context().dateNames));
    });
    add("function DateTimeToStr(const DateTime: TDateTime): string", [](HostCall& c) {
        return Value::fromString(
            formatDateTimeText(QStringLiteral("c"), c.real(0), c.context().dateNames));
    });
    add("function StrToDate(const S: string): TDateTime", [](HostCall& c) {
        double d = 0;
        if (!parseDate(c.string(0), d))
            raiseScriptError(QStringLiteral("EConvertError"),
                QStringLiteral("'%1' is not a valid date").arg(c.string(0)));
        return real(d);
    });
    add("function StrToTime(const S: string): TDateTime", [](HostCall& c) {
        double t = 0;
        if (!parseTime(c.string(0), t))
            raiseScriptError(QStringLiteral("EConvertError"),
                QStringLiteral("'%1' is not a valid time").arg(c.string(0)));
        return real(t);
    });
    add("function StrToDateTime(const S: string): TDateTime", [](HostCall& c) {
        const QString s = c.string(0).trimmed();
        const int space = s.indexOf(QLatin1Char(' '));
        double d = 0, t = 0;
        const bool ok = space < 0 ? parseDate(s, d)
                                  : (parseDate(s.left(space), d) && parseTime(s.mid(space + 1), t));
        if (!ok)
            raiseScriptError(QStringLiteral("EConvertError"),
                QStringLiteral("'%1' is not a valid date and time").arg(s));
        return real(compose(d, t));
    });
}

} // namespace albumen::pascalscript
