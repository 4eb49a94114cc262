#pragma once

// One panel of the main window's status bar: an optional 16-pixel icon at its left edge
// and one line of text, left-aligned or centred, vertically centred.

#include <QImage>
#include <QWidget>

namespace albumen {

class TStatusPanel : public QWidget {
    Q_OBJECT
public:
    TStatusPanel(int width, bool centred, QWidget* parent = nullptr);

    QString Text() const { return text_; }
    void SetText(const QString& text);
    // The icon drawn while the panel is owner-drawn; a null image draws none.
    QImage Icon() const { return icon_; }
    void SetIcon(const QImage& icon);
    bool OwnerDrawn() const { return ownerDrawn_; }
    void SetOwnerDrawn(bool ownerDrawn);
    // Nothing is drawn while the window is being destroyed.
    bool Suspended = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Never narrower than the design's width, wider where the text needs it.
    void fitText();

    int width_ = 0;
    QString text_;
    QImage icon_;
    bool centred_ = false;
    bool ownerDrawn_ = false;
};

} // namespace albumen
