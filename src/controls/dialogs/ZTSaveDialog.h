#pragma once

// The save dialog for project archives: Qt's own (non-native) file dialog with a pane
// beside it for the project's comment and the choice to save as an archive.

#include "controls/dialogs/ZTFileDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace albumen {

class TZTSaveDialog : public TZTFileDialog {
    Q_OBJECT

public:
    explicit TZTSaveDialog(QWidget* parent = nullptr);

    // In: the box's first state; out: its state when the dialog closed (also when hidden).
    bool AsArchive = false;
    bool HideArchive = false;
    // In: the first comment; out: the comment when the dialog closed.
    QString Comment;

    QPlainTextEdit* CommentEdit() const { return m_comment; }
    QCheckBox* ArchiveBox() const { return m_archive; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* m_pane = nullptr;
    QLabel* m_commentLabel = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QCheckBox* m_archive = nullptr;
};

} // namespace albumen
