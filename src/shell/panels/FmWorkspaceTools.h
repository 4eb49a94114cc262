#pragma once

// The workspace tool bar above the workspace: select-and-transform or free zoom. It stays
// hidden, but keeps its buttons in step with the document's tool.

#include <QFrame>

#include <memory>

class QToolButton;

namespace albumen {

class TImageList;
class TLanguageSource;
class TZTToolBar;

class TfmWorkspaceTools : public QFrame {
    Q_OBJECT
public:
    explicit TfmWorkspaceTools(QWidget* parent = nullptr);
    ~TfmWorkspaceTools() override;

    void Initialize();
    void ProjectLoaded();
    // tbSelect is down exactly for tool 1, tbFreeZoom for tool 2.
    void UpdateButtons();
    void ButtonClick(QObject* sender);

    TZTToolBar* Toolbar = nullptr;
    QToolButton* tbSelect = nullptr;
    QToolButton* tbFreeZoom = nullptr;
    QToolButton* tbZoomFit = nullptr;
    QToolButton* tbZoomLeft = nullptr;
    QToolButton* tbZoomRight = nullptr;
    QToolButton* tbOptions = nullptr;

private:
    std::unique_ptr<TImageList> images_;
    std::unique_ptr<TImageList> disabledImages_;
    TLanguageSource* language_ = nullptr;
};

} // namespace albumen
