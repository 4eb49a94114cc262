#pragma once

// The splash window and the about box: the edition's splash picture with the build number
// drawn onto it and two clickable areas, the language-selection link (`XShape`) and the
// home-page link (`XShape1`), which are active only in the about box.

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace albumen {

// "left,top,right,bottom" in pixels; a missing or unreadable number counts as -1.
struct TSplashLink {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    // An area with a -1 edge, or without width or height, cannot be clicked.
    bool Clickable() const;
    QRect Bounds() const;
};
TSplashLink ParseSplashLink(const QString& text);

// `splashversion`: "x;y;font name;font size;colour".
struct TSplashVersion {
    bool draw = false; // false when the key is empty
    int x = 8;
    int y = 0; // picture height - 16 by default
    QString fontName;
    int fontSize = 8;
    QString colour; // hexadecimal colour text
};
TSplashVersion ParseSplashVersion(const QString& text, int pictureHeight);

// What follows "Build: ": the edition's version (user settings [common] `version`) and the
// program's own build identification.
QString SplashBuildText(const QString& version);
// Draws "Build: " + the version at the configured place, with a transparent background.
void DrawSplashVersion(QImage& picture, const TSplashVersion& place, const QString& version);

// A picture that reports presses; disabled it lets them pass, and it is drawn as it is in
// both states (a disabled label would grey it out).
class TSplashImage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return m_picture; }
Q_SIGNALS:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// A transparent click area, a rectangle or an ellipse, with the hand cursor.
class TSplashShape : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Rectangle, Ellipse };
    TSplashShape(Shape shape, QWidget* parent);
    void SetBounds(const TSplashLink& link);
Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Shape m_shape;
    bool m_pressed = false;
};

class TfrmSplash : public QDialog {
    Q_OBJECT
public:
    // Throws std::runtime_error when the picture cannot be read.
    explicit TfrmSplash(QWidget* parent = nullptr);

    TSplashImage* imgSplash = nullptr;
    TSplashShape* XShape = nullptr;
    TSplashShape* XShape1 = nullptr;

    // The about box's way of being: picture and links enabled.
    void EnableLinks();

    void imgSplashMouseDown();
    void XShapeClick(QObject* sender);

    // The language-selection page for the user's language.
    static QString LanguagePageAddress();

private:
    void FormCreate();
};

// Shows the splash without waiting; none when it cannot be made or shown.
std::unique_ptr<TfrmSplash> ShowSplash();

// Opens web addresses for the about box's links; tests record them here. An empty function
// restores the default browser.
void SetSplashAddressOpener(std::function<void(const QString& address)> opener);

} // namespace albumen
