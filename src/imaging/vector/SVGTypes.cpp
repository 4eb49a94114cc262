/*
 * Turns the text of a drawing into numbers, colours, opacities and bytes, and holds the points of
 * a path. Lengths, opacities and the tokenizer's floats rest on ReadNumber, which gives 0 where it
 * finds no number, so bad input leads to a default and not to an error. The tokenizer keeps one
 * position that its calls move forward, so words and numbers must be asked for in the order they
 * stand. A path keeps points and types in two parallel lists.
 */
#include "imaging/vector/SVGTypes.h"

#include "foundation/text/Numbers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

namespace albumen {

// Reads the longest numeric start of the text after leading blanks, so "12px" gives 12. The
// complete flag is stricter: trailing characters or a leading blank make it false, even though the
// value is still returned.
double ReadNumber(const QString& text, bool* complete)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() == ' ')
        ++i;
    const qsizetype start = i;
    qsizetype end = start; // end of the longest part that reads as a number
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    bool digits = false;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (digits)
        end = i;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        bool fraction = false;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            ++i;
            fraction = true;
        }
        if (fraction || digits) {
            digits = true;
            end = i;
        }
    }
    // An exponent counts only if digits follow: in "2em" the end stays behind the 2, and the "e"
    // is left out.
    if (digits && i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        bool exponent = false;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9') {
            ++j;
            exponent = true;
        }
        if (exponent)
            end = j;
    }
    if (complete)
        *complete = digits && end == n && start == 0;
    if (!digits)
        return 0;
    const std::string number = text.mid(start, end - start).toStdString();
    const double value = std::strtod(number.c_str(), nullptr);
    // A number too large for a double, such as "1e999", becomes infinite in strtod and is returned
    // as 0.
    return std::isfinite(value) ? value : 0;
}

// A percentage is marked by adding PercentageCode to its number. Millimetres become units of 1/72
// inch, so "25.4mm" gives 72. Other suffixes are dropped.
double ParseLength(const QString& text)
{
    if (text.contains(QLatin1Char('%')))
        return ReadNumber(text) + PercentageCode;
    if (text.contains(QLatin1String("mm")))
        return ReadNumber(text) / 25.4 * 72;
    return ReadNumber(text);
}

// Only "none" gives 0, without any alpha. An unreadable colour becomes black and keeps its alpha.
// The two opacities multiply and the division cuts off: 128 and 128 give 16384 / 255, so 64.
std::uint32_t ParseColor(const QString& text, int opacity, int documentOpacity)
{
    if (text == QLatin1String("none"))
        return 0;
    std::uint32_t number = 0;
    bool ok = false;
    if (text.startsWith(QLatin1Char('#')))
        number = text.mid(1).toUInt(&ok, 16);
    else
        number = std::uint32_t(text.toInt(&ok));
    if (!ok)
        number = 0;
    // Both factors are 0..255 by meaning; a drawing may carry anything, so they are held to
    // that range and multiplied in 64 bits.
    const std::int64_t product
        = std::int64_t(ClampOpacity(opacity)) * std::int64_t(ClampOpacity(documentOpacity));
    const auto alpha = std::uint32_t(product / 255);
    return (alpha << 24) | (number & 0xFFFFFFu);
}

int ClampOpacity(int opacity)
{
    return std::clamp(opacity, 0, 255);
}

int ParseOpacity(const QString& text)
{
    // Values from 0 to 1 are meant; "100000" or "-3" are held to that range here, where
    // they are read, so nothing later multiplies them out of range.
    return RoundHalfEvenToInt(std::clamp(ParseLength(text), 0.0, 1.0) * 255);
}

QString NewObjectId()
{
    // The ids are the decimal text of one process-wide counter.
    static std::atomic<quint64> counter{0};
    // The value before the addition is used, so the first id is "0". Concurrent calls get
    // different ids, but counting starts again with the next process.
    return QString::number(counter.fetch_add(1));
}

// The part before the first comma is skipped unread. Text without a comma gives an empty array,
// just like an empty payload.
QByteArray DecodeDataUri(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    QByteArray base64 = text.mid(comma + 1).toLatin1();
    base64.replace("\r", "").replace("\n", "").replace(" ", "");
    auto result = QByteArray::fromBase64Encoding(base64);
    return result ? *result : QByteArray();
}

namespace {

bool isNumberSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0 || u == '\t' || u == '\r' || u == '\n' || u == ' ' || u == ',';
}

bool isNumberCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == '.' || u == '%' || u == '+' || u == '-';
}

} // namespace

