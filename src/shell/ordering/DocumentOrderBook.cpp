/*
 * Presents the open book to ordering by forwarding each request to the document and converting
 * colours and book data into ordering's own types. The source installed at the end asks the getter
 * for the current document on each call and wraps it in a new adapter. The adapter holds only a
 * reference, so the document must outlive its use.
 */
#include "shell/ordering/DocumentOrderBook.h"

#include "document/objects/FBTextObject.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/ini/IniFile.h"

#include <QColor>

#include <memory>

namespace albumen {

bool TDocumentOrderBook::WriteProjectDat(const QString& targetFile)
{
    return m_document.WriteProjectDat(targetFile, 1);
}

QString TDocumentOrderBook::WorkingFolder() const
{
    return ExpandToNativePath(QStringLiteral("{home}"));
}

int TDocumentOrderBook::PrintResolution() const
{
    // The document reads [engine] printresdpi for its product when a book opens.
    return TFBEdit::PrintResDpi > 0 ? TFBEdit::PrintResDpi : 300;
}

int TDocumentOrderBook::DoublePageCount() const
{
    return m_document.DoublePageCount();
}

QString TDocumentOrderBook::RenderDoublePageToJpeg(int index, int pixelWidth, int quality)
{
    // Valid indexes run from 0 to the count minus 1: with 12 double pages, 11 is rendered and 12
    // gives an empty name.
    if (index < 0 || index >= m_document.DoublePageCount())
        return {};
    return m_document.DoublePages[size_t(index)]->RenderToJpeg(pixelWidth, quality);
}

QByteArray TDocumentOrderBook::SimpleTextToRtf(
    const QString& text, const TOrderSimpleTextStyle& style)
{
    TZTSimpleText simple;
    simple.fontName = style.FontName;
    simple.size = style.Size;
    simple.style = style.Style;
    simple.alignment = style.Alignment;
    // The colour keeps red in its lowest byte, then green, then blue: 0xFF8000 becomes red 0,
    // green 128, blue 255.
    simple.color = QColor(
        int(style.Color & 0xFF), int((style.Color >> 8) & 0xFF), int((style.Color >> 16) & 0xFF));
    // The namespace must be named, since the plain name would find this method and not the free
    // function.
    return albumen::SimpleTextToRtf(text, simple);
}

TOrderBookFacts TDocumentOrderBook::Facts() const
{
    TOrderBookFacts facts;
    facts.ProjectFileName = m_document.FileName;
    facts.ProductCode = m_document.ProductCode;
    facts.FormatNumber = m_document.Format;
    facts.FormatDetails = m_document.FormatDetails;
    facts.ProductDetails = m_document.ProductDetails;
    facts.PageCount = m_document.GetPageCount();
    facts.CoverTemplate = m_document.CoverTemplate;
    // Without a style file the binding limits keep their default values.
    if (m_document.StyleFile)
        facts.BindingLimits = ReadBindingLimits(*m_document.StyleFile);
    return facts;
}

void InstallDocumentOrderBook(std::function<TFBEdit*()> document)
{
    // The source is copied as a std::function, which a captured unique_ptr would not allow, so the
    // owner is shared by the copies.
    auto adapter = std::make_shared<std::unique_ptr<TDocumentOrderBook>>();
    SetOrderBookSource([document = std::move(document), adapter]() -> TOrderWizardBook* {
        TFBEdit* edit = document ? document() : nullptr;
        // Replacing the adapter destroys the one before it, so a caller must not keep a book
        // pointer beyond the next call.
        if (!edit || edit->NoBook)
            return nullptr;
        *adapter = std::make_unique<TDocumentOrderBook>(*edit);
        return adapter->get();
    });
}

} // namespace albumen
