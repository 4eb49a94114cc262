#pragma once

// The open book as the order wizard and the order archive builder see it: the shell's
// bridge between the document and ordering, which may not include each other.

#include "ordering/wizard/OrderWizardBook.h"

namespace albumen {

class TFBEdit;

class TDocumentOrderBook : public TOrderWizardBook {
public:
    explicit TDocumentOrderBook(TFBEdit& document) : m_document(document) {}

    bool WriteProjectDat(const QString& targetFile) override;
    QString WorkingFolder() const override;
    int PrintResolution() const override;
    int DoublePageCount() const override;
    QString RenderDoublePageToJpeg(int index, int pixelWidth, int quality) override;
    QByteArray SimpleTextToRtf(const QString& text, const TOrderSimpleTextStyle& style) override;
    TOrderBookFacts Facts() const override;

private:
    TFBEdit& m_document;
};

// Lets the order command reach the document the getter names (none while no book is
// open). One adapter serves every order.
void InstallDocumentOrderBook(std::function<TFBEdit*()> document);

} // namespace albumen