// Stops in front of a digit or sign, so "M10" gives "M" and leaves "10" for the number calls. If a
// number comes next, the word is empty and the result false.
bool TSVGTokenizer::NextWord(QString& word)
{
    const qsizetype n = m_text.size();
    while (m_position < n && m_text[m_position].unicode() <= 32)
        ++m_position;
    const qsizetype start = m_position;
    while (m_position < n) {
        const char16_t u = m_text[m_position].unicode();
        if (u == '\n' || u == '\r' || u == ' ' || u == '+' || u == '-' || (u >= '0' && u <= '9'))
            break;
        ++m_position;
    }
    word = m_text.mid(start, m_position - start);
    return !word.isEmpty();
}

bool TSVGTokenizer::NextNumberText(QString& text)
{
    const qsizetype n = m_text.size();
    while (m_position < n && isNumberSeparator(m_text[m_position]))
        ++m_position;
    const qsizetype start = m_position;
    while (m_position < n && isNumberCharacter(m_text[m_position])) {
        const char16_t u = m_text[m_position].unicode();
        if ((u == '+' || u == '-') && m_position != start)
            break; // a sign starts the next number
        ++m_position;
    }
    text = m_text.mid(start, m_position - start);
    return !text.isEmpty();
}

// The value is set even when the result is false: "50%" gives 50 and false, since the percent sign
// is left over.
bool TSVGTokenizer::NextFloat(double& value)
{
    QString text;
    NextNumberText(text);
    bool complete = false;
    value = ReadNumber(text, &complete);
    return complete;
}

bool TSVGTokenizer::NextInteger(qint32& value)
{
    QString text;
    NextNumberText(text);
    bool ok = false;
    value = text.toInt(&ok);
    if (!ok)
        value = 0;
    return ok;
}

// Both reads are done before the results are joined, so y is set and the position moves on even if
// x fails.
bool TSVGTokenizer::NextFloatPair(double& x, double& y)
{
    const bool first = NextFloat(x);
    const bool second = NextFloat(y);
    return first && second;
}

bool TSVGTokenizer::NextTextPair(QString& first, QString& second)
{
    const bool a = NextNumberText(first);
    const bool b = NextNumberText(second);
    return a && b;
}

void TSVGPath::addPoint(QPointF point, quint8 type)
{
    Points.push_back(QPointF(float(point.x()), float(point.y())));
    Types.push_back(type);
}

// Continues the current figure when it starts at the last stored point; otherwise a line joins the
// gap. Points are stored with float precision, so the start is narrowed the same way before the
// comparison.
void TSVGPath::AddLine(QPointF from, QPointF to)
{
    if (m_newFigure || Points.empty()) {
        addPoint(from, PathPointStart);
        m_newFigure = false;
    } else if (Points.back() != QPointF(float(from.x()), float(from.y()))) {
        addPoint(from, PathPointLine);
    }
    addPoint(to, PathPointLine);
}

void TSVGPath::AddBezier(QPointF from, QPointF c1, QPointF c2, QPointF to)
{
    if (m_newFigure || Points.empty()) {
        addPoint(from, PathPointStart);
        m_newFigure = false;
    } else if (Points.back() != QPointF(float(from.x()), float(from.y()))) {
        addPoint(from, PathPointLine);
    }
    addPoint(c1, PathPointBezier);
    addPoint(c2, PathPointBezier);
    addPoint(to, PathPointBezier);
}

// A figure ends at the last point or just before the next start point. The close mark is added to
// the type's bits, so readers must mask the type. The next segment then opens a new figure, even
// at the same point.
void TSVGPath::CloseAllFigures()
{
    for (size_t i = 0; i < Types.size(); ++i) {
        const bool last
            = i + 1 == Types.size() || (Types[i + 1] & PathPointTypeMask) == PathPointStart;
        if (last)
            Types[i] |= PathPointCloseSubpath;
    }
    m_newFigure = true;
}

void TSVGPath::Transform(const QTransform& matrix)
{
    for (QPointF& p : Points) {
        const QPointF q = matrix.map(p);
        p = QPointF(float(q.x()), float(q.y()));
    }
}

// An empty path is valid. Otherwise the first point must be a start, and curve points must come in
// threes, as AddBezier adds them.
bool TSVGPath::IsValid() const
{
    if (Points.size() != Types.size())
        return false;
    for (size_t i = 0; i < Types.size();) {
        const quint8 type = Types[i] & PathPointTypeMask;
        if (i == 0 && type != PathPointStart)
            return false;
        if (type == PathPointBezier) {
            if (i + 3 > Types.size())
                return false;
            for (size_t k = 1; k < 3; ++k)
                if ((Types[i + k] & PathPointTypeMask) != PathPointBezier)
                    return false;
            i += 3;
        } else if (type == PathPointStart || type == PathPointLine) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace albumen
