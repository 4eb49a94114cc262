#pragma once

// The pre-order check: mode 0 before ordering, 1 silent, 2 the check command, 3 one double
// page, 4 one object (the target). True when the book may go on.

#include "shell/check/CheckTree.h"

#include <QDialog>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace albumen {

class Bitmap32;
class ImageViewWidget;
class TFBEdit;
class TFBLayoutObject;
class TFBPreview;
class TImageList;
class TLanguageSource;

class TfrmCheck : public QDialog {
    Q_OBJECT
public:
    TfrmCheck(TFBEdit& book, QWidget* parent = nullptr);
    ~TfrmCheck() override;

    // Fills the tree for the mode; false when the book shows no problem.
    bool BuildErrorTree(int mode, TFBLayoutObject* target);
    void UpdateNavigation();
    void ButtonClick(QToolButton* button);
    void btOKClick();
    void btHelpClick();

    bool Critical() const { return tree_.Critical; }
    const TCheckTree& Tree() const { return tree_; }
    TFBPreview* Preview() const { return preview_.get(); }
    TFBLayoutObject* Highlighted() const { return highlighted_; }
    int ShownDoublePage() const { return shownDoublePage_; }
    // The tree item of node i of Tree().
    QTreeWidgetItem* Item(int node) const;

    QLabel* labCaption = nullptr;
    QToolButton* sbtNaviFirst = nullptr;
    QToolButton* sbtNaviPrev = nullptr;
    QToolButton* sbtNaviNext = nullptr;
    QToolButton* sbtNaviLast = nullptr;
    ImageViewWidget* Image = nullptr;
    QTreeWidget* VST = nullptr;
    QGroupBox* gbError = nullptr;
    QLabel* labError = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    TLanguageSource* LNGSource = nullptr;

    // Whether btCancel closes with OK (modes 2 to 4).
    bool CloseButton = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void focusChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void paintHighlight(Bitmap32& buffer);
    int nodeOf(const QTreeWidgetItem* item) const;

    TFBEdit& book_;
    std::unique_ptr<TFBPreview> preview_;
    std::unique_ptr<TImageList> images_;
    TCheckTree tree_;
    std::vector<QTreeWidgetItem*> items_;
    TFBLayoutObject* highlighted_ = nullptr;
    int shownDoublePage_ = -1;
};

// What the check does with its windows; tests answer them.
struct TCheckSeams {
    std::function<int(TfrmCheck&)> Run; // shows the dialog, returns its result
    // "MsgNoErrors" and "MsgCriticalErrors" with their dialog type
    std::function<void(const QString& text, int type)> Message;
};
TCheckSeams& CheckSeams();

bool ExecuteCheck(int mode, TFBLayoutObject* target);
// The check of a given book (ExecuteCheck uses the main window's).
bool ExecuteCheckOn(TFBEdit& book, int mode, TFBLayoutObject* target);

} // namespace albumen
