#pragma once

// The navigation bar under the workspace.
// Until its panel is built this frame only takes the main window's calls.

#include <QFrame>

namespace albumen {

class TfmNavigation : public QFrame {
    Q_OBJECT
public:
    explicit TfmNavigation(QWidget* parent = nullptr);

    void Initialize(bool first);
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

private:
    int buttonState_ = 0;
};

} // namespace albumen
