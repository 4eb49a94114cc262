#pragma once

// The checks before the main window exists: one running instance, complete data files,
// a printer usable as the layout reference, and a machine that meets the minimum memory,
// screen and disk requirements; and the online test of the update check.
//
// Linux homes of the original mechanisms:
//   - the instance is found through a local socket named after the configured title (a
//     second start hands its first argument over and ends); both ends check that the
//     other runs as the same user, and ignore (and log) anyone else;
//   - printers are the ones Qt lists (CUPS); without one that offers a usable resolution,
//     a built-in virtual reference device "<title> VirtualPrinter" at 300 dpi is used.
//     Nothing is installed on the system: the "port" and the "printer" exist only in this
//     process;
//   - the online test opens a TCP connection instead of sending an ICMP echo, which needs
//     privileges here.

#include <QList>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace albumen {

// ---- single instance

enum TPrevInstanceMode : int {
    pimActivate = 0, // bring the other forward; end when asked to
    pimActivateOnly = 1, // bring the other forward
    pimEnd = 2, // end when asked to
    pimCloseOther = 4, // ask the other to close its active window
    pimHandOver = 5, // bring it forward, hand the first argument over, end
};

enum class TPrevInstanceResult {
    None, // no other instance (this one is now the instance others find)
    Found, // another runs; the caller carries on
    EndProcess, // another runs and this start must end (exit code 0)
};

// Finds another running instance of the same title and deals with it by mode, without
// ever ending the process itself.
TPrevInstanceResult FindPrevInstance(int allowedInstances, int mode, const QStringList& arguments);
// As above, ending the process with exit code 0 where the mode asks for it and
// `endProcess` is set (mode 5 ends in every case). True when another instance runs and
// this one goes on (modes 0, 1, 5 without end, others).
bool CheckPrevInstance(int allowedInstances, int mode, bool endProcess);
// Start-up form: one instance, mode 5, end process on.
void CheckSingleInstance();
// Stops answering other starts (end of process; tests).
void StopInstanceServer();
// The socket name instances of a title meet under.
QString InstanceServerName(const QString& title);
// Called in the running instance with an argument handed over by a second start. The
// program does not act on it; diagnostics and tests listen here.
void SetHandOverListener(std::function<void(const QString& argument)> listener);

// ---- data integrity

bool CheckDataIntegrity();
// The language file can serve the program: it can be read, names a language, and each
// language the edition offers (or the first one) holds the texts the message dialogs and
// the main window's first look ask for.
bool CheckLanguageFile(const QString& languageFile);

// ---- reference printer

// What the printer search knows of one printer.
struct TPrinterDescription {
    QString name;
    int defaultResolution = 0; // dpi with the printer's default settings
    QList<int> supportedResolutions; // what a print quality may be set to
    bool virtualDevice = false;
};

// The process-wide reference printer: the device the rich-text layout measures on, its
// name and its resolution. The document fills it through FindReferencePrinter; the
// environment's clean-up releases it.
struct TReferencePrinter {
    std::unique_ptr<QPrinter> device;
    QString name;
    int resolution = 0;
};
TReferencePrinter& ReferencePrinter();
void ReleaseReferencePrinter();

// Resolutions tried after 300 dpi, in order.
const QList<int>& ReferenceResolutions();
QString VirtualPrinterName();
QString VirtualPrinterPort();

// 0 none, 1 a printer reports 300 dpi, 2 a printer takes the resolution as its print
// quality, 4 a printer reports a resolution of the table. A device found replaces the
// given one; the resolution stays for result 2 and becomes the found one otherwise.
int FindReferencePrinter(std::unique_ptr<QPrinter>& device, QString& printerName, int& resolution);
bool FindPrinterByResolution(
    std::unique_ptr<QPrinter>& device, QString& printerName, int resolution);
bool FindPrinterByQuality(std::unique_ptr<QPrinter>& device, QString& printerName, int resolution);
void AddVirtualPrinterPort();
void InstallVirtualPrinter();
// True when the virtual reference device exists in this process.
bool VirtualPrinterInstalled();
// Forgets the virtual port and device (tests).
void RemoveVirtualPrinter();
bool HasReferencePrinter();

// The printers the search sees: the virtual device (when installed) after the system's.
QList<TPrinterDescription> ListPrinters();
// Replaces the system's printer list (tests); an empty function restores it.
void SetSystemPrinterLister(std::function<QList<TPrinterDescription>()> lister);
// The printers Qt lists, with their default and supported resolutions.
QList<TPrinterDescription> SystemPrinters();

// ---- system requirements

struct TSystemProbes {
    std::function<qint64()> physicalMemory; // bytes; -1 unknown
    std::function<int()> screenWidth; // pixels
    std::function<qint64(const QString& folder)> freeSpace; // bytes; -1 unknown
};
TSystemProbes DefaultSystemProbes();
// Replaces the probes (tests); a default-constructed value restores the system's.
void SetSystemProbes(TSystemProbes probes);

bool CheckSystemRequirements(qint64 minimumMemory, int minimumScreenWidth, qint64 minimumFreeSpace);

// ---- online test

struct TOnlineProbe {
    std::function<bool()> connectionState; // the system has a network connection
    QString host;
    quint16 port = 0;
    int timeoutMilliseconds = 3000;
};
TOnlineProbe DefaultOnlineProbe();
bool IsOnline();
bool IsOnline(const TOnlineProbe& probe);

} // namespace albumen
