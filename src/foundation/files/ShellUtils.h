#pragma once

#include <QString>

#include <functional>

class QFontMetrics;

namespace albumen {

// Every way the program hands something to another program (a web browser, the file
// manager, a document's viewer) goes through the functions below; when nothing could be
// started for it, the person is told so ("No web browser could be started to show ...") in
// the interface language, since clicking and seeing nothing happen tells nobody anything.

// Opens a web address or a local file in the user's default program (a text naming an
// existing file is opened as that file). False, after telling the person, when nothing
// could be started.
bool OpenURL(const QString& address);

// Starts a program, or opens a document or address in its default program; environment
// variables ($NAME, ${NAME}) in `file` are expanded. Tells the person as OpenURL does when
// nothing could be started.
bool ShellRunEx(const QString& file, const QString& parameters = {});
// As ShellRunEx, with a verb ("open", or "explore" to show a folder) and a working folder.
bool ShellRun(
    const QString& verb, const QString& file, const QString& parameters, const QString& folder);
// The words telling that nothing could be started for `address` (a web address, a file or a
// folder), in the interface language.
QString CannotOpenText(const QString& address);
// Where the words go; by default an error message box. Tests catch them; an empty function
// restores the message box.
void SetCannotOpenReport(std::function<void(const QString& text)> report);

// Runs a program in its own folder and waits for it to end, keeping the event loop alive
// every 10 ms. True when it started and ended with exit code 0.
bool ShellExecAndWait(const QString& file, const QString& parameters = {});

// The user's special folders by their Windows identifiers.
enum SpecialFolder : int {
    SpecialFolderPersonal = 5, // documents
    SpecialFolderCommonAppData = 35, // application data
    SpecialFolderMyPictures = 39, // pictures
};
QString GetSpecialFolder(int identifier);

// Shortens a path with an ellipsis in its folder part so it fits `width` pixels.
QString CompactPathToCanvas(const QString& path, const QFontMetrics& metrics, int width);

// Holds a named lock for the life of the process, so that other programs (an installer)
// can tell that we run. True when the lock is held.
bool CreateNamedMutex(const QString& name);

} // namespace albumen
