#pragma once

// The four text kinds of the vector document: a line of text at a point, text in a box,
// text in a box whose XML breaks lines at "<br>", and the text box that can take its
// content from the document's table, as plain text or as laid-out rich text.

#include "imaging/text/RtfLayout.h"
#include "imaging/vector/SVGImage.h"

namespace albumen {

// How a text is drawn: the font in points (already scaled to the 96-dpi grid) and the
// alignments of the string format (0 near, 1 centre, 2 far).
struct TSVGFont {
    QString Family;
    double PointSize = 0;
    int Style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    int HorizontalAlignment = 0;
    int VerticalAlignment = 0;
    bool RightToLeft = false;
    bool operator==(const TSVGFont& other) const = default;
};

// "start", "middle", "end" ignoring case; anything else -1 (aligned like "start").
int ParseTextAnchor(const QString& text);

class TSVGObjectText : public TSVGObject {
public:
    explicit TSVGObjectText(TSVGImage& document, quint8 kind = svgText);

    int TextAnchor = 0;
    int BaselineAnchor = 0;
    TSVGFont Font;
    QString FontFamily = QStringLiteral("Arial");
    double FontSize = 8;
    int FontStyle = 0;
    QString Text;
    double X = 0, Y = 0;

    virtual void UpdateFont();
    void ReadAttributes(const TAttributes& attributes) override;
    void Refresh(bool runScript) override;
    void ApplyStyleSheet(const TSVGStyleSheet& sheet, bool redraw) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void SaveToXml(QByteArray& out) const override;
    void CompactLoaded() override;

    void Draw(QPainter& painter) override;

protected:
    bool readTextAttribute(const QString& name, const QString& value);
    void loadTextFields(TChunkMgr& stream);
    void saveTextFields(TChunkMgr& stream) const;
};

class TSVGObjectTextRect : public TSVGObjectText {
public:
    explicit TSVGObjectTextRect(TSVGImage& document, quint8 kind = svgTextRect);
    double Height = 0;
    double Width = 0;

    void ReadAttributes(const TAttributes& attributes) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;

    void Draw(QPainter& painter) override;
};

class TSVGObjectHtmlText : public TSVGObjectTextRect {
public:
    explicit TSVGObjectHtmlText(TSVGImage& document) : TSVGObjectTextRect(document, svgHtmlText) {}
};

class TSVGObjectTextEdit : public TSVGObject {
public:
    explicit TSVGObjectTextEdit(TSVGImage& document);

    int TextAnchor = 0;
    int BaselineAnchor = 0;
    QString RecordKey;
    TSVGFont Font;
    QString FontFamily = QStringLiteral("Arial");
    double FontSize = 8;
    int FontStyle = 0;
    TZTRtfData Layout;
    double X = 0, Y = 0, Width = 0, Height = 0;
    float Indent = 0;

    void UpdateFont();
    // Fills the box from the table record whose "id" is the record key.
    void LoadFromTable();

    bool HitTest(double x, double y, const QTransform& worldToDevice) override;
    QRect GetBounds() override;
    QRect GetDeviceRect(const QTransform& worldToDevice) override;
    void ReadAttributes(const TAttributes& attributes) override;
    void Refresh(bool runScript) override;
    void ApplyStyleSheet(const TSVGStyleSheet& sheet, bool redraw) override;
    void LoadFromStream(TChunkMgr& stream) override;
    void SaveToStream(TChunkMgr& stream) const override;
    void CompactLoaded() override;

    void Draw(QPainter& painter) override;

private:
    bool readBoxAttribute(const QString& name, const QString& value);
};

} // namespace albumen
