#include "foundation/startup/StartupChecks.h"

#include "foundation/crypto/DataIntegrity.h"
#include "foundation/crypto/Md5.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/LanguageFile.h"
#include "platform/printer/PrinterDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QPointer>
#include <QPrinterInfo>
#include <QScreen>
#include <QTcpSocket>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace albumen {

namespace {

// ---------------------------------------------------------------- single instance

constexpr int instanceConnectMilliseconds = 1000;
constexpr int instanceAnswerMilliseconds = 3000;
constexpr char commandActivate = 'A';
constexpr char commandClose = 'C';
constexpr char commandHandOver = 'H';

// The running copy answers on two sockets. The abstract one lives in a network namespace:
// a copy started in another (a sandbox that shares the home, `unshare -n`, `ip netns exec`)
// never meets it there. The one on the file system lies in the user's program folder, which
// every copy of the same home shares, and a lock beside it says which copy answers there.
struct InstanceServer {
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<QLocalServer> fileServer;
    QString socketFile;
    int fileLock = -1;
    int socketFolder = -1; // the folder of a socket whose path is too long to name directly
    std::function<void(const QString&)> listener;

    void stopFileServer()
    {
        // The socket file goes while the lock is still ours: no other copy has begun to
        // answer there.
        if (fileServer) {
            fileServer.reset();
            ::unlink(QFile::encodeName(socketFile).constData());
        }
        for (int* descriptor : {&socketFolder, &fileLock})
            if (*descriptor >= 0)
                ::close(std::exchange(*descriptor, -1));
        socketFile.clear();
    }
    ~InstanceServer() { stopFileServer(); }
};

InstanceServer& instanceServer()
{
    static InstanceServer instance;
    return instance;
}

QString configuredTitle()
{
    return ReadConfigValue(QStringLiteral("title"));
}

// The window a second start deals with: the active modal dialog, else the active window,
// else the first visible top-level window.
QWidget* lastActivePopup()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible())
            return window;
    return nullptr;
}

void bringForward()
{
    QWidget* popup = lastActivePopup();
    if (!popup)
        return;
    // Restored as it was before it was minimised: a maximised main window comes back
    // maximised.
    if (popup->isMinimized())
        popup->setWindowState(popup->windowState() & ~Qt::WindowMinimized);
    popup->show();
    popup->raise();
    popup->activateWindow();
}

void handleInstanceMessage(const QByteArray& message)
{
    if (message.isEmpty())
        return;
    switch (message.at(0)) {
    case commandClose:
        if (QWidget* popup = lastActivePopup())
            QMetaObject::invokeMethod(popup, &QWidget::close, Qt::QueuedConnection);
        break;
    case commandHandOver: {
        bringForward();
        const QString argument = QString::fromUtf8(message.mid(1));
        if (instanceServer().listener)
            instanceServer().listener(argument);
        break;
    }
    default:
        bringForward();
        break;
    }
}

// The user a connected local socket's other end runs as, or -1 when it cannot be told.
qint64 peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0
        || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return -1;
    return qint64(credentials.uid);
}

// The socket lives in the abstract namespace, where file permissions do not reach: anyone
// on the machine can connect. Only a start of the same user may bring this window forward,
// close it or hand it a file.
bool samePeerUser(qintptr descriptor, const char* side)
{
    const qint64 user = peerUser(descriptor);
    if (user == qint64(::geteuid()))
        return true;
    const QString message = QStringLiteral("Single instance: ignored the %1 of user %2")
                                .arg(QLatin1String(side))
                                .arg(user);
    qWarning("%s", qPrintable(message));
    DebugLog(message);
    return false;
}

void acceptInstanceConnections(QLocalServer* server)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!samePeerUser(socket->socketDescriptor(), "message")) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            try {
                QByteArray buffer
                    = socket->property("albumenBuffer").toByteArray() + socket->readAll();
                const int end = buffer.indexOf('\0');
                if (end < 0) {
                    // A message never grows beyond a path and its command.
                    if (buffer.size() > 65536)
                        socket->abort();
                    else
                        socket->setProperty("albumenBuffer", buffer);
                    return;
                }
                socket->write("1", 1);
                socket->flush();
                handleInstanceMessage(buffer.left(end));
                socket->disconnectFromServer();
            } catch (...) {
                socket->abort();
            }
        });
    }
}

