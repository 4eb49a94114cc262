#pragma once

// The order wizard: from the open book to an order file and on to the print service.
// Pages "0" invoice address, "2" product, coupon and message, "3" priced summary and
// confirmation, "4" terms, "5" what to do with the order file (page "1" is never shown).

#include "ordering/OrderDescription.h"
#include "ordering/OrderPricing.h"
#include "ordering/wizard/OrderRules.h"
#include "ordering/wizard/OrderWizardBook.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;

namespace albumen {

class TFilterEdit;
class TLanguageSource;
class TZTSpinEdit;

class TfrmOrder : public QDialog {
    Q_OBJECT

public:
    explicit TfrmOrder(TOrderWizardBook& book, QWidget* parent = nullptr);
    ~TfrmOrder() override;

    // False when the wizard cannot serve the book (no price list, a product it does not
    // know); the reason has been shown.
    bool Ready() const { return m_ready; }

    // The caption of the current notebook page ("0", "2", ...).
    QString CurrentPage() const;
    void ShowPage(const QString& caption);

    // Own operations.
    bool InitOrder();
    void LoadAddress();
    void SaveAddress();
    void UpdateButtons();
    bool ValidatePage();
    bool CheckRequiredFields(QGroupBox* group);
    void DialogChange();
    void CouponChange();
    void FillSummary();
    TOrderPricingInput PricingInput() const;
    // Whether the price list prices the book with any of the offered bindings (papers), and
    // with the chosen one; the latter says so when it does not.
    bool AnyChoicePriced() const;
    bool ChoicePriced();
    TInvoiceAddress InvoiceAddress() const;
    TOrderDescriptionInput DescriptionInput() const;
    QString OrderFileName() const { return m_orderFile; }
    // The RTF source the instructions of page "5" show.
    QByteArray InfoRtf() const { return m_infoRtf; }
    void PrintInstructions();

    TLanguageSource* LNGSource = nullptr;

    // Components by their names.
    QLabel* Image = nullptr;
    QStackedWidget* Notebook = nullptr;
    QPushButton* btBack = nullptr;
    QPushButton* btNext = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;
    QGroupBox* gbInvoice = nullptr;
    QComboBox* cbITitle = nullptr;
    QLabel* labICompany = nullptr;
    QLineEdit* editICompany = nullptr;
    TFilterEdit* editILastName = nullptr;
    TFilterEdit* editIFirstName = nullptr;
    QLineEdit* editIStreet = nullptr;
    TFilterEdit* editIZipCode = nullptr;
    QLineEdit* editICity = nullptr;
    QComboBox* cbICountry = nullptr;
    TFilterEdit* editIEmail = nullptr;
    TFilterEdit* editIPhone = nullptr;
    QGroupBox* gbPayment = nullptr;
    QLabel* labIPayment = nullptr;
    QStackedWidget* nbProduct = nullptr;
    QComboBox* cb00Binding = nullptr;
    TZTSpinEdit* sedit00Quantity = nullptr;
    QPushButton* bt00Prices = nullptr;
    QComboBox* cb01Paper = nullptr;
    TZTSpinEdit* sedit01Quantity = nullptr;
    QCheckBox* chkb01Cover = nullptr;
    QPushButton* bt01Prices = nullptr;
    QLabel* labStep4 = nullptr;
    QGroupBox* gbCoupon = nullptr;
    QList<TFilterEdit*> editKeys; // editKey1 .. editKey5
    QToolButton* sbtCouponClear = nullptr;
    QGroupBox* gbMessage = nullptr;
    QPlainTextEdit* memMessage = nullptr;
    QGroupBox* gbSInvoiceDeliver = nullptr;
    QLabel* labSInvoiceData = nullptr;
    QGroupBox* gbSSummary = nullptr;
    QLabel* labSUnitPrice2 = nullptr;
    QLabel* labSHandlingFee2 = nullptr;
    QLabel* labSCoupon2 = nullptr;
    QLabel* labSDiscount2 = nullptr;
    QLabel* labSBestellwert2 = nullptr;
    QCheckBox* chkbChecked = nullptr;
    QCheckBox* chkbAGB = nullptr;
    QTextEdit* memAGB = nullptr;
    QToolButton* sbtPrint = nullptr;
    QToolButton* sbtExplorer = nullptr;
    QToolButton* sbtCDBurn = nullptr;
    QToolButton* sbtUpload = nullptr;
    QLabel* labAction = nullptr;
    QTextEdit* memInfo = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    void ButtonClick(QObject* sender);
    void NextClick();
    void BackClick();
    bool BuildOrder();
    void OpenPriceLink();
    void MessageChanged();
    QString Text(const char* key) const;
    int Quantity() const;

    TOrderWizardBook& m_book;
    TOrderBookFacts m_facts;
    TPriceList m_prices;
    QList<TCountry> m_countries;
    QString m_currencyText;
    QString m_isoCode;
    bool m_couponAccepted = false;
    QString m_couponCode;
    TCents m_couponValue = 0;
    QString m_orderFile;
    QByteArray m_infoRtf;
    int m_cancelResult = 2; // mrCancel until page "5"
    bool m_ready = false;
    bool m_cleaningMessage = false;
    QString m_acceptedMessage; // the message as it was before the last change
};

} // namespace albumen
