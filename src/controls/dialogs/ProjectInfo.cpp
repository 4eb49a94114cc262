/*
 * Turns the comment of a project archive into a description text, and its page bitmaps into
 * pictures that can be leafed through. ReadProjectInfo deciphers the comment, has commonValues
 * split it into keys and values, and fills the template from them. ExtractPreviews writes the
 * bitmaps into a folder where ShowPreviewPage looks them up by page number, so extraction has to
 * come first; the folder is all that the two share.
 */
#include "controls/dialogs/ProjectInfo.h"

#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZipTools.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CommonUtilities.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "imaging/photo/PictureLoaders.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/ZipArchiveReader.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

namespace albumen {
namespace {

// The [common] lines of a deciphered comment: key (lower case) -> value, the first of a
// repeated key winning. A value keeps everything after the first "=" (the ini writer's
// escaped form read back), and a line break inside a value (a comment of an older version
// typed over several lines) becomes a blank.
QHash<QString, QString> commonValues(const QString& iniText)
{
    QHash<QString, QString> values;
    bool inCommon = false;
    QString lastKey;
    // CR LF becomes two line feeds here; the empty line between them is skipped below.
    const QStringList lines = QString(iniText).replace(u'\r', u'\n').split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inCommon = line.compare(QLatin1String("[common]"), Qt::CaseInsensitive) == 0;
            lastKey.clear();
            continue;
        }
        if (!inCommon || line.isEmpty())
            continue;
        // Searched in the raw line, not the trimmed one, so that a value can keep its outer
        // blanks.
        const qsizetype equals = raw.indexOf(u'=');
        if (equals < 0) {
            // A line without "=" continues the value before it: "note=first" followed by "second"
            // gives "first second".
            if (!lastKey.isEmpty())
                values[lastKey] += u' ' + line;
            continue;
        }
        const QString key = raw.left(equals).trimmed().toLower();
        if (key.isEmpty() || values.contains(key)) {
            // Forgetting the key makes the continuation lines of an ignored repeat disappear with
            // it; otherwise they would be added to the value that was kept.
            lastKey.clear();
            continue;
        }
        const QString value = raw.mid(equals + 1);
        const QString stored = ini::ValueFromLine(value);
        // When reading back changes nothing but the outer blanks, the raw value is stored with
        // those blanks; the converted form is used only when it differs from the trimmed text.
        values.insert(key, stored != value.trimmed() ? stored : value);
        lastKey = key;
    }
    for (QString& value : values)
        value.replace(u'\t', u' ');
    return values;
}

} // namespace

QString EmptyProjectInfo(const QString& valueTemplate)
{
    return ReplaceTokens(valueTemplate, QStringLiteral("-"));
}

QString FormatChangedDate(const QString& value, const QLocale& locale)
{
    const QString number = value.trimmed();
    if (number.isEmpty() || !number.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return QStringLiteral("-");
    const QDateTime dateTime = DayNumberToDateTime(TextToFloat(number));
    // The year limits also turn away numbers that convert to a valid date far outside any
    // plausible one.
    if (!dateTime.isValid() || dateTime.date().year() < 1900 || dateTime.date().year() > 9999)
        return QStringLiteral("-");
    return locale.toString(dateTime.date(), QLocale::ShortFormat) + u' '
        + locale.toString(dateTime.time(), QLocale::ShortFormat);
}

bool ReadProjectInfo(const QString& file, const QString& defaultExt, const TProjectInfoTexts& texts,
    QString& description)
{
    try {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return false;
        const QString name = info.fileName();
        // The last dot counts: "album.old.bri" has the extension "bri". The default extension is
        // compared without a dot, so it must be given without one.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0 || name.mid(dot + 1).compare(defaultExt, Qt::CaseInsensitive) != 0)
            return false;
        if (!IsProjectFileAccepted(file, true))
            return false;

        // Filled with "-" before the comment is read, so that an archive with no comment, or with
        // one that yields no [common] values, can return true at once with a complete description.
        description = EmptyProjectInfo(texts.ValueTemplate);
        const QString comment = GetZipComment(file);
        if (comment.isEmpty())
            return true;
        const QHash<QString, QString> values
            = commonValues(PC1DecryptW(comment.toLatin1(), ArchiveCommentKey));
        if (values.isEmpty())
            return true;

        // One pass over the template: values are never scanned for tokens again.
        const QString& text = texts.ValueTemplate;
        QString result;
        qsizetype from = 0;
        // With "By {Author}: {x" the first round copies "By ", looks up "author" and goes on at
        // index 11, behind the brace. The second finds no closing brace, copies ": {x" as it
        // stands and ends the loop.
        for (;;) {
            const qsizetype open = text.indexOf(u'{', from);
            const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open + 1);
            if (close < 0) {
                result += QStringView(text).mid(from);
                break;
            }
            result += QStringView(text).mid(from, open - from);
            // Lower case, as commonValues stores its keys.
            const QString key = text.mid(open + 1, close - open - 1).toLower();
            const auto found = values.constFind(key);
            if (found == values.constEnd()) {
                result += u'-';
            } else if (key == QLatin1String("product")) {
                // The function is tested before the call because calling an empty std::function
                // throws, which would end the whole read with false.
                const QString custom = texts.CustomText ? texts.CustomText(*found) : QString();
                result += custom.isEmpty() || custom.startsWith(u'$') ? *found : custom;
            } else if (key == QLatin1String("changed")) {
                result += FormatChangedDate(*found, texts.Locale);
            } else {
                result += *found;
            }
            from = close + 1;
        }
        description = result;
        return true;
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Project info of %1: %2")
                     .arg(file, QString::fromLocal8Bit(error.what())));
        return false;
    }
}

