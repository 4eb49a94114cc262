#pragma once

// The base of the program's file dialogs: Qt's own (non-native) dialog, so that a pane of
// ours can stand beside its controls, with the design's interface (file name, start
// folder, default extension, filter text, Execute).

#include <QFileDialog>

namespace albumen {

class TLanguageSource;

class TZTFileDialog : public QFileDialog {
    Q_OBJECT

public:
    TZTFileDialog(
        QWidget* parent, AcceptMode acceptMode, FileMode fileMode, const QString& defaultExt);

    QString InitialDir;
    QString DefaultExt;

    QString FileName() const;
    void SetFileName(const QString& fileName);
    // The design's filter text ("Projects|*.bri|...").
    void SetFilter(const QString& filter);
    // True for OK.
    virtual bool Execute();
    // The size a first run opens with: what the controls and the pane ask for, and
    // room enough for paths and the type filter. Later runs open with the size the
    // person left the dialog at (user settings [dialogs]).
    QSize ContentSize() const;

protected:
    // Starts in InitialDir with the default extension and runs the dialog.
    int runDialog();
    // The pane beside the dialog's own controls.
    void attachPane(QWidget* pane);
    void restoreSize();
    void widenPlaces();
    void fitDetailColumns();
    void keepPathsLeftToRight();
    void plainButtonsRightToLeft();
    void storeSize();
    QString sizeKey() const;

    TLanguageSource* m_language = nullptr;
};

// One file chosen in the program's own dialog (the interface language's texts, dates and
// reading order), never in a plain one of Qt's: an existing file to open or a name to
// save under, starting in `folder` (the working folder when empty). The filter is the
// design's text ("Orders|*.zto") or Qt's list ("Rich text (*.rtf);;Text (*.txt)"). Empty
// when the person cancels.
QString ChooseFileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
    const QString& folder, const QString& defaultExt = QString());

} // namespace albumen
