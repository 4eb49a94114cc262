#pragma once

// The workspace tool bar above the workspace.
// Until its panel is built this frame only takes the main window's calls.

#include <QFrame>

namespace albumen {

class TfmWorkspaceTools : public QFrame {
    Q_OBJECT
public:
    explicit TfmWorkspaceTools(QWidget* parent = nullptr);

    void Initialize();
    void ProjectLoaded();
    void UpdateButtons();
};

} // namespace albumen
