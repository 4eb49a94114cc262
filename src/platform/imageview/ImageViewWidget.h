#pragma once

#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/ImageView.h"

#include <QAbstractScrollArea>
#include <memory>

namespace albumen {

// The thin on-screen presenter of an ImageView: hands the viewport size, mouse,
// wheel and keys to the model, keeps the scroll bars in step with its scroll
// position, shows its cursors and repaints exactly the rectangles it invalidates
// from a back buffer the model paints into.
class ImageViewWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ImageViewWidget(QWidget* parent = nullptr);
    ~ImageViewWidget() override;

    ImageView& View() { return *view_; }
    const ImageView& View() const { return *view_; }

    // Wheel turns the model does not take scroll the view (vertically, or
    // horizontally with Shift) by this many pixels per notch.
    int WheelStep = 48;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void SyncScrollBars();

    std::unique_ptr<ImageView> view_;
    Bitmap32 buffer_;
    bool syncing_ = false;
};

} // namespace albumen
