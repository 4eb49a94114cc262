#pragma once

// The debug log of what the user did with the open project, kept in the debug folder
// `{wtmp}\debug\`, and the diagnostics files the crash reporter attaches to a report.
// Nothing here ever disturbs the user: every routine drops its own errors.

#include <QRect>
#include <QString>
#include <QStringList>

class QObject;

namespace albumen {

namespace crash {
struct CrashRecord;
}

class TLogFile;

// In the order they are attached when present.
extern const char* const CrashAttachmentNames[11];

// The expanded debug folder with a trailing separator; empty before DebugLogInit.
QString DebugFolder();
// The log component, or none before DebugLogInit.
TLogFile* DebugLogFile();

// Sets up the debug folder (created, then emptied of every file), the log "debug.log" in
// it, and hands the crash reporter the folder and AddCrashAttachments.
void DebugLogInit();
// Ends the log and takes AddCrashAttachments back from the crash reporter.
void DebugLogDone();

void DebugLog(const QString& text);
// text + " = " + the component's object name, or "unknoww" without a component.
void DebugLogComponent(const QString& text, const QObject* component);
// Empties the log and deletes every file of the debug folder.
void DebugLogClear();
// "UndoRedo" tab "+Save(" kind name " / " number ")".
void DebugLogUndoSave(int kind, int number);
// The name of an undo kind in the log; empty for a code without one.
QString UndoTypeName(int kind);
// Copies the file into the debug folder as prefix + its name + "." + the first free n.
void DebugSaveFileCopy(const QString& fileName, const QString& prefix);
// Copies the file into the debug folder under the name.
void DebugCopyFile(const QString& fileName, const QString& name);
void ReportHandledError(const QString& message);
// "(left, top, right, bottom)", right and bottom lying just outside the rectangle.
QString RectToStr(const QRect& rectangle);
// The full paths of all files below `{home}` into "filelist.log", one a line.
void SaveFileListLog();
// The crash reporter's attached-files handler: writes the diagnostics files into the debug
// folder (each step on its own) and lists those present, in the order of the names above.
void AddCrashAttachments(const crash::CrashRecord& record, QStringList& attachments);

} // namespace albumen
