#pragma once

// The object properties panel of the right panel.
// Until its panel is built this frame only takes the main window's calls.

#include <QFrame>

namespace albumen {

class TfmTools : public QFrame {
    Q_OBJECT
public:
    explicit TfmTools(QWidget* parent = nullptr);

    void Initialize();
    void ProjectLoaded();
    void LanguageChanged();
    void SaveSettings();
    void UpdateFromSelection();
    // True when the panel handled the key.
    bool HandleKey(int key);
    void EditSelectedObject(int mode);
};

} // namespace albumen
