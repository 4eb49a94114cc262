#pragma once

// The image editor's open dialog: Qt's own (non-native) file dialog with a pane beside it
// that shows the selected picture's size and file size and, when ticked, a preview.

#include "controls/dialogs/ZTFileDialog.h"

#include <QImage>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace albumen {

class TZTImageOpenDialog : public TZTFileDialog {
    Q_OBJECT

public:
    explicit TZTImageOpenDialog(QWidget* parent = nullptr);

    void SelectionChange(const QString& file);
    void DrawImagePreview();

    QString Info() const;
    QImage PreviewPicture() const { return m_preview; }
    QCheckBox* PreviewBox() const { return m_showPreview; }
    // The frame's inner area (the design's preview area).
    static QSize PreviewArea();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateFrame();

    QGroupBox* m_pane = nullptr;
    QLabel* m_labels = nullptr;
    QLabel* m_values = nullptr;
    QLabel* m_frame = nullptr;
    QCheckBox* m_showPreview = nullptr;
    QString m_file;
    QImage m_preview;
    QString m_refusal;
};

} // namespace albumen
