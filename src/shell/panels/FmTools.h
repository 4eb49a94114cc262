#pragma once

// The object properties panel of the right panel: one tab per kind of page object, only the
// selected object's tab shown, each control sending one command to the document.

#include <QFrame>

class QAbstractButton;
class QLabel;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace albumen {

class TFBEdit;

class TfmTools : public QFrame {
    Q_OBJECT
public:
    explicit TfmTools(QWidget* parent = nullptr);

    void Initialize();
    void ProjectLoaded();
    void LanguageChanged();
    void SaveSettings();
    void UpdateFromSelection();
    // True when the panel handled the key (Backspace clears the selected object,
    // Ctrl+Backspace takes a photo's mask or frame off).
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Opens the editor of the selected photo, text box or spine (a double-click on it).
    void EditSelectedObject(int mode);

    // The click handlers of the tabs, by the control's tag.
    void ImageClick(int tag);
    void BackgroundClick(int tag);

    QTabWidget* PageControl = nullptr;
    QWidget* tsImage = nullptr;
    QWidget* tsBackground = nullptr;
    QLabel* NoTools = nullptr;
    QToolButton* sbtImageRotateLeft = nullptr;
    QToolButton* sbtImageRotate180 = nullptr;
    QToolButton* sbtImageRotateRight = nullptr;
    QToolButton* sbtImageMirrorH = nullptr;
    QToolButton* sbtImageMirrorV = nullptr;
    QToolButton* sbtImageFit = nullptr;
    QToolButton* sbtImageLighten = nullptr;
    QToolButton* sbtImageDarken = nullptr;
    QToolButton* sbtImageSharpenP = nullptr;
    QToolButton* sbtImageSharpenM = nullptr;
    QToolButton* sbtImageOptimize = nullptr;
    QPushButton* btImageEdit = nullptr;
    QPushButton* btImageClear = nullptr;
    QToolButton* sbtBackgroundMirrorH = nullptr;
    QToolButton* sbtBackgroundMirrorV = nullptr;
    QPushButton* btBackgroundClear = nullptr;

private:
    // The main window's document while a book is open, else null.
    TFBEdit* Document() const;
    void showTab(QWidget* tab);
    void showNoTools();
    void updateImageStates();
    bool backgroundEditable(bool& mirrorAllowed) const;

    int FUpdateCount = 0;
};

} // namespace albumen
