#pragma once

// The rules of the photo list: which files it shows, how items sort, their captions and
// cell sizes, and what counts as a photo of low resolution. Plain functions over the item
// record, so the photo browser and the auto-fill wizard share them and tests need no window.

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <exception>

namespace albumen {

// One photo of the list. Width, height and the date taken come from the file's header
// (HasInfo tells whether it could be read); Thumb is filled later, off the GUI thread.
struct TThumbItem {
    QString FileName; // full native path
    QString Name; // file name part, shown as caption
    qint64 Size = 0;
    QDateTime Modified;
    bool HasInfo = false;
    int Width = 0;
    int Height = 0;
    QDateTime DateTaken; // invalid: none
    // "1" used in the book, "h" drawn faded (the auto-fill wizard), empty otherwise.
    QString State;
    int EnumIndex = 0; // position in the enumeration
    bool Visible = true;
    QImage Thumb; // at most 128 x 128; null until made
    bool ThumbFailed = false; // the file could not be decoded: a cell marked as refused
    // Why; put into words when shown, in the language of that moment.
    std::exception_ptr ThumbRefusal;
};

// A file is listed when it has a name before a non-empty extension and that extension in
// lower case followed by "." occurs in the accepted text (for example ".jpg.jpeg.jpe.").
bool IsAcceptedListFile(const QString& fileName, const QString& acceptedExtensions);

// True unless the item's header was read and it is at least 800 x 800 pixels.
bool IsLowResolution(const TThumbItem& item);

enum class SortDirection { None = 0, Ascending = 1, Descending = 2 };

// Sort kinds: 0 name, 1 file size, 2 width then height, 3 modification time, 4 date taken
// (no date last when ascending), 5 enumeration order. Ties fall back to the name (ignoring
// case), then the exact name. Negative, zero or positive like a three-way compare.
int CompareThumbItems(const TThumbItem& a, const TThumbItem& b, int kind, SortDirection direction);

// The key shown on the second caption line for sort kinds 1 to 4 (empty otherwise or
// without header information where the key needs it).
QString ThumbSortKeyText(const TThumbItem& item, int kind);
// "name|key" for sort kinds 1 to 4 with a key, else the name.
QString ThumbCaption(const TThumbItem& item, int kind);
QString FileSizeText(qint64 size);

// Cell of size index 0, 1 or 2: 40 x (size + 1) wide; as high, or 40 x size + 72 with
// captions (never at size 0).
QSize ThumbCellSize(int sizeIndex, bool captions);
bool CaptionsShown(int sizeIndex, bool captions);

// The hint text: "TxtDetailsHint" filled with name, width, " x ", height, size text,
// modification date and date taken. A pattern that does not fit its arguments gives the
// plain name rather than no hint.
QString ThumbDetailsHint(const QString& pattern, const TThumbItem& item);

} // namespace albumen
