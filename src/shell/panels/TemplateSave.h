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

} // namespace albumen
