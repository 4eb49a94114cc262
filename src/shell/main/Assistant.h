#pragma once

// The new-project assistant: it offers a new book, the last project or the open dialog,
// and for a new book leads through the choice of product and format. Its texts come from
// the edition's own language file.

#include "document/workspace/FBEdit.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace albumen {

class TLanguageSource;
class TTntSpeedButtonEx;

// What ExecuteAssistant answers.
enum TAssistantChoice : int {
    acNewBook = 0,
    acOpenDialog = 2,
    acLastProject = 3,
    acCancelled = 4,
};

// The built-in product and format table.
struct TAssistantFormat {
    int Id = -1; // -1: no format
    const char* Folder = ""; // below the library root; empty: no folder
};
struct TAssistantProduct {
    const char* Code;
    const char* Folder;
    TAssistantFormat Formats[4];
};
extern const TAssistantProduct kAssistantProducts[2];

class TfrmAssistant : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAssistant(QWidget* parent = nullptr);

    // From the menu the assistant starts at the product page.
    void StartAtProductPage();
    // The request of the chosen product and format (after OK).
    TZTNewData Request() const { return request_; }
    int Page() const;

    QLabel* Image = nullptr;
    QStackedWidget* Notebook = nullptr;
    QLabel* labText = nullptr;
    QLabel* labText2 = nullptr;
    TTntSpeedButtonEx* sbtNew = nullptr;
    TTntSpeedButtonEx* sbtOpenOld = nullptr;
    TTntSpeedButtonEx* sbtOpen = nullptr;
    QLabel* labNewProject = nullptr;
    QLabel* labLastProject = nullptr;
    QLabel* labOpenProject = nullptr;
    QCheckBox* chkbShowAtStartup = nullptr;
    QLabel* labText3 = nullptr;
    QLabel* labProduct = nullptr;
    QLabel* labProductDescription = nullptr;
    QLabel* imgProduct = nullptr;
    QListWidget* cbProduct = nullptr;
    QLabel* labText4 = nullptr;
    QLabel* labFormat = nullptr;
    QLabel* labFormatDescription = nullptr;
    QLabel* imgFormat = nullptr;
    QListWidget* cbFormat = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btNextPrev = nullptr;
    TLanguageSource* LNGSource = nullptr;

    // One handler for the buttons, both lists and both pictures.
    void sbtClick(QObject* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();
    void ShowPicture(QLabel* target, const QString& folder);
    QString Text(const QString& key) const;

    TZTNewData request_;
};

// Runs the assistant; after it closes, whatever the choice, [settings] `startassistant`
// takes the state of its box.
int ExecuteAssistant(TZTNewData& request, bool fromMenu);

} // namespace albumen
