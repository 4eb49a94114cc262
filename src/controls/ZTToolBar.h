#pragma once

// The program's tool bar: a panel that lines its children up from the left (those
// flagged right-aligned from the right), gives its buttons one size and lends them the
// normal and disabled pictures of two image lists. The order of the children is taken
// from their x positions at the first arrangement and kept from then on, in both reading
// directions: the language's mirroring of a window leaves the bar's children alone, so the
// order does not depend on whether the language came before or after that arrangement.

#include "controls/ArrangeButtons.h"
#include "controls/ZTPanel.h"
#include "controls/ZTToolBarBuilding.h"

#include <QPointer>
#include <QStringList>

namespace albumen {

class TImageList;

// Properties by which a child tells the tool bar how to place it.
inline constexpr char kAlignRightProperty[] = "alignRight"; // bool
inline constexpr char kToolStyleProperty[] = "toolStyle"; // int, TToolItemStyle
inline constexpr char kToolButtonProperty[] = "toolButton"; // bool: sized as a button

class TZTToolBar : public TZTPanel {
    Q_OBJECT

public:
    explicit TZTToolBar(QWidget* parent = nullptr);

    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height) { m_buttonHeight = height; } // used at the next arrangement
    const TImageList* Images() const { return m_images; }
    void SetImages(const TImageList* images);
    const TImageList* DisabledImages() const { return m_disabledImages; }
    void SetDisabledImages(const TImageList* images);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    // Bars keep their row in both reading directions; a bar whose window reads wholly in the
    // language's direction (a web page's) stands mirrored right to left, its direction
    // pictures with it (MarkDirectionPicture).
    bool MirroredRightToLeft() const { return m_mirroredRightToLeft; }
    void SetMirroredRightToLeft(bool mirrored);

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    void ArrangeButtons();
    // The children in arrangement order (the ones gone dropped).
    QList<QWidget*> ButtonOrder() const;

signals:
    // The image lists changed: buttons take their pictures again.
    void ImagesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool event(QEvent* event) override;

private:
    TToolItem itemOf(QWidget* child) const;

    QList<QPointer<QWidget>> m_order;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    const TImageList* m_disabledImages = nullptr;
    bool m_flat = false;
    const TImageList* m_images = nullptr;
    int m_updateCount = 0;
    bool m_arrangePosted = false;
    bool m_mirroredRightToLeft = false;
};

} // namespace albumen
