#pragma once

// Steps through the order wizard as a customer does, for the wizard's own tests and the
// shell's order flow.

#include "controls/FilterEdit.h"
#include "ordering/wizard/OrderWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace albumen::test {

inline void FillAddress(TfrmOrder& w)
{
    w.cbITitle->setCurrentIndex(1);
    w.editILastName->setText(QStringLiteral("Berg"));
    w.editIFirstName->setText(QStringLiteral("Anna"));
    w.editIStreet->setText(QStringLiteral("Hauptstr. 1"));
    w.editIZipCode->setText(QStringLiteral("10115"));
    w.editICity->setText(QStringLiteral("Berlin"));
    w.cbICountry->setCurrentIndex(1);
    w.editIEmail->setText(QStringLiteral("anna.berg@example.com"));
    w.editIPhone->setText(QStringLiteral("+49 (30) 1234"));
}

// Fills every page and confirms up to the terms page, whose box is ticked.
inline void WalkToTerms(TfrmOrder& w)
{
    FillAddress(w);
    w.btNext->click();
    w.btNext->click();
    w.chkbChecked->setChecked(true);
    w.btNext->click();
    w.chkbAGB->setChecked(true);
}

} // namespace albumen::test
