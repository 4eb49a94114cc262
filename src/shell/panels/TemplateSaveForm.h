#pragma once

// Saving the current double page, or a part of it, as a template of the user's own: the
// user picks the source and the category, sees the objects the template will take, and
// the template is written with a small thumbnail into the user's folder of the group.

#include "shell/panels/TemplateSave.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace albumen {

class Bitmap32;
class ImageView;
class ImageViewWidget;
class TFBEdit;
class TFBWorkspaceOverview;
class TLanguageSource;
class TTemplateBox;

class TfrmTemplateSave : public QDialog {
    Q_OBJECT

public:
    TfrmTemplateSave(TFBEdit& document, QWidget* parent = nullptr);
    ~TfrmTemplateSave() override;

    // Fills the source and category lists for the group (0 cover, 1 background, 2 layout)
    // and the box whose categories are offered.
    void Initialize(int group, TTemplateBox* box);
    void DialogChange(QObject* sender);
    // The 64 x 64 thumbnail of what the chosen source takes, framed in grey.
    Bitmap32 MakeTemplateThumb();
    void btOKClick();

    // The chosen entry's code as offered (before any exchange), -1 without one.
    int ChosenCode() const;
    // The object layers the preview shows, as indexes into the overview's object layers.
    const QList<int>& PreviewLayers() const { return m_preview; }
    // The description file of the last template written, empty before.
    QString WrittenFile() const { return m_writtenFile; }

    // Shows why nothing was written (a message box unless a test listens).
    std::function<void(const QString& text)> ShowError;
    // The clock of the file names (tests fix it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    TLanguageSource* LNGSource = nullptr;
    ImageViewWidget* Image = nullptr;
    QLabel* labCaption = nullptr;
    QLabel* labCategory = nullptr;
    QComboBox* cbCategory = nullptr;
    QLabel* labSource = nullptr;
    QComboBox* cbSource = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void fitPage();
    void ImagePaintStage(ImageView& view, Bitmap32& buffer, int stageIndex);
    QList<class TFBLayoutObject*> objectLayers() const;
    int writtenCode() const;
    bool writeTemplate();

    TFBEdit& m_document;
    std::unique_ptr<TFBWorkspaceOverview> m_overview;
    int m_group = 0;
    bool m_singlePage = false;
    int m_kind = 0;
    bool m_rightToLeft = false;
    QList<int> m_preview;
    bool m_renderingThumb = false;
    QString m_writtenFile;
};

// True when a template was written; the library then reloads its boxes.
bool ShowTemplateSave(TFBEdit& document, int group, TTemplateBox* box);

} // namespace albumen