bool startInstanceServer(const QString& name)
{
    auto server = std::make_unique<QLocalServer>();
    // The abstract namespace: no file that a cleaner of the temporary folder could take
    // away, and nothing left behind when an instance crashes.
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(name))
        return false;
    QLocalServer* listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening,
        [listening] { acceptInstanceConnections(listening); });
    instanceServer().server = std::move(server);
    return true;
}

// The socket file of the instance name in the user's program folder; empty without a
// configuration to name that folder.
QString instanceSocketFile(const QString& name)
{
    if (!ConfigurationLoaded())
        return {};
    return UserApplicationFolder() + u'/' + name + QStringLiteral(".socket");
}

// The address to bind or connect to for `file`. A socket's address holds 107 bytes at most:
// a longer path is named through an open descriptor of its folder (given back in
// `folderDescriptor`, to be closed by the caller).
bool socketFileAddress(const QString& file, sockaddr_un& address, int& folderDescriptor)
{
    folderDescriptor = -1;
    QByteArray path = QFile::encodeName(file);
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        const QFileInfo info(file);
        folderDescriptor = ::open(
            QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderDescriptor < 0)
            return false;
        path = "/proc/self/fd/" + QByteArray::number(folderDescriptor) + '/'
            + QFile::encodeName(info.fileName());
        if (path.size() >= qsizetype(sizeof address.sun_path)) {
            ::close(std::exchange(folderDescriptor, -1));
            return false;
        }
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Connects to the socket file of a running copy; false when none answers there.
bool connectToSocketFile(QLocalSocket& socket, const QString& file)
{
    if (file.isEmpty())
        return false;
    sockaddr_un address{};
    int folder = -1;
    bool connected = false;
    if (socketFileAddress(file, address, folder)) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor >= 0
            && ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address)
                == 0)
            connected = socket.setSocketDescriptor(descriptor);
        if (!connected && descriptor >= 0)
            ::close(descriptor);
    }
    if (folder >= 0)
        ::close(folder);
    return connected;
}

enum class SocketFileServer { Started, TakenByAnother, Unavailable };

