#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QMimeData;

namespace albumen {

// The text editor's rich edit control. Its text is laid out the way the page lays out a
// text box: fonts measured with design metrics and no hinting on a device of its own, in
// lines exactly as wide as the box, so lines break where the page breaks them. A grey line
// marks the box's right edge. Zooming is the host view's (TZTRichEditView): the layout
// never changes with it.
class TZTRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TZTRichEdit(QWidget* parent = nullptr);
    ~TZTRichEdit() override;

    // Lines of the box width in millimetres at the screen's 96 pixels per inch; the text
    // starts `left` pixels into the control.
    void SetPageWidth(double widthMillimetres, int left);
    int LeftMargin() const { return viewportMargins().left(); }
    double PageWidthMillimetres() const { return m_widthMillimetres; }
    // The box's width in the layout's pixels.
    double LineWidthPixels() const;

    bool RightEdgeLine = true;

    // The whole content as RTF, and replaced by RTF.
    QByteArray Rtf() const;
    void SetRtf(const QByteArray& rtf);

    // Paste and drops come here first; false lets the control insert plain text.
    std::function<bool(const QMimeData*)> InsertHandler;
    // A right button press, at its global position.
    std::function<void(const QPoint&)> OnRightButton;
    // Every key press after the control handled it.
    std::function<void(int key)> OnKeyDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void applyDevice();

    QImage m_device;
    double m_widthMillimetres = 100;
};

// Shows the rich edit control scaled: a zoom below 100 % shrinks the drawing and the mouse
// follows, while the text keeps the layout it has on the page at every zoom. Give the
// keyboard focus to this view, not to the editor: keys and input-method text travel through
// the view's scene to the editor.
class TZTRichEditView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TZTRichEditView(QWidget* parent = nullptr);
    TZTRichEdit* Editor() const { return m_editor; }
    void SetScale(int percent);
    int Scale() const { return m_scale; }
    // After every change of size (the window's or the side panel's splitter).
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void fit();
    TZTRichEdit* m_editor;
    class QGraphicsProxyWidget* m_proxy;
    int m_scale = 100;
};

// The ruler above the editor: millimetres, centimetres or inches from the text's left
// edge at `NullPosition` pixels, scaled with the editor's zoom.
class TRsRuler : public QWidget {
    Q_OBJECT
public:
    enum Units { Millimetres = 0, Centimetres = 1, Inches = 2 };
    explicit TRsRuler(QWidget* parent = nullptr);

    Units units = Millimetres;
    int scale = 100; // percent
    int nullPosition = 10; // pixels
    double lengthMillimetres = 0; // where the box ends
    QSize sizeHint() const override { return {200, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace albumen
