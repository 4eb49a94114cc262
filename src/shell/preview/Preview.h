#pragma once

// The page preview: the open book double page by double page, read-only and without
// editing aids, in a large zoomable view with first, previous, next and last buttons.

#include <QDialog>
#include <memory>
#include <vector>

class QFrame;
class QPushButton;
class QToolButton;
class QWidget;

namespace albumen {

class ImageViewWidget;
class TFBEdit;
class TFBPreview;
class TImageList;
class TZTToolBar;
class TLabel3DBorder;
class TLanguageSource;
class TZoomLayer;

class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    // The zoom steps of the preview, in percent.
    static const std::vector<float>& ZoomSteps();
    // Free room around the fitted double page, in pixels.
    static constexpr int FitMargin = 32;
    // The smallest window the preview is still usable in.
    static constexpr int MinimumWidth = 640;
    static constexpr int MinimumHeight = 480;

    explicit TfrmPreview(TFBEdit& book, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // A navigation button (ignored while a navigation runs).
    void ButtonClick(QToolButton* button);
    // The zoom layer changed the zoom: scale and, when it reports one, the point to keep.
    void ButtonClick(TZoomLayer& layer);
    // Enables the buttons by the kind of the shown double page and shows its caption.
    void UpdateButtons();
    void btHelpClick();

    TFBPreview* Preview() const { return preview_.get(); }
    TZoomLayer* ZoomLayer() const { return zoom_; }
    bool Busy() const { return busy_; }
    bool RightToLeft() const { return rightToLeft_; }

    TZTToolBar* ToolBar = nullptr;
    QToolButton* tbFirst = nullptr;
    QToolButton* tbPrev = nullptr;
    QWidget* tbSep5 = nullptr;
    TLabel3DBorder* lab3DPage = nullptr;
    QToolButton* tbNext = nullptr;
    QToolButton* tbLast = nullptr;
    ImageViewWidget* Image = nullptr;
    QFrame* Bevel = nullptr;
    QWidget* panBottom = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    TLanguageSource* LNGSource = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createZoomLayer();
    void freeZoomLayer();
    void showInfo();

    std::unique_ptr<TImageList> images_;
    std::unique_ptr<TImageList> disabledImages_;
    std::unique_ptr<TFBPreview> preview_;
    TZoomLayer* zoom_ = nullptr; // owned by the view's layers, freed here
    bool busy_ = false;
    bool rightToLeft_ = false;
    bool shown_ = false;
};

// The preview of a given book; ExecutePreview (ShellEntryPoints.h) shows the main window's.
void ExecutePreviewOn(TFBEdit& book);

} // namespace albumen