bool ExtractPreviews(const QString& archive, const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Emptied before the archive is opened, so pages of an earlier archive do not stay behind when
    // this one cannot be read. The caller must pass a folder whose files may be lost.
    DeleteFolderFiles(folder);
    try {
        zip::ZipArchiveReader reader(archive);
        reader.setPassword(ArchivePassword());
        qint64 budget = MaxPreviewBytes;
        const QList<zip::ZipEntry>& entries = reader.entries();
        // The cap counts entries looked at, not bitmaps written: folders and other files use it up
        // too.
        const int count = int(std::min<qsizetype>(entries.size(), MaxPreviewEntries));
        for (int i = 0; i < count; ++i) {
            const zip::ZipEntry& entry = entries[i];
            if (entry.isDirectory || entry.isSymbolicLink)
                continue;
            // Backslashes count as folder separators as well, so "pages\..\3.bmp" is reduced to
            // "3.bmp".
            QString name = QString(entry.name).replace(u'\\', u'/');
            name = name.mid(name.lastIndexOf(u'/') + 1);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                || !name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
                continue;
            // The declared size is checked before any data is unpacked. The budget covers all
            // entries together, and one that is too large is passed over without ending the loop:
            // of 40, 30 and 20 MiB the second is skipped and the third still fits into the 24 MiB
            // left.
            if (entry.size < 0 || entry.size > budget)
                continue;
            QByteArray bytes;
            // A ZipError costs only this entry. Any other standard exception, including one from
            // writing the file, goes to the outer handler and ends the extraction with false.
            try {
                bytes = reader.readEntry(i);
            } catch (const zip::ZipError& error) {
                DebugLog(QStringLiteral("Preview %1 left out: %2")
                             .arg(entry.name, QString::fromLocal8Bit(error.what())));
                continue;
            }
            // Charged with the bytes really read, not with the declared size.
            budget -= bytes.size();
            SafeFileWriter::writeFile(folder + u'/' + name, bytes);
        }
        return true;
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Previews of %1: %2")
                     .arg(archive, QString::fromLocal8Bit(error.what())));
        return false;
    }
}

bool ShowPreviewPage(
    const QString& folder, int page, QSize area, const QColor& window, TPreviewPage& state)
{
    auto pageFile
        = [&folder](int n) { return folder + u'/' + QString::number(n) + QStringLiteral(".bmp"); };
    // Set before the page is loaded, so that the buttons are right even when loading fails.
    state.PreviousEnabled = QFileInfo(pageFile(page - 1)).isFile();
    state.NextEnabled = QFileInfo(pageFile(page + 1)).isFile();
    state.Page = page;
    try {
        if (!QFileInfo(pageFile(page)).isFile())
            return false;
        Bitmap32 bitmap;
        LoadBitmap32FromFile(bitmap, pageFile(page));
        if (bitmap.empty())
            return false;
        // At least one pixel each way, because a QImage without width or height is null and cannot
        // be painted on.
        QImage picture(
            std::max(1, area.width() - 1), std::max(1, area.height() - 1), QImage::Format_RGB32);
        picture.fill(window);
        QPainter painter(&picture);
        // A bitmap larger than the picture gets a negative offset and loses the same amount on
        // both sides: 240 pixels in a width of 200 start at -20.
        painter.drawImage((picture.width() - bitmap.width()) / 2,
            (picture.height() - bitmap.height()) / 2, bitmap.toImage());
        // Painting is finished before the image is copied into the state; on every path that
        // returns false, the state keeps its earlier picture.
        painter.end();
        state.Picture = picture;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace albumen
