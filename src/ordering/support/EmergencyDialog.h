#pragma once

// The support transfer dialog: the user picks a project or order file, types the code the
// support staff gave, and the file goes to the support service.

#include "ordering/TransferStatus.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace albumen {

class TFilterEdit;
class TLanguageSource;
class TZTComboBox;

class TfrmEmergency : public QDialog {
    Q_OBJECT

public:
    explicit TfrmEmergency(QWidget* parent = nullptr);
    ~TfrmEmergency() override; // deletes the transfer file

    void DialogChange();
    // The transfer file for the chosen item, empty when it could not be prepared (the
    // reason has been shown).
    QString PrepareTransferFile();
    TTransferStatus SendTransferFile(const QString& fileName);
    // Full names behind the list's items ("-" for a separator).
    QStringList Files() const { return m_files; }
    QString TransferFile() const { return m_transferFile; }

    TLanguageSource* LNGSource = nullptr;
    QLabel* labText = nullptr;
    QLabel* labFiles = nullptr;
    QLabel* labTransferCode = nullptr;
    TZTComboBox* cbFiles = nullptr;
    TFilterEdit* feditTransferCode = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void btOKClick();
    void removeTransferFile();

    QStringList m_files;
    QString m_transferFile;
};

} // namespace albumen
