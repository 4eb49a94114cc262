#pragma once

// The rules of saving a page as a template of the user's own: which sources a page offers,
// the code written for a source, and the file name of the new template.

#include <QDateTime>
#include <QList>
#include <QString>

namespace albumen {

// The "TxtType" entry indexes offered for a group (0 cover, 1 background, 2 layout), the
// book's project layout and the current double page's kind (0 cover ... 3 last).
// `leftDoubleBackground`: the left page's background spans both pages; `layerCount`: the
// object layers of the page (covers with fewer than 7 offer the background only).
QList<int> TemplateSaveOffer(int group, int projectLayout, int doublePageKind, bool rightToLeft,
    bool leftDoubleBackground, int layerCount);

// The code written for a source code: single-page codes 100-104 become 0, 1, 2, 4, 7;
// right-to-left books swap 4/5 and 7/8 on the first and last double pages.
int TemplateSaveCode(int code, bool singlePage, bool rightToLeft, int doublePageKind);

// The 14-digit stamp "yymmddhhnnss" followed by the minutes once more.
QString TemplateTimeStamp(const QDateTime& time);

// "<folder>/<prefix><stamp>.data" for the time, a second later for as long as a template of
// that name (its .data, .thumb or .image) exists, so two saves never overwrite each other.
QString NewTemplateFileName(const QString& folder, const QString& prefix, QDateTime time);

// One source entry of "TxtType" ("caption|code") as the dialog offers it.
struct TTemplateSaveEntry {
    QString Caption;
    int Code = 0;
};

// The offered entries of a ";"-separated "TxtType" list, in the order of `offered`. An
// index beyond the list or an entry whose code is not an integer is left out (a faulty
// language file must not keep the dialog from opening).
QList<TTemplateSaveEntry> TemplateSaveEntries(const QString& txtType, const QList<int>& offered);

// What the preview knows of one object layer of the double page, in layer order.
struct TTemplateSaveLayer {
    int Kind = 0; // otBackground, otImage, ...
    int Side = 0; // 0 left page, 1 right page
};

// The layers a source code takes (indexes into `layers`), spines never.
QList<int> TemplateSaveLayers(
    int code, const QList<TTemplateSaveLayer>& layers, int doublePageKind, bool rightToLeft);

// The half of the double page the thumbnail of a written code shows: -1 all of it, 0 the
// left half, 1 the right half. `writtenCode` is the code after the right-to-left exchange,
// which the reversal on the first and last double pages undoes.
int TemplateThumbHalf(int writtenCode, bool singlePage, bool rightToLeft, int doublePageKind);

// The template type and source a saved template carries: for covers and backgrounds
// "custom" + the background layer's type without "custom", and that layer's source (its
// data for "customlib"); layouts are "custom" with no source.
struct TTemplateTypeAndSource {
    QString Type;
    QString Source;
};
TTemplateTypeAndSource TemplateSaveTypeAndSource(
    int group, const QString& layerType, const QString& layerSource, const QString& layerData);

} // namespace albumen
