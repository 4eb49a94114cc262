#pragma once

#include "document/objects/FBLayoutObject.h"
#include "document/objects/RTFData.h"

#include <QRectF>
#include <QString>

namespace albumen {

// One row of the style's spine table ([spine] "<page count>" = base;margin;maximum;bleed,
// millimetres). Missing fields are 0.
struct TFBSpineEntry {
    double Base = 0;
    double Margin = 0;
    double Maximum = 0; // 0 or less: no maximum
    double DynamicBleed = 0;
    bool Found = false;
};
TFBSpineEntry ParseSpineEntry(const QString& value);

// The book's spine on the cover (kind "spi"): a vertical strip whose width follows the
// page count through the style's spine table, filled with a colour ("color") or shown
// by dashed guides ("none"), carrying one rich text laid along it and turned by quarter
// turns.
class TFBSpineObject : public TFBLayoutObject {
public:
    TFBSpineObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);
    ~TFBSpineObject() override;

    void Paint(Bitmap32& buffer) override;
    QSizeF GetMaxSize() const override;
    QSizeF GetMinSize() const override;
    bool LoadFromIni(const QString& argument) override;
    void SaveToIni() override;
    void UpdateWarnings() override;
    void CopyContent() override;
    void PasteContent() override;
    void SetBoundsFromHandles(
        double rotation, double height, double width, double centreY, double centreX) override;
    int GetTransformUndoType(int handleCode) const override;

    void UpdateSpineSize();
    void UpdateLayout();
    void AssignText(const QString& text);
    void ResetText();
    void SetColor(std::uint32_t argb);
    void SetType(const QString& type);

    double BaseWidth() const { return FBaseWidth; }
    double Margin() const { return FMargin; }
    double MaximumWidth() const { return FMaxWidth; }
    double MinimumWidth() const { return 2 * FMargin + FBaseWidth; }
    double WantedWidth() const { return FWantedWidth; }
    double TextLength() const { return FTextLength; }
    double TextBoxWidth() const { return FTextWidth; }
    QPointF TextCentre() const { return {FTextX, FTextY}; }
    int Orientation() const { return FOrientation; }
    void SetOrientation(int quarterTurns) { FOrientation = quarterTurns; }
    std::uint32_t Color() const { return FColor; }
    const QString& Type() const { return FType; }
    const QString& Text() const { return FText; }
    const TRTFData& Layout() const { return FLayout; }
    TZTSimpleText SimpleStyle;
    int EditorColor = 0;
    qint64 KeyboardLayout = -1;

    // Whether the spine has room for its text (a page count missing from the style's
    // table gives no width).
    bool HasTextBox() const { return FTextWidth > 0 && FTextLength > 0; }

private:
    void placeLayer();

    std::uint32_t FColor = 0xFF7F7F7Fu;
    double FBaseWidth = 0;
    double FMaxWidth = 0;
    double FMargin = 0;
    int FOrientation = -1;
    TRTFData FLayout;
    double FWantedWidth = 0;
    QString FText;
    QRectF FTextRect; // layer pixels at 72 per inch
    double FTextLength = 0;
    double FTextWidth = 0;
    double FTextX = 0, FTextY = 0;
    QString FType = QStringLiteral("none");
};

} // namespace albumen
