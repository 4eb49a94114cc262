#pragma once

// The vector document: a drawing of typed objects (shapes, pictures, texts, gradients,
// groups) described by an SVG subset with elements of our own, its style classes, and
// its two stored forms (XML and the compact form). Clip-art, calendars, frames and
// vector backgrounds are all such documents.

#include "foundation/containers/ZTHashList.h"
#include "imaging/vector/MarlixSAX.h"
#include "imaging/vector/SVGTypes.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QTransform>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;
class QPainter;
class QPainterPath;

namespace albumen {

class TChunkMgr;
namespace dbf {
class DbaseTable;
}
class TSVGImage;
class TSVGStyleSheet;

// Kind codes; they are the type bytes of the compact form.
enum TSVGKind : quint8 {
    svgNone = 0,
    svgLine = 1,
    svgRect = 2,
    svgEllipse = 3,
    svgPolygon = 4,
    svgPath = 5,
    svgText = 6,
    svgTextRect = 7,
    svgImage = 8,
    svgTextEdit = 9,
    svgHtmlText = 10,
    svgRadialGradient = 99,
    svgLinearGradient = 100,
    svgGroup = 101,
};

class TSVGObject {
public:
    TSVGObject(TSVGImage& document, quint8 kind);
    virtual ~TSVGObject();
    TSVGObject(const TSVGObject&) = delete;
    TSVGObject& operator=(const TSVGObject&) = delete;

    const quint8 Kind;
    QString Class;
    std::optional<TSVGBrush> Brush;
    bool Drawable = true;
    QString Fill = QStringLiteral("#ff000000");
    int FillOpacity = 255;
    int GroupIndex = -1;
    QString Id;
    // The id came from the drawing ("id" attribute or stored form), not from the counter.
    bool NamedId = false;
    int Index = 0;
    TSVGImage* Document;
    std::optional<TSVGPen> Pen;
    int LineCap = LineCapFlat;
    QString Stroke = QStringLiteral("none");
    QString DashArray;
    int StrokeOpacity = 255;
    int LineJoin = LineJoinMiter;
    float MiterLimit = 4;
    double StrokeWidth = 1;
    QTransform Matrix;
    double RotationAngle = 0;
    int RotationOption = 0;
    QString Script;
    bool Display = true;
    QString Source;

    virtual void Changed();
    // Only text boxes answer; `worldToDevice` is the graphics' world transform.
    virtual bool HitTest(double x, double y, const QTransform& worldToDevice);
    virtual void Refresh(bool runScript);
    virtual QRect GetBounds();
    virtual QRect GetDeviceRect(const QTransform& worldToDevice);
    virtual void ReadAttributes(const TAttributes& attributes);
    virtual void LoadFromStream(TChunkMgr& stream);
    virtual void SaveToStream(TChunkMgr& stream) const;
    virtual void SaveToXml(QByteArray& out) const;
    virtual void ApplyClass(const QString& name, bool redraw);
    virtual void ApplyStyleSheet(const TSVGStyleSheet& sheet, bool redraw);
    virtual void Draw(QPainter& painter);
    virtual void AddToPath(QPainterPath& path);
    virtual void RunScript();
    virtual void UpdateBrush() {}
    // After a compact read, once every object is there: brushes, pens, fonts.
    virtual void CompactLoaded() { UpdatePaint(); }

    void UpdatePaint();
    void ReadStyle(const QString& text);
    void ApplyTransform(const QString& text);
    double ResolveX(double value) const;
    double ResolveY(double value) const;
    // Object matrix, then the group's, then the document's.
    QTransform FullTransform() const;
    void TransformPoints(QPointF* points, int count) const;
    QPointF TransformPoint(QPointF point) const;
    void ApplyRotation(QPainter& painter, double centreX, double centreY) const;
    static float PenScale() { return PenScaleFactor; }

