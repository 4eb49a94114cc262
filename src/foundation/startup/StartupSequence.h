#pragma once

// The start-up sequence of the foundation, in its fixed order: environment (first pass),
// single instance, data integrity, language file, environment (full pass), reference
// printer, system requirements. It shows the message of a check that fails and tells the program
// entry whether to go on and, if not, with which exit code to end.

#include <QString>
#include <QStringList>

#include <functional>

namespace albumen {

// Exit codes of a start that ends early. The hand-over to a running instance and the
// user's own Cancel end with 0; a failed check never does.
enum TStartupExitCode : int {
    secNormal = 0,
    secDataIntegrity = 2,
    secEnvironment = 3,
    secReferencePrinter = 4,
    secLanguageFile = 5,
    secThreads = 6,
};

enum class TStartupStop {
    None, // every check passed
    HandedOver, // another instance runs and took the argument
    DataIntegrity,
    LanguageFile, // the language file is missing, empty or damaged
    Environment, // the full environment pass failed (the user's settings among others)
    ReferencePrinter,
    SystemRequirements, // the user did not confirm the start
    Threads, // the system lets the program run fewer threads than it needs
};

struct TStartupOutcome {
    bool proceed = false;
    int exitCode = secNormal;
    TStartupStop stop = TStartupStop::None;
};

// How the sequence talks to the user; the defaults are the translated message dialogs.
struct TStartupMessages {
    // An error with an OK button.
    std::function<void(const QString& text)> showError;
    // The system-requirements warning with OK, Cancel and the do-not-show-again box kept in
    // the user settings [messages] `systemconfig`; answers the modal result.
    std::function<int(const QString& text, const QString& checkBoxCaption)> askSystemConfig;
};
TStartupMessages DefaultStartupMessages();

// The built-in text of a failed data integrity check (the language file may be the damage).
QString IntegrityErrorText();
// The built-in text for a language file that cannot serve the program.
QString LanguageFileErrorText(const QString& languageFile);

// The threads the program entry found it can run at the same time, and how many the program
// needs, each counting the main thread and Qt's own; the checks end the start with a message
// where there are fewer. Not set: no shortage.
struct TThreadRoom {
    int needed = 0;
    int available = 0;
};
void SetStartupThreadRoom(TThreadRoom room);
// The text of a shortage, in the language of the start's messages.
QString ThreadShortageText(TThreadRoom room);

// The start arguments without the program name.
TStartupOutcome RunStartupChecks(const QStringList& arguments);
TStartupOutcome RunStartupChecks(const QStringList& arguments, const TStartupMessages& messages);

} // namespace albumen
