#pragma once

// What the three file dialogs share: the filter texts of the design turned into Qt's
// name filters, the pane placed beside Qt's own file dialog, and the language texts of
// the section "ztdialog".

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QFileDialog;
class QWidget;

namespace albumen {

class TLanguageSource;

// "Projects|*.bri|All files (*.*)|*.*" -> {"Projects (*.bri)", "All files (*.*)"}: each
// pair of description and ";"-separated patterns becomes one name filter whose last
// parenthesised group holds the patterns, separated by blanks; a description that ends
// with the same patterns in parentheses has them once. A description without patterns is
// dropped; an odd last part is taken as patterns without a description.
QStringList ConvertFilter(const QString& filter);

// Puts the pane to the right of the dialog's own controls (Qt's non-native dialog).
void AttachDialogPane(QFileDialog* dialog, QWidget* pane);
// Puts the pane below the dialog's own controls, over their whole width.
void AttachDialogPaneBelow(QFileDialog* dialog, QWidget* pane);

// The places of the dialog's side list: the home folder, the desktop, documents, pictures,
// downloads (the XDG user folders that exist) and the computer.
QList<QUrl> DialogPlaces();

// The dialog's language text, or `fallback` when the language file has none.
QString DialogText(const TLanguageSource* language, const QString& key, const QString& fallback);

} // namespace albumen
