#pragma once

// The photo browser of the left panel.
// Until its panel is built this frame only takes the main window's calls.

#include <QFrame>

namespace albumen {

class TfmImageView : public QFrame {
    Q_OBJECT
public:
    explicit TfmImageView(QWidget* parent = nullptr);

    void Initialize(const QString& acceptedFormats, bool first);
    void ProjectLoaded();
    void LanguageChanged();
    void SaveSettings();
    // Refreshes the used-in-project marks (0: all items).
    void RefreshItems(int what);
    // The file of the selected photo; empty when none.
    QString GetSelectedFile() const;
};

} // namespace albumen
