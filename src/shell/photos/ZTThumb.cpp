/*
 * Decides which files a photo list takes, how its items are ordered, and what captions, cell sizes
 * and hints they get. The functions keep no state and work only on the item record and arguments
 * passed in. Caption and hint share FileSizeText, and the cell height follows the same
 * CaptionsShown rule that tells whether captions appear at all.
 */
#include "shell/photos/ZTThumb.h"

#include "foundation/text/Format.h"
#include "foundation/ui/UnitWords.h"

#include <QLocale>

#include <climits>

namespace albumen {

bool IsAcceptedListFile(const QString& fileName, const QString& acceptedExtensions)
{
    // Both separators count, so the name is cut correctly from native and Qt paths alike; without
    // a separator the index is -1 and the whole text is the name.
    const qsizetype slash
        = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = fileName.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    // The closing dot makes the match whole: "Photo.JPG" gives ".jpg.", found in ".jpg.jpeg.",
    // while "a.jp" gives ".jp." and is refused.
    const QString key = name.mid(dot).toLower() + QLatin1Char('.');
    return acceptedExtensions.toLower().contains(key);
}

bool IsLowResolution(const TThumbItem& item)
{
    // Both sides must reach 800, so 1200 x 799 still counts as low.
    return !(item.HasInfo && item.Width > 799 && item.Height > 799);
}

namespace {

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

qint64 dateTakenKey(const TThumbItem& item)
{
    // An undated photo gets 2147483647 seconds, a moment in January 2038, and so sorts behind
    // earlier dates.
    return item.DateTaken.isValid() ? item.DateTaken.toSecsSinceEpoch() : qint64(INT_MAX);
}

int byName(const TThumbItem& a, const TThumbItem& b)
{
    const int folded = a.Name.compare(b.Name, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0 ? -1 : 1;
    // Names differing only in case still get a fixed order, so zero means identical names.
    return threeWay(a.Name, b.Name);
}

} // namespace

int CompareThumbItems(const TThumbItem& a, const TThumbItem& b, int kind, SortDirection direction)
{
    int result = 0;
    switch (kind) {
    case 1:
        result = threeWay(a.Size, b.Size);
        break;
    case 2:
        result = threeWay(a.Width, b.Width);
        if (result == 0)
            result = threeWay(a.Height, b.Height);
        break;
    case 3:
        result = threeWay(a.Modified.toMSecsSinceEpoch(), b.Modified.toMSecsSinceEpoch());
        break;
    case 4:
        result = threeWay(dateTakenKey(a), dateTakenKey(b));
        break;
    case 5:
        result = threeWay(a.EnumIndex, b.EnumIndex);
        break;
    default:
        break;
    }
    if (result == 0)
        result = byName(a, b);
    // The tie-break by name is reversed too when descending; None sorts like Ascending.
    return direction == SortDirection::Descending ? -result : result;
}

QString FileSizeText(qint64 size)
{
    // Like the file manager's size column: whole kilobytes, rounded up.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // 1 byte gives 1, 1024 bytes give 1, 1025 give 2, and an empty file gives 0.
    return locale.toString((size + 1023) / 1024) + UnitSuffix(UnitWord::Kilobytes);
}

QString ThumbSortKeyText(const TThumbItem& item, int kind)
{
    const QLocale locale;
    switch (kind) {
    case 1:
        return FileSizeText(item.Size);
    case 2:
        if (!item.HasInfo)
            return {};
        return SizeText(QString::number(item.Width), QString::number(item.Height));
    case 3:
        return item.Modified.isValid() ? locale.toString(item.Modified, QLocale::ShortFormat)
                                       : QString();
    case 4:
        return item.DateTaken.isValid() ? locale.toString(item.DateTaken, QLocale::ShortFormat)
                                        : QString();
    default:
        return {};
    }
}

QString ThumbCaption(const TThumbItem& item, int kind)
{
    if (kind < 1 || kind > 4)
        return item.Name;
    return item.Name + QLatin1Char('|') + ThumbSortKeyText(item, kind);
}

bool CaptionsShown(int sizeIndex, bool captions)
{
    return captions && sizeIndex != 0;
}

QSize ThumbCellSize(int sizeIndex, bool captions)
{
    const int width = 40 * (sizeIndex + 1);
    // The caption adds 32 pixels below the square: size 1 is 80 x 112, size 2 is 120 x 152.
    return {width, CaptionsShown(sizeIndex, captions) ? 40 * sizeIndex + 72 : width};
}

QString ThumbDetailsHint(const QString& pattern, const TThumbItem& item)
{
    const QLocale locale;
    const QString modified = item.Modified.isValid()
        ? locale.toString(item.Modified, QLocale::ShortFormat)
        : QString();
    const QString taken = item.DateTaken.isValid()
        ? locale.toString(item.DateTaken, QLocale::ShortFormat)
        : QString();
    try {
        // The pattern takes the sign between the two numbers as it stands between them in a size.
        return Format(pattern, item.Name, item.Width, SizeText(QString(), QString()), item.Height,
            FileSizeText(item.Size), modified, taken);
    } catch (const FormatError&) {
        return item.Name;
    }
}

} // namespace albumen
