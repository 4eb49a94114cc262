/*
 * Keeps a per-run debug folder holding a log and the files that go with a crash report.
 * DebugLogInit sets up the folder and the log and hands both the folder and AddCrashAttachments to
 * the crash reporter; DebugLogDone undoes this. In between, the logging and copying calls work on
 * two shared values, the folder path and the log pointer, and do nothing while the one they need
 * is unset. Most of them swallow exceptions, so that diagnostics don't disturb the work they
 * describe.
 */
#include "foundation/startup/Debug.h"

#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/startup/LogFile.h"
#include "foundation/ui/AppServices.h"
#include "platform/crash/CrashReporter.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/ini/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace albumen {

// The names AddCrashAttachments looks for in the debug folder, in the order they are attached.
// Keep the bound equal to the number of names: a spare entry would be null, and its path would
// then be the folder itself.
const char* const CrashAttachmentNames[11] = {
    "filelist.log",
    "debug.log",
    "screenshot.png",
    "eurekalog.elf",
    "layers.log",
    "ini.log",
    "project.dat",
    "image.jpg",
    "image.flt",
    "undo.dat",
    "redo.dat",
};

namespace {

// Empty until DebugLogInit and after DebugLogDone. When set it ends in "/", so callers append a
// file name directly.
QString& debugFolder()
{
    static QString folder;
    return folder;
}

// A guarded pointer: it turns null by itself if the log object is destroyed elsewhere, so callers
// test it rather than keep a copy.
QPointer<TLogFile>& logFile()
{
    static QPointer<TLogFile> instance;
    return instance;
}

// Copies over an older copy of the same name; the debug folder is ours alone.
bool copyReplacing(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return false;
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(target);
    return QFile::copy(source, target);
}

// Each step of the crash attachments on its own: one that fails never stops the rest.
template <typename Step>
void attempt(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

// The user settings as attached to a report: everything but the proxy password.
void writeIniLog(const QString& target)
{
    const QString source = UserIniFileName();
    if (!QFileInfo(source).isFile())
        return;
    // The key is removed from a copy in memory and saved under another name; the user's own
    // settings file is only read.
    ini::IniFile copy(AnsiIniCodePage());
    if (copy.load(source) != ini::IniLoadResult::Loaded)
        return;
    copy.removeKey(QStringLiteral("settings"), QStringLiteral("ftp_proxy_password"));
    QFile::remove(target);
    copy.save(target);
}

} // namespace

QString DebugFolder()
{
    return debugFolder();
}

TLogFile* DebugLogFile()
{
    return logFile().data();
}

void DebugLogInit()
{
    try {
        QString folder = ExpandToNativePath(QStringLiteral("{wtmp}\\debug\\"));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // Set before the steps that may throw, so the path stays set even when one of them fails.
        debugFolder() = folder;
        ForceFolders(folder);
        // Must come before the log is opened, or the emptying would hit the new debug.log as well.
        DeleteFolderFiles(folder);
        // A repeated call replaces the earlier log; deleting null is harmless.
        delete logFile().data();
        logFile() = new TLogFile(QCoreApplication::instance());
        logFile()->SetLogFile(folder + QStringLiteral("debug.log"));
        crash::CrashReporter::SetCrashFolder(folder);
        crash::CrashReporter::SetAttachedFilesHandler(AddCrashAttachments);
    } catch (...) {
    }
}

void DebugLogDone()
{
    // The reporter lets go of the handler and the folder first, so it no longer refers to them
    // while the log and path are torn down.
    crash::CrashReporter::SetAttachedFilesHandler({});
    crash::CrashReporter::SetCrashFolder({});
    delete logFile().data();
    logFile() = nullptr;
    debugFolder().clear();
}

void DebugLog(const QString& text)
{
    try {
        if (TLogFile* log = logFile().data())
            log->Add(text);
    } catch (...) {
    }
}

void DebugLogComponent(const QString& text, const QObject* component)
{
    DebugLog(text + QStringLiteral(" = ")
        + (component ? component->objectName() : QStringLiteral("unknoww")));
}

void DebugLogClear()
{
    try {
        if (TLogFile* log = logFile().data())
            log->Clear();
        if (!debugFolder().isEmpty())
            DeleteFolderFiles(debugFolder());
    } catch (...) {
    }
}

// The kind is the index into the table, so the order is fixed. The empty entry holds place 14 and
// keeps UNDOTYPE_IMAGE_ASSIGN at 15. A kind outside the table gives an empty text.
QString UndoTypeName(int kind)
{
    static const char* const names[] = {
        "UNDOTYPE_UNKNOWN",
        "UNDOTYPE_COVER",
        "UNDOTYPE_BACKGROUND",
        "UNDOTYPE_LAYOUT",
        "UNDOTYPE_OBJECT_ADD",
        "UNDOTYPE_OBJECT_DELETE",
        "UNDOTYPE_OBJECT_PASTE",
        "UNDOTYPE_OBJECT_CUT",
        "UNDOTYPE_OBJECT_CONTENTPASTE",
        "UNDOTYPE_OBJECT_STRETCH",
        "UNDOTYPE_OBJECT_MOVE",
        "UNDOTYPE_OBJECT_ROTATE",
        "UNDOTYPE_OBJECT_ARRANGE",
        "UNDOTYPE_OBJECT_LOCK",
        "",
        "UNDOTYPE_IMAGE_ASSIGN",
        "UNDOTYPE_IMAGE_ADD",
        "UNDOTYPE_IMAGE_CLEAR",
        "UNDOTYPE_IMAGE_ROTATE",
        "UNDOTYPE_IMAGE_MIRROR",
        "UNDOTYPE_IMAGE_FIT",
        "UNDOTYPE_IMAGE_SWAP",
        "UNDOTYPE_IMAGE_AUTOCOLOR",
        "UNDOTYPE_IMAGE_BRIGHTNESS",
        "UNDOTYPE_IMAGE_SHARPNESS",
        "UNDOTYPE_IMAGE_MASKFRAME",
        "UNDOTYPE_TEXT_CLEAR",
        "UNDOTYPE_TEXT_ALIGN",
        "UNDOTYPE_TEXT_TEXT",
        "UNDOTYPE_BACKGROUND_CLEAR",
        "UNDOTYPE_BACKGROUND_MIRROR",
        "UNDOTYPE_SPINE_CLEAR",
        "UNDOTYPE_SPINE_TEXT",
        "UNDOTYPE_SPINE_COLOR",
        "UNDOTYPE_SPINE_WIDTH",
        "UNDOTYPE_PAGES_ADD",
        "UNDOTYPE_PAGES_DELETE",
        "UNDOTYPE_PAGES_MOVE",
        "UNDOTYPE_PAGES_COUNT",
        "UNDOTYPE_AUTOFILL",
    };
    if (kind < 0 || kind >= int(sizeof(names) / sizeof(names[0])))
        return {};
    return QString::fromLatin1(names[kind]);
}

// Kind 4 with number 12 logs "UndoRedo", a tab, then "+Save(UNDOTYPE_OBJECT_ADD / 12)".
void DebugLogUndoSave(int kind, int number)
{
    DebugLog(QStringLiteral("UndoRedo\t+Save(") + UndoTypeName(kind) + QStringLiteral(" / ")
        + QString::number(number) + QLatin1Char(')'));
}

void DebugSaveFileCopy(const QString& fileName, const QString& prefix)
{
    try {
        if (debugFolder().isEmpty() || !QFileInfo(fileName).isFile())
            return;
        const QString base
            = debugFolder() + prefix + QFileInfo(fileName).fileName() + QLatin1Char('.');
        // Takes the first free number, so earlier copies are kept: "a.dat" becomes "a.dat.0", then
        // "a.dat.1". When all 100000 numbers are taken, nothing is copied.
        for (int n = 0; n < 100000; ++n) {
            const QString target = base + QString::number(n);
            if (!QFileInfo::exists(target)) {
                QFile::copy(fileName, target);
                return;
            }
        }
    } catch (...) {
    }
}

// Unlike DebugSaveFileCopy, this keeps just the latest copy under the given name.
void DebugCopyFile(const QString& fileName, const QString& name)
{
    try {
        if (!debugFolder().isEmpty() && !name.isEmpty())
            copyReplacing(fileName, debugFolder() + name);
    } catch (...) {
    }
}

void ReportHandledError(const QString& message)
{
    crash::CrashReporter::ReportHandledError(message);
}

QString RectToStr(const QRect& rectangle)
{
    // The far edges are left + width and top + height, as QRect::right() and bottom() lie one
    // less. A rectangle at 10, 20 sized 30 by 40 gives "(10, 20, 40, 60)".
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(rectangle.left())
        .arg(rectangle.top())
        .arg(rectangle.left() + rectangle.width())
        .arg(rectangle.top() + rectangle.height());
}

void SaveFileListLog()
{
    try {
        if (debugFolder().isEmpty())
            return;
        QStringList files;
        const QString home = ExpandVirtualPath(QStringLiteral("{home}"));
        // Without an open project the token is not registered and nothing is listed.
        if (!home.contains(QLatin1Char('{')))
            ListFiles(ToNativePath(home), QStringLiteral("*"), true, files);
        QByteArray list;
        for (const QString& name : files)
            list += name.toUtf8() + '\n';
        // Written even when the list is empty, which replaces a list from an earlier call.
        SafeFileWriter::writeFile(debugFolder() + QStringLiteral("filelist.log"), list);
    } catch (...) {
    }
}

void AddCrashAttachments(const crash::CrashRecord& record, QStringList& attachments)
{
    attachments.clear();
    const QString folder = debugFolder();
    if (folder.isEmpty())
        return;
    // The two dumps are taken only while a main window exists.
    if (HasMainWindow()) {
        attempt([&] { DumpLayers(folder + QStringLiteral("layers.log")); });
        attempt([&] { DumpProjectDescription(folder + QStringLiteral("project.dat")); });
    }
    attempt([&] {
        copyReplacing(ExpandToNativePath(QStringLiteral("{wtmp}\\undo\\undo.data")),
            folder + QStringLiteral("undo.dat"));
        copyReplacing(ExpandToNativePath(QStringLiteral("{wtmp}\\redo\\redo.data")),
            folder + QStringLiteral("redo.dat"));
    });
    attempt([&] { SaveFileListLog(); });
    attempt([&] { writeIniLog(folder + QStringLiteral("ini.log")); });
    attempt([&] {
        SafeFileWriter::writeFile(folder + QLatin1String(crash::CrashLogFileName),
            crash::CrashReporter::LogText(record).toUtf8());
    });
    attempt(
        [&] { crash::CrashReporter::SaveScreenshot(folder + QStringLiteral("screenshot.png")); });
    // Attaches what is on disk, whichever call put it there, so a step that produced no file adds
    // no dead path to the report.
    for (const char* name : CrashAttachmentNames) {
        const QString path = folder + QLatin1String(name);
        if (QFileInfo::exists(path))
            attachments.append(path);
    }
}

} // namespace albumen
