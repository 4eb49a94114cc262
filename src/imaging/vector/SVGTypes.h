#pragma once

// Values of the vector engine that are not objects: numbers, lengths and colours as the
// attribute grammar reads them, the paint descriptions every object builds, and the path
// with the point-type bytes its compact form stores.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <vector>

namespace albumen {

// A percentage length is stored as its number plus 2^20 and resolved when drawn.
inline constexpr double PercentageCode = 1048576.0;

// Stroke widths, dash values and vector font sizes are given in points and drawn on a
// 96-dpi grid: one fixed factor, never the running screen's, so vector content (order
// images included) comes out the same on every machine.
inline constexpr float PenScaleFactor = 0.75f;

// The longest leading decimal number of the text (leading blanks skipped, optional sign,
// digits, ".", exponent); 0 when none. `complete` tells whether nothing was left over.
double ReadNumber(const QString& text, bool* complete = nullptr);
double ParseLength(const QString& text);
// ARGB: "none" gives 0; "#" + hexadecimal or a decimal integer gives red, green, blue;
// alpha = opacity x document opacity div 255.
std::uint32_t ParseColor(const QString& text, int opacity, int documentOpacity);
// "fill-opacity" and friends: the length held to 0..1, x 255, halves to even.
int ParseOpacity(const QString& text);
// An opacity as stored (0..255), held to that range.
int ClampOpacity(int opacity);
QString NewObjectId();
// The bytes of a "data:" URI: Base64 from after the first ",".
QByteArray DecodeDataUri(const QString& text);

// Reader of numbers and words in attribute values; the position only moves forward.
class TSVGTokenizer {
public:
    explicit TSVGTokenizer(const QString& text) : m_text(text) {}
    bool NextWord(QString& word);
    bool NextNumberText(QString& text);
    bool NextFloat(double& value);
    bool NextInteger(qint32& value);
    bool NextFloatPair(double& x, double& y);
    bool NextTextPair(QString& first, QString& second);

private:
    QString m_text;
    qsizetype m_position = 0;
};

struct TSVGGradientStop {
    float Offset = 0;
    std::uint32_t Color = 0; // ARGB
};

// A brush as the renderer needs it: a solid colour or a linear gradient whose colour
// line repeats mirrored on both sides.
struct TSVGBrush {
    enum Kind { Solid, LinearGradient };
    Kind BrushKind = Solid;
    std::uint32_t Color = 0;
    QPointF Start, End;
    std::vector<TSVGGradientStop> Stops; // offsets rising from 0 to 1
    bool operator==(const TSVGBrush& other) const = default;
};

// Line caps and joins keep the numbers of the stored formats.
enum TSVGLineCap : int { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2 };
enum TSVGLineJoin : int { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };

struct TSVGPen {
    std::uint32_t Color = 0;
    double Width = 1; // device units (already scaled)
    int LineCap = LineCapFlat;
    int LineJoin = LineJoinMiter;
    float MiterLimit = 4;
    std::vector<float> Dashes; // in pen widths; empty: solid
    bool operator==(const TSVGPen& other) const = default;
};

// Point types of a path, as its compact form stores them.
enum : quint8 {
    PathPointStart = 0,
    PathPointLine = 1,
    PathPointBezier = 3,
    PathPointTypeMask = 0x07,
    PathPointCloseSubpath = 0x80,
};
enum TSVGFillMode : quint8 { FillModeAlternate = 0, FillModeWinding = 1 };

// Figures of lines and cubic Beziers with single-precision points.
class TSVGPath {
public:
    quint8 FillMode = FillModeAlternate;
    std::vector<QPointF> Points;
    std::vector<quint8> Types;

    void StartFigure() { m_newFigure = true; }
    void AddLine(QPointF from, QPointF to);
    void AddBezier(QPointF from, QPointF c1, QPointF c2, QPointF to);
    void CloseAllFigures();
    void Transform(const QTransform& matrix);
    bool IsEmpty() const { return Points.empty(); }
    // False when the types do not describe whole figures (a Bezier without its three
    // points, a figure without its start): such data came from a damaged file.
    bool IsValid() const;

private:
    void addPoint(QPointF point, quint8 type);
    bool m_newFigure = true;
};

} // namespace albumen
