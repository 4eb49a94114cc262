/*
 * Turns a noted write failure into the text a person reads. The cause picks a language key and an
 * English sentence with one %s; the lookup takes the language file's wording or else the English,
 * and the folder or file path goes into the %s. The two functions that extend a caller's message
 * build on that reason, each adding its part on a new line.
 */
#include "foundation/ui/WriteFailureText.h"

#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ReadingDirection.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace albumen {

namespace {

QString writeFailureText(const char* key, const QString& fallback)
{
    // without a language file (tests, a damaged installation) the key comes back marked
    const QString text = LanguageText(QStringLiteral("LanguageSource"), QLatin1String(key));
    return text.isEmpty() || text.startsWith(QLatin1String("$ERROR:")) ? fallback : text;
}

QString withPlace(const char* key, const QString& fallback, const QString& place)
{
    // The path is made a left-to-right run before it enters the sentence, so its slashes keep
    // their place in a right-to-left language.
    const QString isolated = ShownLeftToRight(QDir::toNativeSeparators(place));
    try {
        return Format(writeFailureText(key, fallback), isolated);
    } catch (const std::exception&) {
        // A translation whose places do not fit the one argument makes Format throw; the English
        // sentence has exactly one %s, so the reason still gets through.
        return Format(fallback, isolated);
    }
}

} // namespace

QString WriteFailureReason(const WriteFailure& failure)
{
    // Causes that concern the disk or folder name this path: for "/home/anna/a.txt" it is
    // "/home/anna". The others name the file itself.
    const QString folder = QFileInfo(failure.FileName).absolutePath();
    switch (failure.Cause) {
    case WriteFailureCause::None:
        break;
    case WriteFailureCause::NoRoom:
        return withPlace(
            "TxtWriteNoRoom", QStringLiteral("There is no room left on the disk of %s."), folder);
    case WriteFailureCause::FileTooLarge:
        return withPlace("TxtWriteTooLarge",
            QStringLiteral("The file %s is larger than the file system of its disk allows (a disk "
                           "formatted as FAT takes files of at most 4 GB)."),
            failure.FileName);
    case WriteFailureCause::ReadOnly:
        return withPlace("TxtWriteReadOnly", QStringLiteral("The folder %s is read-only."), folder);
    case WriteFailureCause::OtherUsersFile:
        return withPlace("TxtWriteOtherUsersFile",
            QStringLiteral("The file %s belongs to another user and may not be changed by you."),
            failure.FileName);
    case WriteFailureCause::FileProtected:
        return withPlace("TxtWriteFileProtected",
            QStringLiteral("The file %s is protected against changes."), failure.FileName);
    case WriteFailureCause::CannotWrite:
        return withPlace("TxtWriteCannotWrite", QStringLiteral("The file %s cannot be written."),
            failure.FileName);
    }
    // Reached for None; callers take the empty text as "no reason to add".
    return {};
}

QString WithWriteFailureReason(const QString& message, const WriteFailure& failure)
{
    const QString reason = WriteFailureReason(failure);
    return reason.isEmpty() ? message : message + u'\n' + reason;
}

QString EditNotWrittenText(const QString& message, const WriteFailure& failure)
{
    return WithWriteFailureReason(message, failure) + u'\n'
        + writeFailureText("TxtWriteKept",
            QStringLiteral("The change is kept and will be written by the next save."));
}

} // namespace albumen
