#pragma once

// The navigation bar under the workspace: buttons to go through the double pages, move the
// current one, add and delete pages, the page-count box, and the area of the page strip.
// The navigation itself is the main window's Edit-menu handler: a button stores its code
// and calls that handler with the frame as sender.

#include <QComboBox>
#include <QFrame>

#include <memory>

class QLabel;
class QMenu;
class QToolButton;

namespace albumen {

class TFBDoublePagePreview;
class TFBEdit;
class TImageList;
class TLanguageSource;
class TZTToolBar;

// The enable set of the navigation buttons (bits 1 to 8: first, previous, next, last, move
// left, move right, add, delete) for a book, mirrored for right-to-left. `kind` is the
// current double page's: 0 the cover, 3 the last.
int NavigationEnableSet(bool open, int kind, bool moveLeftAllowed, bool moveRightAllowed,
    bool addAllowed, bool deleteAllowed, bool rightToLeft);

// The page-count box: its edit part always shows the book's current page count.
class TPageCountBox : public QComboBox {
public:
    explicit TPageCountBox(QWidget* parent = nullptr);
    int CurrentCount = 0;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TfmNavigation : public QFrame {
    Q_OBJECT
public:
    explicit TfmNavigation(QWidget* parent = nullptr);
    ~TfmNavigation() override;

    void Initialize(bool loadSettings);
    void ProjectLoaded();
    void LanguageChanged();
    void SaveSettings();
    // Follows the current double page and updates the button states.
    void PageChanged();
    void MoveDoublePage(int from, int to);
    void SetListedPageCount(int index);
    // The page label (empty while no book is open).
    void SetPageLabel(const QString& text);
    // Bits 1 to 8: first, previous, next, last, move left, move right, insert, delete.
    int ButtonState() const { return buttonState_; }
    // The code of the button the Edit-menu handler is to run (0: none).
    int ButtonCode = 0;
    // The text the page-count box shows.
    QString ListedPagesText() const;
    void SetPagesEnabled(bool enabled);
    void ButtonClick(QObject* sender);
    // Whether the page strip is shown; showing it makes room for it below the tool bar.
    bool StripVisible() const { return stripVisible_; }
    void SetStripVisible(bool visible);
    // The strip's read-only question: true while no book is open.
    bool PreviewReadOnly() const;
    // The popup's OnPopup: `fromOptions` when it drops from the options button.
    void PopupShow(bool fromOptions);

    TZTToolBar* ToolBar = nullptr;
    QToolButton* tbFirst = nullptr;
    QToolButton* tbPrev = nullptr;
    QLabel* lab3DPage = nullptr;
    QToolButton* tbNext = nullptr;
    QToolButton* tbLast = nullptr;
    QToolButton* tbMoveLeft = nullptr;
    QToolButton* tbMoveRight = nullptr;
    QToolButton* tbAdd = nullptr;
    QToolButton* tbDelete = nullptr;
    QLabel* lab3DPages = nullptr;
    TPageCountBox* cbPages = nullptr;
    QToolButton* tbOptions = nullptr;
    QMenu* Popup = nullptr;
    // Where the page strip lives.
    QWidget* StripArea = nullptr;
    TFBDoublePagePreview* Strip = nullptr;

private:
    TFBEdit* document() const;
    QString text(const QString& key) const;
    void buildPopup();
    void updateHeight();

    std::unique_ptr<TImageList> images_;
    std::unique_ptr<TImageList> disabledImages_;
    TLanguageSource* language_ = nullptr;
    int buttonState_ = 0;
    bool stripVisible_ = true;
};

} // namespace albumen
