#pragma once

// The template library of the right panel (below the object properties).
// Until its panel is built this frame only takes the main window's calls.

#include <QFrame>

namespace albumen {

class TfmLibrary : public QFrame {
    Q_OBJECT
public:
    explicit TfmLibrary(QWidget* parent = nullptr);

    void Initialize();
    void ProjectLoaded();
    void LanguageChanged();
    // Shows or hides the tabs and the tool bar for the document's state.
    void UpdateTabs();
};

} // namespace albumen
