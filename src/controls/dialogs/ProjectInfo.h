#pragma once

// What the open dialog's pane shows of a project archive, without any window: the
// description from the archive comment, the page thumbnails extracted into a folder of
// our own, and the page navigator with its "<" and ">" states.

#include <QColor>
#include <QImage>
#include <QLocale>
#include <QSize>
#include <QString>

#include <functional>

namespace albumen {

struct TProjectInfoTexts {
    // The value template ("InfoValue"): "{key}" tokens of the comment's [common] section.
    QString ValueTemplate;
    // The edition's custom string of a key; empty or "$..." when it has none.
    std::function<QString(const QString& key)> CustomText;
    // Dates are shown in the user's short date and time.
    QLocale Locale;
};

// The value template with every token replaced by "-".
QString EmptyProjectInfo(const QString& valueTemplate);

// False (description unchanged) when the file is no acceptable project archive: not a
// file, another extension than "." + defaultExt (ignoring case), or no project archive
// (order archives are refused). Otherwise the description is filled from the archive
// comment, "-" for every token the comment does not give, and the result is true.
bool ReadProjectInfo(const QString& file, const QString& defaultExt, const TProjectInfoTexts& texts,
    QString& description);

// The "changed" value (a day number, "." or "," as decimal point) in the locale's short
// date and time; "-" when it is no date.
QString FormatChangedDate(const QString& value, const QLocale& locale);

// Caps of the preview extraction: a hostile archive can claim any number of entries and
// any size.
inline constexpr int MaxPreviewEntries = 1000;
inline constexpr qint64 MaxPreviewBytes = qint64(64) << 20;

// Empties `folder` and extracts every "*.bmp" entry of the archive into it under its bare
// file name (folder parts, "..", absolute and empty names never reach the disk). Entries
// beyond the caps are left out. False when the archive cannot be read.
bool ExtractPreviews(const QString& archive, const QString& folder);

// One step of the page navigator: page n is "<folder>/<n>.bmp".
struct TPreviewPage {
    int Page = 0;
    bool PreviousEnabled = false;
    bool NextEnabled = false;
    QImage Picture; // the page centred on the window colour, one pixel smaller than the area
};

// False (page unchanged) when the page cannot be loaded; the buttons follow the files
// present either way, as the dialog's do.
bool ShowPreviewPage(
    const QString& folder, int page, QSize area, const QColor& window, TPreviewPage& state);

} // namespace albumen
