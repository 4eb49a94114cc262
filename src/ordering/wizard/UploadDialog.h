#pragma once

// The upload dialog: sends a finished order file to the print service, either the one
// the order wizard has just built or one the user picks from the orders folder.

#include "ordering/TransferStatus.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace albumen {

class TLanguageSource;
class TZTCustomComboEdit;

class TfrmUpload : public QDialog {
    Q_OBJECT

public:
    explicit TfrmUpload(QWidget* parent = nullptr);
    ~TfrmUpload() override;

    void SetOrderFile(const QString& fileName);
    // The file OK sends: the preset one, else the one picked.
    QString SelectedFile() const;
    // Takes a file as if it had been picked in the open dialog.
    void PickFile(const QString& fileName);
    TTransferStatus SendOrderFile(const QString& fileName);

    TLanguageSource* LNGSource = nullptr;
    QLabel* Image = nullptr;
    QLabel* labText = nullptr;
    QLabel* labText2 = nullptr;
    QLabel* labText3 = nullptr;
    TZTCustomComboEdit* feditFileName = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

    // The open dialog of the file field (tests answer it).
    std::function<QString(const QString& filter, const QString& folder)> ChooseFile;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void feditFileNameChange();
    void btOKClick();

    QString m_presetFile;
    QString m_pickedFile;
};

// True when the file may be sent: it exists, carries an order header and ends in ".zto".
bool IsSendableOrderFile(const QString& fileName);

} // namespace albumen
