#pragma once

// The style editor dialog: the style classes of a copy of a vector document in the style
// property tree on the left, a live preview of the copy on the right, OK, Cancel and Help.

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

class QPushButton;
class QFrame;

namespace albumen {

class TSVGImage;
class TSVGStyleSheet;
class TZTStyleEditor;
class TZTSvg;
class TStylePreview;

// Edits the style classes of the document (a calendar page's drawing, a text style) in the
// dialog titled `caption`. On OK `style` receives the edited style text (the form of
// TSVGImage::GetStyleText) and the result is true exactly when it differs from the
// document's; on Cancel the result is false and `style` is left as it was. The document
// itself is never changed: the dialog works on a copy.
bool ExecuteStyleEditor(const QString& caption, const TSVGImage& document, QString& style);

class TfrmStyleEditor : public QDialog {
    Q_OBJECT

public:
    explicit TfrmStyleEditor(QWidget* parent = nullptr);
    ~TfrmStyleEditor() override;

    // Copies the document and shows its classes.
    void SetDocument(const TSVGImage& document);
    // The working copy's style text.
    QString StyleText() const;
    TZTSvg& Svg() const { return *FSvg; }
    // The preview as it is painted now.
    QImage PreviewImage() const;

    TZTStyleEditor* StyleEditor = nullptr;
    TStylePreview* Image = nullptr;
    QFrame* BevelLeft = nullptr;
    QFrame* BevelBottom = nullptr;
    QWidget* panBottom = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

    // The designed client size; the dialog keeps its aspect.
    static constexpr int DesignWidth = 640;
    static constexpr int DesignHeight = 440;

    void StyleEditorStylesChanged(
        TSVGStyleSheet* sender, const QStringList& properties, const QStringList& values);
    void btHelpClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<TZTSvg> FSvg;
};

} // namespace albumen
