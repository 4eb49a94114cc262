#pragma once

// The folder tree of the left panel (above the photo browser).
// Until its panel is built this frame only takes the main window's calls.

#include <QFrame>

namespace albumen {

class TfmImageView;

class TfmExplorer : public QFrame {
    Q_OBJECT
public:
    explicit TfmExplorer(QWidget* parent = nullptr);

    // The folder tree shows its photos in the photo list of the photo browser.
    void Initialize(TfmImageView* photoList, bool first);
    void LanguageChanged();
    void SaveSettings();
};

} // namespace albumen