// Answers on the socket file from now on, when no other copy holds its lock.
SocketFileServer startSocketFileServer(const QString& file)
{
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return SocketFileServer::Unavailable;
    InstanceServer& instance = instanceServer();
    const QByteArray lockName = QFile::encodeName(file.chopped(7) + QStringLiteral(".lock"));
    // never waits on a FIFO planted at the name, and takes nothing but a plain file of ours
    const int lock = ::open(
        lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info {};
    if (lock < 0 || ::fstat(lock, &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::geteuid()) {
        if (lock >= 0)
            ::close(lock);
        return SocketFileServer::Unavailable;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(lock);
        return taken ? SocketFileServer::TakenByAnother : SocketFileServer::Unavailable;
    }
    // A socket left by a copy that ended without removing it answers nobody.
    const QByteArray socketName = QFile::encodeName(file);
    if (::lstat(socketName.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(socketName.constData());
    sockaddr_un address{};
    int folder = -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto server = std::make_unique<QLocalServer>();
    if (descriptor < 0 || !socketFileAddress(file, address, folder)
        || ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(address.sun_path, 0600) != 0 || ::listen(descriptor, 16) != 0
        || !server->listen(qintptr(descriptor))) {
        if (descriptor >= 0)
            ::close(descriptor);
        if (folder >= 0)
            ::close(folder);
        ::close(lock);
        return SocketFileServer::Unavailable;
    }
    QLocalServer* listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening,
        [listening] { acceptInstanceConnections(listening); });
    instance.stopFileServer();
    instance.fileServer = std::move(server);
    instance.socketFile = file;
    instance.fileLock = lock;
    instance.socketFolder = folder;
    return SocketFileServer::Started;
}

// Whom a start found under the instance name.
enum class InstancePeer { None, Own, Foreign };

// Connects to the running copy: through the socket file first, which every network
// namespace reaches, then through the abstract socket (a copy of an earlier version).
bool connectToInstance(QLocalSocket& socket, const QString& name, const QString& file)
{
    if (connectToSocketFile(socket, file))
        return true;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    return socket.waitForConnected(instanceConnectMilliseconds);
}

bool sendInstanceMessage(
    const QString& name, const QString& file, const QByteArray& message, InstancePeer* peer)
{
    QLocalSocket socket;
    *peer = connectToInstance(socket, name, file) ? InstancePeer::Own : InstancePeer::None;
    if (*peer == InstancePeer::None)
        return false;
    // Someone else holding the name learns nothing of this start, least of all the file.
    if (!samePeerUser(socket.socketDescriptor(), "instance")) {
        *peer = InstancePeer::Foreign;
        socket.abort();
        return false;
    }
    socket.write(message + '\0');
    if (!socket.waitForBytesWritten(instanceAnswerMilliseconds))
        return false;
    const bool answered = socket.waitForReadyRead(instanceAnswerMilliseconds);
    socket.disconnectFromServer();
    return answered;
}

InstancePeer probeInstance(const QString& name, const QString& file)
{
    QLocalSocket probe;
    InstancePeer peer = InstancePeer::None;
    if (connectToInstance(probe, name, file))
        peer = samePeerUser(probe.socketDescriptor(), "instance") ? InstancePeer::Own
                                                                  : InstancePeer::Foreign;
    if (peer == InstancePeer::Own)
        probe.write(QByteArray(1, '\0'));
    probe.waitForBytesWritten(instanceConnectMilliseconds);
    return peer;
}

// ---------------------------------------------------------------- printers

struct PrinterState {
    bool portAdded = false;
    bool virtualInstalled = false;
    std::function<QList<TPrinterDescription>()> systemLister;
};

PrinterState& printerState()
{
    static PrinterState state;
    return state;
}

std::unique_ptr<QPrinter> createDevice(const TPrinterDescription& printer, int resolution)
{
    std::unique_ptr<QPrinter> device;
    const QPrinterInfo info
        = printer.virtualDevice ? QPrinterInfo() : QPrinterInfo::printerInfo(printer.name);
    if (info.isNull()) {
        // The virtual reference device: a PDF device at the resolution, never printed on.
        device = std::make_unique<QPrinter>(QPrinter::HighResolution);
        device->setOutputFormat(QPrinter::PdfFormat);
    } else {
        device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    device->setResolution(resolution);
    if (device->logicalDpiX() != resolution || device->logicalDpiY() != resolution)
        return {};
    return device;
}

template <typename Accepts>
bool findPrinter(
    std::unique_ptr<QPrinter>& device, QString& printerName, int resolution, Accepts&& accepts)
{
    const QList<TPrinterDescription> printers = ListPrinters();
    for (const TPrinterDescription& printer : printers) {
        if (!accepts(printer))
            continue;
        if (std::unique_ptr<QPrinter> found = createDevice(printer, resolution)) {
            device = std::move(found);
            printerName = printer.name;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- system probes

TSystemProbes& systemProbes()
{
    static TSystemProbes probes = DefaultSystemProbes();
    return probes;
}

} // namespace

// ---------------------------------------------------------------- single instance

QString InstanceServerName(const QString& title)
{
    // Titles match ignoring case, as window titles did; the user id keeps users apart.
    return QStringLiteral("albumen-%1-%2")
        .arg(StrMD5Hex(title.toLower().toUtf8()).left(16))
        .arg(::getuid());
}

void SetHandOverListener(std::function<void(const QString&)> listener)
{
    instanceServer().listener = std::move(listener);
}

void StopInstanceServer()
{
    instanceServer().server.reset();
    instanceServer().stopFileServer();
}

TPrevInstanceResult FindPrevInstance(int allowedInstances, int mode, const QStringList& arguments)
{
    const QString name = InstanceServerName(configuredTitle());
    const QString file = instanceSocketFile(name);
    const InstanceServer& instance = instanceServer();
    if ((instance.server && instance.server->serverName() == name)
        || (instance.fileServer && instance.socketFile == file))
        return TPrevInstanceResult::None; // this process is the instance others find

    QByteArray message;
    switch (mode) {
    case pimCloseOther:
        message = QByteArray(1, commandClose);
        break;
    case pimHandOver:
        message = arguments.isEmpty() ? QByteArray(1, commandActivate)
                                      : QByteArray(1, commandHandOver) + arguments.first().toUtf8();
        break;
    case pimActivate:
    case pimActivateOnly:
        message = QByteArray(1, commandActivate);
        break;
    default:
        break;
    }

    const auto contact = [&] {
        InstancePeer found = InstancePeer::None;
        if (message.isEmpty())
            found = probeInstance(name, file);
        else
            sendInstanceMessage(name, file, message, &found);
        return found;
    };
    InstancePeer peer = contact();
    if (peer == InstancePeer::None) {
        switch (startSocketFileServer(file)) {
        case SocketFileServer::TakenByAnother: {
            // Another start took the lock a moment ago and is about to answer, in whatever
            // network namespace it runs.
            QElapsedTimer waited;
            waited.start();
            while (peer == InstancePeer::None && waited.elapsed() < instanceAnswerMilliseconds) {
                QThread::msleep(50);
                peer = contact();
            }
            break;
        }
        case SocketFileServer::Started:
        case SocketFileServer::Unavailable:
            break;
        }
    }
    if (peer == InstancePeer::None && !startInstanceServer(name)) {
        // Another start took the name a moment ago: that one is the running instance.
        if (message.isEmpty())
            peer = InstancePeer::Own;
        else
            sendInstanceMessage(name, file, message, &peer);
    }
    // A name held by another user's process: this start runs on, without being findable.
    const int count = peer == InstancePeer::Own ? 2 : 1;
    if (count <= allowedInstances)
        return TPrevInstanceResult::None;
    QCoreApplication::processEvents();
    switch (mode) {
    case pimHandOver:
        return TPrevInstanceResult::EndProcess;
    case pimCloseOther:
        return TPrevInstanceResult::None;
    default:
        return TPrevInstanceResult::Found;
    }
}

bool CheckPrevInstance(int allowedInstances, int mode, bool endProcess)
{
    const QStringList arguments
        = QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
    const TPrevInstanceResult result = FindPrevInstance(allowedInstances, mode, arguments);
    if (result == TPrevInstanceResult::None)
        return false;
    if (result == TPrevInstanceResult::EndProcess
        || (endProcess && (mode == pimActivate || mode == pimEnd)))
        std::exit(0);
    return true;
}

void CheckSingleInstance()
{
    CheckPrevInstance(1, pimHandOver, true);
}

// ---------------------------------------------------------------- data integrity

bool CheckDataIntegrity()
{
    try {
        // Without its configuration the installation is incomplete whatever the list says;
        // letting it pass only made the start fail later with an empty title.
        if (!ConfigurationLoaded())
            return false;
        const QString checksum
            = ReadConfigValue(QStringLiteral("checksum"), QStringLiteral("integrity"));
        if (checksum.isEmpty())
            return true;
        QStringList entries;
        ReadConfigList(QStringLiteral("integrity"), entries);
        return DataIntegrityChecksum(ExpandToNativePath(QStringLiteral("{data}")), entries)
            == checksum;
    } catch (...) {
        return false;
    }
}

namespace {

struct RequiredText {
    const char* section;
    const char* key;
};

// The texts the message dialogs and the main window's first look ask for: a language that
// lacks one (a section cut short by stray lines, a key lost) would start speaking "$ERROR:".
const RequiredText requiredTexts[] = {
    {"LanguageSource", "TxtMsgDlgWarning"},
    {"LanguageSource", "TxtMsgDlgError"},
    {"LanguageSource", "TxtMsgDlgInformation"},
    {"LanguageSource", "TxtMsgDlgConfirm"},
    {"LanguageSource", "TxtYes"},
    {"LanguageSource", "TxtNo"},
    {"LanguageSource", "TxtOK"},
    {"LanguageSource", "TxtCancel"},
    {"LanguageSource", "TxtAbort"},
    {"LanguageSource", "TxtRetry"},
    {"LanguageSource", "TxtIgnore"},
    {"LanguageSource", "TxtAll"},
    {"LanguageSource", "TxtNoToAll"},
    {"LanguageSource", "TxtYesToAll"},
    {"LanguageSource", "TxtHelp"},
    {"LanguageSource", "TxtDontShowAgain"},
    {"frmMain", "TxtPages"},
    {"frmMain", "TxtPanelCaptions"},
    {"frmMain", "TxtProjectFilter"},
    {"frmMain", "TxtUndoRedo"},
    {"fmTools", "TxtNoTools"},
    {"fmNavigation", "TxtPages"},
    {"fmNavigation", "TxtPageCount"},
};

bool holdsRequiredTexts(const TLanguageFileIndex& index, const QString& language)
{
    QString section;
    TLanguageItems items;
    for (const RequiredText& text : requiredTexts) {
        if (section != QLatin1String(text.section)) {
            section = QLatin1String(text.section);
            items.clear();
            if (!index.ReadSection(language, section, items))
                return false;
        }
        const QByteArray key(text.key);
        const bool found
            = std::any_of(items.begin(), items.end(), [&key](const TLanguageItem& item) {
                  return LanguageItemKey(item.Line).compare(key, Qt::CaseInsensitive) == 0;
              });
        if (!found)
            return false;
    }
    return true;
}

} // namespace

bool CheckLanguageFile(const QString& languageFile)
{
    try {
        const auto index = TLanguageFileIndex::Get(languageFile);
        if (!index || index->Languages().isEmpty())
            return false;
        // Every language of the file the edition offers must serve; without such a list,
        // the first one, which a start falls back to.
        const QStringList offered = ConfigurationLoaded()
            ? ReadConfigValue(QStringLiteral("languages")).toUpper().split(u';', Qt::SkipEmptyParts)
            : QStringList();
        QStringList checked;
        for (const QString& language : index->Languages())
            if (offered.contains(language.trimmed()))
                checked.append(language);
        if (checked.isEmpty())
            checked.append(index->Languages().first());
        for (const QString& language : checked)
            if (!holdsRequiredTexts(*index, language))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- reference printer

TReferencePrinter& ReferencePrinter()
{
    static TReferencePrinter printer;
    return printer;
}

void ReleaseReferencePrinter()
{
    ReferencePrinter().device.reset();
}

const QList<int>& ReferenceResolutions()
{
    static const QList<int> resolutions{300, 360, 600, 720, 1200, 1400};
    return resolutions;
}

QString VirtualPrinterName()
{
    return configuredTitle() + QStringLiteral(" VirtualPrinter");
}

QString VirtualPrinterPort()
{
    return QStringLiteral("ZTP:");
}

QList<TPrinterDescription> SystemPrinters()
{
    QList<TPrinterDescription> printers;
    const QList<QPrinterInfo> available = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo& info : available) {
        TPrinterDescription printer;
        printer.name = info.printerName();
        printer.supportedResolutions = info.supportedResolutions();
        printer.defaultResolution = printer::PrinterDefaultResolution(printer.name);
        // A driver that offers one resolution only uses that one.
        if (printer.defaultResolution == 0 && printer.supportedResolutions.size() == 1)
            printer.defaultResolution = printer.supportedResolutions.first();
        printers.append(printer);
    }
    return printers;
}

void SetSystemPrinterLister(std::function<QList<TPrinterDescription>()> lister)
{
    printerState().systemLister = std::move(lister);
}

QList<TPrinterDescription> ListPrinters()
{
    QList<TPrinterDescription> printers
        = printerState().systemLister ? printerState().systemLister() : SystemPrinters();
    if (printerState().virtualInstalled) {
        TPrinterDescription virtualPrinter;
        virtualPrinter.name = VirtualPrinterName();
        virtualPrinter.defaultResolution = 300;
        virtualPrinter.supportedResolutions = {300};
        virtualPrinter.virtualDevice = true;
        printers.append(virtualPrinter);
    }
    return printers;
}

bool FindPrinterByResolution(
    std::unique_ptr<QPrinter>& device, QString& printerName, int resolution)
{
    return findPrinter(
        device, printerName, resolution, [resolution](const TPrinterDescription& printer) {
            return printer.defaultResolution == resolution;
        });
}

bool FindPrinterByQuality(std::unique_ptr<QPrinter>& device, QString& printerName, int resolution)
{
    return findPrinter(
        device, printerName, resolution, [resolution](const TPrinterDescription& printer) {
            return printer.supportedResolutions.contains(resolution);
        });
}

void AddVirtualPrinterPort()
{
    printerState().portAdded = true;
}

void InstallVirtualPrinter()
{
    // An older virtual device goes first, as the installer removed an older printer; the
    // device needs its port.
    printerState().virtualInstalled = false;
    if (printerState().portAdded)
        printerState().virtualInstalled = true;
}

bool VirtualPrinterInstalled()
{
    return printerState().virtualInstalled;
}

void RemoveVirtualPrinter()
{
    printerState().virtualInstalled = false;
    printerState().portAdded = false;
}

int FindReferencePrinter(std::unique_ptr<QPrinter>& device, QString& printerName, int& resolution)
{
    try {
        if (resolution > 0 && FindPrinterByQuality(device, printerName, resolution))
            return 2;
        if (FindPrinterByResolution(device, printerName, 300)) {
            resolution = 300;
            return 1;
        }
        if (FindPrinterByQuality(device, printerName, 300)) {
            resolution = 300;
            return 2;
        }
        const auto byTable = [&] {
            for (int candidate : ReferenceResolutions()) {
                if (FindPrinterByResolution(device, printerName, candidate)) {
                    resolution = candidate;
                    return true;
                }
            }
            return false;
        };
        if (byTable())
            return 4;
        AddVirtualPrinterPort();
        InstallVirtualPrinter();
        return byTable() ? 4 : 0;
    } catch (...) {
        return 0;
    }
}

bool HasReferencePrinter()
{
    std::unique_ptr<QPrinter> device;
    QString name;
    int resolution = 0;
    const int result = FindReferencePrinter(device, name, resolution);
    device.reset();
    return result > 0;
}

// ---------------------------------------------------------------- system requirements

TSystemProbes DefaultSystemProbes()
{
    TSystemProbes probes;
    probes.physicalMemory = []() -> qint64 {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : -1;
    };
    probes.screenWidth = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().width() : 0;
    };
    probes.freeSpace = [](const QString& folder) { return GetDriveFreeSpace(folder); };
    return probes;
}

void SetSystemProbes(TSystemProbes probes)
{
    const TSystemProbes defaults = DefaultSystemProbes();
    systemProbes().physicalMemory
        = probes.physicalMemory ? probes.physicalMemory : defaults.physicalMemory;
    systemProbes().screenWidth = probes.screenWidth ? probes.screenWidth : defaults.screenWidth;
    systemProbes().freeSpace = probes.freeSpace ? probes.freeSpace : defaults.freeSpace;
}

bool CheckSystemRequirements(qint64 minimumMemory, int minimumScreenWidth, qint64 minimumFreeSpace)
{
    try {
        const TSystemProbes& probes = systemProbes();
        if (probes.physicalMemory() < minimumMemory)
            return false;
        if (probes.screenWidth() < minimumScreenWidth)
            return false;
        qint64 freeSpace = probes.freeSpace(ExpandToNativePath(QStringLiteral("{personal}")));
        // Unknown counts as exactly 1 GiB, which does not meet the start-up minimum.
        if (freeSpace < 0)
            freeSpace = 1073741824;
        return freeSpace > minimumFreeSpace;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- online test

TOnlineProbe DefaultOnlineProbe()
{
    TOnlineProbe probe;
    probe.connectionState = [] {
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& network : interfaces) {
            const auto flags = network.flags();
            if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning)
                && !(flags & QNetworkInterface::IsLoopBack) && !network.addressEntries().isEmpty())
                return true;
        }
        return false;
    };
    // A public resolver that accepts connections on the HTTPS port.
    probe.host = QStringLiteral("1.1.1.1");
    probe.port = 443;
    probe.timeoutMilliseconds = 3000;
    return probe;
}

bool IsOnline()
{
    return IsOnline(DefaultOnlineProbe());
}

bool IsOnline(const TOnlineProbe& probe)
{
    try {
        if (!probe.connectionState || !probe.connectionState())
            return false;
    } catch (...) {
        return false;
    }
    QTcpSocket socket;
    socket.connectToHost(probe.host, probe.port);
    if (socket.waitForConnected(probe.timeoutMilliseconds)) {
        socket.abort();
        return true;
    }
    switch (socket.error()) {
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return false;
    default:
        // The host answered (a refused connection) or the probe itself could not be made:
        // neither says the network is down.
        return true;
    }
}

} // namespace albumen
