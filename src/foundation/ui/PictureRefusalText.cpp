/*
 * Turns a decoding error into the sentence the user reads. A PictureRefused error is matched by
 * its reason against a table of language keys and English texts, and the first fitting row is
 * filled with the error's width, height and count. Other errors, and a reason with no row, keep
 * the error's own what() text. The language file is asked first; the table's English steps in when
 * it gives no usable pattern.
 */
#include "foundation/ui/PictureRefusalText.h"

#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "platform/bitmap/PictureClaims.h"
#include "platform/bitmap/PictureSource.h"

#include <stdexcept>

namespace albumen {

namespace {

struct RefusalWords {
    PictureRefusalReason reason;
    // The English text must take the same values in the same order as the translation under this
    // key, since both are formatted with the same arguments.
    const char* key;
    const char* english;
    bool sized = true; // the text names the picture's width and height before its count
    // For NotAFile, the NotAFileKind the text is for; the text names no number.
    int leadsTo = 0;
};

// Order matters: the first row that passes the tests below wins, so the NotAFile row for Other has
// to stay last of its reason, as it accepts whatever kind the rows before it did not.
const RefusalWords RefusalWordsTable[] = {
    {PictureRefusalReason::Unbacked, "TxtPictureUnbacked",
        "The picture claims %s \u00D7 %s pixels that its %s bytes cannot hold."},
    {PictureRefusalReason::TooLargeForPreview, "TxtPictureTooLargeForPreview",
        "The picture of %s \u00D7 %s pixels needs more memory for a preview than its %s bytes "
        "justify."},
    {PictureRefusalReason::TooManyScans, "TxtPictureTooManyScans",
        "The picture of %s \u00D7 %s pixels is written in more than %s scans."},
    {PictureRefusalReason::TookTooLong, "TxtPictureTookTooLong",
        "The picture of %s \u00D7 %s pixels took longer to decode than the %s seconds it may "
        "take."},
    {PictureRefusalReason::Damaged, "TxtPictureDamaged",
        "The picture of %s \u00D7 %s pixels is damaged: its %s bytes hold only part of it."},
    // cut short before its header tells its size (a TIFF whose directory was to follow)
    {PictureRefusalReason::Damaged, "TxtPictureDamagedEarly",
        "The picture is damaged: its %s bytes end before it says how large it is.", false},
    {PictureRefusalReason::NoPicture, "TxtPictureNoHeader",
        "The file is no picture of a kind this program reads: no picture header begins its %s "
        "bytes.",
        false},
    {PictureRefusalReason::NotAFile, "TxtPictureIsDevice",
        "The name leads to a device, not to a file: a picture is read only from a regular file.",
        false, int(NotAFileKind::Device)},
    {PictureRefusalReason::NotAFile, "TxtPictureIsPipe",
        "The name leads to a pipe (FIFO), not to a file: a picture is read only from a regular "
        "file.",
        false, int(NotAFileKind::Pipe)},
    {PictureRefusalReason::NotAFile, "TxtPictureIsSocket",
        "The name leads to a socket, not to a file: a picture is read only from a regular file.",
        false, int(NotAFileKind::Socket)},
    {PictureRefusalReason::NotAFile, "TxtPictureIsFolder",
        "The name leads to a folder, not to a file: a picture is read only from a regular file.",
        false, int(NotAFileKind::Folder)},
    {PictureRefusalReason::NotAFile, "TxtPictureIsNoFile",
        "The name leads to no regular file: a picture is read only from a regular file.", false,
        int(NotAFileKind::Other)},
};

} // namespace

QString PictureRefusalText(const ImageFileError& error)
{
    const auto* refused = dynamic_cast<const PictureRefused*>(&error);
    if (!refused)
        return QString::fromUtf8(error.what());
    for (const RefusalWords& words : RefusalWordsTable) {
        if (words.reason != refused->reason())
            continue;
        // Damaged has two rows, told apart by whether the size is known. An error of 0 × 0 pixels
        // with a count of 8 skips the sized row and takes the early one, whose text gets just the
        // 8.
        if (words.reason == PictureRefusalReason::Damaged
            && words.sized != (refused->width() > 0 && refused->height() > 0))
            continue;
        // A NotAFile error carries its NotAFileKind in count(), so here the count picks the row
        // and is not printed.
        if (words.reason == PictureRefusalReason::NotAFile && words.leadsTo != refused->count()
            && words.leadsTo != int(NotAFileKind::Other))
            continue;
        const QString english = QString::fromUtf8(words.english);
        // Without a language file (tests, a damaged installation) the key comes back marked.
        QString pattern = LanguageText(QStringLiteral("LanguageSource"), QLatin1String(words.key));
        if (pattern.isEmpty() || pattern.startsWith(QLatin1String("$ERROR:")))
            pattern = english;
        const QString width = QString::number(refused->width());
        const QString height = QString::number(refused->height());
        const QString count = QString::number(refused->count());
        // Format can throw on a translated pattern that does not suit its values. The English text
        // then takes its place, so a bad translation does not cost the user the message.
        try {
            if (words.reason == PictureRefusalReason::NotAFile)
                return pattern;
            return words.sized ? Format(pattern, width, height, count) : Format(pattern, count);
        } catch (const std::exception&) {
            return words.sized ? Format(english, width, height, count) : Format(english, count);
        }
    }
    return QString::fromUtf8(error.what());
}

} // namespace albumen