    bool IsGradient() const { return Kind == svgLinearGradient || Kind == svgRadialGradient; }
    bool IsTextKind() const
    {
        return Kind == svgText || Kind == svgTextRect || Kind == svgHtmlText;
    }
    TSVGObject* Group() const;
    // The start tag as read, written self-closing ("/>") or as an open tag (">").
    QByteArray SourceTag(bool selfClosing) const;

protected:
    // One item of a style text or class; false for names no style knows.
    bool applyStyleItem(const QString& name, const QString& value);
    // One attribute of the common set; false for names that go to the document's hook.
    bool readCommonAttribute(const QString& name, const QString& value);
    void applyWholeSheet(const TSVGStyleSheet& sheet);
    void loadCommon(TChunkMgr& stream);
    void saveCommon(TChunkMgr& stream) const;
    QString readText(TChunkMgr& stream) const;
    // The kinds' own lengths: each named attribute read with ParseLength.
    static void readLengths(const TAttributes& attributes,
        std::initializer_list<std::pair<const char*, double*>> fields);
    static void readDoubles(TChunkMgr& stream, std::initializer_list<double*> fields);
    static void writeDoubles(TChunkMgr& stream, std::initializer_list<double> values);
    static void writeText(TChunkMgr& stream, const QString& text);
    // The five font fields of the text kinds and the text box, in their stored order.
    void loadFont(TChunkMgr& stream, QString& family, double& size, int& style, int& anchor,
        int& baseline) const;
    static void saveFont(
        TChunkMgr& stream, const QString& family, double size, int style, int anchor, int baseline);
};

class TSVGObjectGroup : public TSVGObject {
public:
    explicit TSVGObjectGroup(TSVGImage& document);
    TSVGObject* LastMember = nullptr;
};

class TSVGObjectLine : public TSVGObject {
public:
    explicit TSVGObjectLine(TSVGImage& document) : TSVGObject(document, svgLine) {}
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void Draw(QPainter& painter) override;
    void AddToPath(QPainterPath& path) override;
};

class TSVGObjectRect : public TSVGObject {
public:
    explicit TSVGObjectRect(TSVGImage& document) : TSVGObject(document, svgRect) {}
    double X = 0, Y = 0, Width = 0, Height = 0;
    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void Draw(QPainter& painter) override;
    void AddToPath(QPainterPath& path) override;
};

class TSVGObjectEllipse : public TSVGObject {
public:
    explicit TSVGObjectEllipse(TSVGImage& document) : TSVGObject(document, svgEllipse) {}
    double CX = 0, CY = 0, RX = 0, RY = 0;
    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void Draw(QPainter& painter) override;
};

class TSVGObjectPolygon : public TSVGObject {
public:
    explicit TSVGObjectPolygon(TSVGImage& document) : TSVGObject(document, svgPolygon) {}
    std::vector<QPointF> Points; // single precision
    void ParsePoints(const QString& text);
    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void Draw(QPainter& painter) override;
};

class TSVGObjectPath : public TSVGObject {
public:
    explicit TSVGObjectPath(TSVGImage& document) : TSVGObject(document, svgPath) {}
    TSVGPath Path;
    double CurrentX = 0, CurrentY = 0;
    void ParsePathData(const QString& text);
    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void Draw(QPainter& painter) override;
    void AddToPath(QPainterPath& path) override;
};

class TSVGObjectImage : public TSVGObject {
public:
    explicit TSVGObjectImage(TSVGImage& document) : TSVGObject(document, svgImage) {}
    QImage Picture;
    QByteArray PendingBytes;
    double X = 0, Y = 0, Width = 0, Height = 0;
    void DecodePicture();
    void Refresh(bool runScript) override;
    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void Draw(QPainter& painter) override;
};

class TSVGObjectGradient : public TSVGObject {
public:
    TSVGObjectGradient(TSVGImage& document, quint8 kind);
    QStringList StopClasses;
    std::vector<std::uint32_t> StopColors;
    int StopCount = 0;
    std::vector<float> StopOffsets;
    double X1 = 0, Y1 = 0, X2 = 100, Y2 = 100;

    void AddStop(const TAttributes& attributes);
    void ReadAttributes(const TAttributes& attributes) override;
    void UpdateBrush() override;
    void CompactLoaded() override { UpdateBrush(); }
    void SaveToXml(QByteArray& out) const override;

protected:
    // Stop classes and the stops at 0 and 1 that the colour line needs.
    void completeStops();
};

class TSVGObjectLinearGradient : public TSVGObjectGradient {
public:
    explicit TSVGObjectLinearGradient(TSVGImage& document)
        : TSVGObjectGradient(document, svgLinearGradient)
    {
    }
    // The brush that fills referring to this gradient copy.
    std::optional<TSVGBrush> GradientBrush;
    void UpdateBrush() override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
};

class TSVGObjectRadialGradient : public TSVGObjectGradient {
public:
    explicit TSVGObjectRadialGradient(TSVGImage& document)
        : TSVGObjectGradient(document, svgRadialGradient)
    {
    }
    void UpdateBrush() override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
};

// One style class: ".name{item:value;...}".
class TSVGStyleSheet {
public:
    using Item = std::pair<QString, QString>;

    TSVGStyleSheet(TSVGImage& document, const QString& line);
    explicit TSVGStyleSheet(TSVGImage& document) : Document(&document) {}
    static std::unique_ptr<TSVGStyleSheet> CreateFromStream(TSVGImage& document, TChunkMgr& stream);

    TSVGImage* Document;
    QString Name;
    std::vector<Item> Items;

