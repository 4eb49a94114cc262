#pragma once

// Vector drawings bound to a script engine (placeholders and object scripts filled in by
// script functions) that draw into a rectangle of a bitmap with quarter turns, mirroring
// and fitting, and the clip-art files that carry them.

#include "imaging/photo/TRect.h"
#include "imaging/vector/SVGRender.h"

#include <QImage>

namespace albumen {

class TZTScriptEngine;
class TZTFileStream;

// Placeholders "{pp:...}" expanded in one text at most this often: a function that
// answers a placeholder must not loop for ever.
inline constexpr int MaximumPlaceholderExpansions = 1000;

class TZTSvg : public TSVG_GDI {
public:
    // The engine stays its owner's; none (nullptr) changes nothing.
    void SetScriptEngine(TZTScriptEngine* engine);
    TZTScriptEngine* ScriptEngine() const { return m_engine; }

    QVariant EvaluateScript(TSVGObject& object, const QString& callText) override;
    void HandleAttribute(TSVGObject& object, const QString& name, const QString& value) override;
    void PreprocessText(QByteArray& text) override;
    void TagText(TMarlixSAX& parser) override;

    // Draws into the rectangle of the bitmap (fitted to the drawing's aspect when asked),
    // turned by the quarter turns and mirrored by the flips, smoothed.
    virtual void DrawToBitmap(Bitmap32& bitmap, const TRect& rect, bool fit);
    // The named item of a clip-art library; nothing here (clip-art files do it).
    virtual void LoadFromLibrary(const QString& libraryFile, const QString& itemName);
    // Centred at (cx, cy), scaled to width x height and turned by `angle` degrees
    // counter-clockwise.
    void RenderTransformed(
        Bitmap32& bitmap, float cx, float cy, float angle, float width, float height);

protected:
    QVariant callScript(const QString& callText);
    bool hasScript() const;

private:
    TZTScriptEngine* m_engine = nullptr;
};

class TZTClipart : public TZTSvg {
public:
    QImage Thumbnail; // the last thumbnail read

    void LoadFromFile(const QString& fileName, bool keepSource = false) override;
    void SaveToFile(const QString& fileName) const override;
    // A clip-art record ("CLP " or "CLIP"), or plain XML, at the stream's position.
    void ReadRecord(TZTFileStream& stream, bool keepSource);
    // The drawing as a clip-art record at the stream's position.
    void WriteRecord(TZTFileStream& stream) const;
    // A record of SourceText as it stands, for our content tools: scripted clip-art keeps
    // its placeholders for the reader's script engine.
    void WriteRecordOfSource(const QString& fileName) const;
    void LoadFromLibrary(const QString& libraryFile, const QString& itemName) override;

private:
    void writeRecordOf(TZTFileStream& stream, const QByteArray& xml) const;
};

} // namespace albumen
