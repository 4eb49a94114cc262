#pragma once

// The open dialog for project archives: Qt's own (non-native) file dialog with a pane
// beside it that shows the selected archive's description and its page thumbnails, one
// at a time with "<" and ">".

#include "controls/dialogs/ProjectInfo.h"
#include "controls/dialogs/ZTFileDialog.h"

#include <QTimer>

class QGroupBox;
class QLabel;
class QPushButton;

namespace albumen {

class TZTOpenDialog : public TZTFileDialog {
    Q_OBJECT

public:
    explicit TZTOpenDialog(QWidget* parent = nullptr);
    ~TZTOpenDialog() override;

    // Runs the dialog with a temporary folder of its own for the page thumbnails, which is
    // removed afterwards whatever happens. True for OK.
    bool Execute() override;
    // The two halves of Execute around the dialog's own run.
    void PrepareRun();
    void FinishRun();

    // The edition's custom text of a key, or the dialog's own when the edition has none.
    QString GetCustomText(const QString& key) const;
    // The pane's reaction to a selection; public so that the pane can be driven headless.
    void SelectionChange(const QString& file);
    void PreviewTimer();
    void ShowPreviewPage(int page);

    // What the pane shows now.
    QString Description() const;
    bool PreviousEnabled() const;
    bool NextEnabled() const;
    int CurrentPage() const { return m_page.Page; }
    QImage PreviewPicture() const { return m_page.Picture; }
    QString PreviewFolder() const { return m_previewFolder; }
    QWidget* Pane() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearPreview();
    void updateFrame();

    QGroupBox* m_pane = nullptr;
    QLabel* m_labels = nullptr;
    QLabel* m_values = nullptr;
    QLabel* m_frame = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QTimer m_timer;
    QString m_tempFolder;
    QString m_previewFolder;
    QString m_timerFile;
    TPreviewPage m_page;
};

} // namespace albumen