    void LoadFromStream(TChunkMgr& stream);
    void SaveToStream(TChunkMgr& stream) const;
    void Apply();
    QString AsText() const;
    QString GetValue(const QString& name) const;
    std::uint32_t GetColor(const QString& name) const;
    void Merge(const TSVGStyleSheet& other);
    QString ItemsText() const;
    void SetValues(const QStringList& names, const QStringList& values);

private:
    void readBody(const QString& body);
};

// Version byte of the compact form we write. The stored versions 1 to 4 hold their
// texts in the ANSI code page; 5 says "texts are UTF-8". Readers that predate it test
// only "version >= 2, 3, 4" and therefore still take the file.
inline constexpr quint8 CompactVersionUtf8 = 5;

class TSVGImage {
public:
    TSVGImage();
    virtual ~TSVGImage();
    TSVGImage(const TSVGImage&) = delete;
    TSVGImage& operator=(const TSVGImage&) = delete;

    QString Database;
    std::vector<std::unique_ptr<TSVGStyleSheet>> StyleSheets;
    TSVGObject* LastObject = nullptr;
    TSVGObjectGroup* CurrentGroup = nullptr;
    QString FileName;
    double Height = 0;
    TSVGObject* HotObject = nullptr;
    int Opacity = 0;
    int Flips = 0;
    TZTHashList RootAttributes;
    bool RightToLeft = false;
    int QuarterTurns = 0;
    std::vector<std::unique_ptr<TSVGObject>> Objects;
    QByteArray SourceText;
    quint8 TextMode = 0;
    QTransform DocumentMatrix;
    double Width = 0;
    int FormatVersion = 0;

    // Hooks that subclasses (scripted drawings, frames) override.
    virtual const std::vector<std::unique_ptr<TSVGObject>>& GetObjects() const { return Objects; }
    virtual void ObjectChanged(TSVGObject& object);
    virtual void OverrideStyle(
        TSVGObject& object, QString& fill, double& strokeWidth, QString& stroke);
    virtual QVariant EvaluateScript(TSVGObject& object, const QString& script);
    virtual QRect GetRenderSize();
    virtual void HandleAttribute(TSVGObject& object, const QString& name, const QString& value);
    virtual void PreprocessText(QByteArray& text);
    // The object of a kind code; every read makes its objects here.
    virtual std::unique_ptr<TSVGObject> CreateObject(quint8 kind);

    // XML reading callbacks.
    virtual void StartTag(TMarlixSAX& parser);
    virtual void EndTag(TMarlixSAX& parser);
    virtual void TagText(TMarlixSAX& parser);
    virtual void TagComment(TMarlixSAX& parser);

    virtual bool HitTest(double x, double y, const QTransform& worldToDevice);

    // XML form. Reading raises EMarlixSAX for bad XML and std::runtime_error for a file
    // that cannot be opened; the document then keeps what was read.
    virtual void LoadFromFile(const QString& fileName, bool keepSource = false);
    virtual void LoadFromStream(QIODevice& stream, bool keepSource = false);
    void LoadFromText(const QByteArray& text, bool keepSource = false);
    virtual void SaveToFile(const QString& fileName) const;
    virtual void SaveToStream(QIODevice& stream) const;
    QByteArray SaveToText() const;

    // Compact form. Reading raises EReadError for data that ends early or cannot be
    // right; the document then keeps what was read.
    virtual void LoadCompactFromFile(const QString& fileName);
    virtual void LoadCompactFromStream(QIODevice& stream);
    virtual void SaveCompactToFile(const QString& fileName) const;
    virtual void SaveCompactToStream(QIODevice& stream) const;

    void Clear();
    void ClearStyles();
    bool IsEmpty() const { return Objects.empty(); }
    void Assign(const TSVGImage& source);
    void SetStyleText(const QString& text);
    QString GetStyleText() const;
    void ParseStyleText(const QString& text);
    TSVGStyleSheet* FindStyleSheet(const QString& name) const;
    void SetDatabase(const QString& name);
    void RebuildPaint();
    void ApplySizeSheet(const TSVGStyleSheet& sheet);

    // The first object whose id is exactly the text.
    TSVGObject* FindObject(const QString& id) const;
    // Makes an object as reading does: current group, index, appended to the list.
    TSVGObject& AppendObject(std::unique_ptr<TSVGObject> object);
    // The graphics last drawn into: its world transform.
    QTransform GraphicsTransform;

    // Draws every visible object in list order (the drawing document does; this one
    // draws nothing).
    virtual void Render(QPainter& painter);

    // The table that "database" names, or none.
    dbf::DbaseTable* Table() const { return m_table.get(); }

protected:
    std::unique_ptr<dbf::DbaseTable> m_table;

private:
    // First object of each id as appended: url() fills of big documents must not scan
    // the whole list. Ids changed later are caught by a check and a scan.
    QHash<QString, TSVGObject*> m_objectIds;
    void appendStyleSheetLine(const QString& line);
    void makeObject(quint8 kind, TMarlixSAX& parser);
};

} // namespace albumen
