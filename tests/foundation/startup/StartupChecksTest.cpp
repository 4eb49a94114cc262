#include "foundation/startup/StartupChecks.h"
#include "foundation/files/LiveMark.h"
#include "foundation/settings/UserIni.h"
#include "foundation/startup/StartupSequence.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/printer/PrinterDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "EditionFixture.h"

using namespace albumen;
using albumen::test::readFile;
using albumen::test::writeFile;

namespace {

QString shellOutput(const QString& script, const QStringList& arguments)
{
    QProcess shell;
    shell.start("sh", QStringList({"-c", script, "sh"}) + arguments);
    shell.waitForFinished(10000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

TPrinterDescription describedPrinter(
    const QString& name, int defaultResolution, QList<int> supported)
{
    TPrinterDescription description;
    description.name = name;
    description.defaultResolution = defaultResolution;
    description.supportedResolutions = std::move(supported);
    return description;
}

} // namespace

class StartupChecks : public albumen::test::EditionFixture {
protected:
    QString title() const { return QStringLiteral("Startup Book %1").arg(::getpid()); }
};

TEST_F(StartupChecks, DataIntegrityMatchesAChecksumMadeWithShellTools)
{
    const QString data = root + "/edition/data";
    writeFile(data + "/colors.dat", QByteArray(1234, 'c'));
    writeFile(data + "/a.JPG", QByteArray(100, 'a'));
    writeFile(data + "/b.png", QByteArray(20, 'b'));
    writeFile(data + "/c.txt", QByteArray(7, 't'));
    // The sum of the listed sizes, a missing file counting -1, digested by md5sum.
    const QString expected = shellOutput("cd \"$1\" && s=$(( $(stat -c %s colors.dat) + $(stat -c "
                                         "%s a.JPG) + $(stat -c %s b.png) - 1 )) && "
                                         "printf %s \"$s\" | md5sum | cut -c1-32",
        {data});
    ASSERT_EQ(expected.size(), 32);

    const QByteArray integrity
        = "[integrity]\r\ncount=3\r\n0=colors.dat\r\n1=jpg png\r\n2=missing.bin\r\n";
    writeConfiguration(
        defaultConfiguration() + integrity + "checksum=" + expected.toLatin1() + "\r\n");
    InitEnvironment(EnvironmentPass::First);
    EXPECT_TRUE(CheckDataIntegrity());

    writeFile(data + "/b.png", QByteArray(21, 'b'));
    EXPECT_FALSE(CheckDataIntegrity());

    writeConfiguration(defaultConfiguration() + integrity + "checksum=\r\n");
    EXPECT_TRUE(CheckDataIntegrity());
}

TEST_F(StartupChecks, ReferencePrinterSearchOrder)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    const QString virtualName = title() + " VirtualPrinter";
    struct Row {
        const char* name;
        QList<TPrinterDescription> printers;
        int given;
        int result;
        int resolution;
        QString printer;
        bool virtualInstalled;
    } rows[] = {
        {"no printer: the virtual device", {}, 0, 4, 300, virtualName, true},
        {"a printer at 300 dpi", {describedPrinter("Office", 300, {300, 600})}, 0, 1, 300, "Office",
            false},
        {"300 dpi as print quality", {describedPrinter("Photo", 1200, {300, 1200})}, 0, 2, 300,
            "Photo", false},
        {"only 600 dpi", {describedPrinter("Laser", 600, {600})}, 0, 4, 600, "Laser", false},
        {"the project's resolution", {describedPrinter("Wide", 600, {600, 720})}, 720, 2, 720,
            "Wide", false},
        {"the first of the table wins",
            {describedPrinter("Big", 1200, {1200}), describedPrinter("Small", 360, {360})}, 0, 4,
            360, "Small", false},
        {"nothing usable: the virtual device", {describedPrinter("Odd", 250, {250})}, 0, 4, 300,
            virtualName, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoveVirtualPrinter();
        SetSystemPrinterLister([&row] { return row.printers; });
        std::unique_ptr<QPrinter> device;
        QString name;
        int resolution = row.given;
        EXPECT_EQ(FindReferencePrinter(device, name, resolution), row.result);
        EXPECT_EQ(resolution, row.resolution);
        EXPECT_EQ(name, row.printer);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->logicalDpiX(), row.resolution);
        EXPECT_EQ(device->logicalDpiY(), row.resolution);
        EXPECT_EQ(VirtualPrinterInstalled(), row.virtualInstalled);
        EXPECT_TRUE(HasReferencePrinter());
    }
}

TEST_F(StartupChecks, SystemRequirementThresholds)
{
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::First));
    ASSERT_TRUE(InitEnvironment(EnvironmentPass::Full));
    const QString personal = ExpandToNativePath("{personal}");
    struct Row {
        const char* name;
        qint64 memory;
        int width;
        qint64 free;
        bool expected;
    } rows[] = {
        {"exactly the minimum memory and width, a byte more free", 536870912, 1024, 1073741825,
            true},
        {"exactly 1 GiB free", 536870912, 1024, 1073741824, false},
        {"one pixel too narrow", 536870912, 1023, 1073741825, false},
        {"a byte too little memory", 536870911, 1024, 1073741825, false},
        {"free space unknown", 8589934592, 1920, -1, false},
    };
    // The installed probes outlive each loop turn (the last ones serve the check after the
    // loop), so what they capture must too.
    QString asked;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        asked.clear();
        TSystemProbes probes;
        probes.physicalMemory = [&row] { return row.memory; };
        probes.screenWidth = [&row] { return row.width; };
        probes.freeSpace = [&](const QString& folder) {
            asked = folder;
            return row.free;
        };
        SetSystemProbes(probes);
        EXPECT_EQ(CheckSystemRequirements(536870912, 1024, 1073741824), row.expected);
        if (row.memory >= 536870912 && row.width >= 1024) {
            EXPECT_EQ(asked, personal);
        }
    }
    // Unknown free space counts as exactly 1 GiB.
    EXPECT_TRUE(CheckSystemRequirements(536870912, 1024, 1073741823));

    // The system's own probes, against what df says of the same folder: the check asks
    // for half of the free space (met) and for twice of it (not met).
    SetSystemProbes({});
    const QString dfOutput = shellOutput("df -B1 --output=avail \"$1\" | tail -n 1", {personal});
    bool parsed = false;
    const qint64 reported = dfOutput.toLongLong(&parsed);
    ASSERT_TRUE(parsed) << dfOutput.toStdString();
    const qint64 measured = DefaultSystemProbes().freeSpace(personal);
    // Other programs write meanwhile; 64 MiB of slack is far below the figures compared.
    EXPECT_NEAR(double(measured), double(reported), 64.0 * 1024 * 1024);
    EXPECT_TRUE(CheckSystemRequirements(1, 1, reported / 2));
    EXPECT_FALSE(CheckSystemRequirements(1, 1, reported * 2));
}

TEST(OnlineTest, TcpProbeOnLoopback)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    TOnlineProbe probe;
    probe.connectionState = [] { return true; };
    probe.host = "127.0.0.1";
    probe.port = server.serverPort();
    probe.timeoutMilliseconds = 2000;
    EXPECT_TRUE(IsOnline(probe));

    // A refused connection is an answer too.
    const quint16 port = server.serverPort();
    server.close();
    probe.port = port;
    EXPECT_TRUE(IsOnline(probe));

    probe.connectionState = [] { return false; };
    EXPECT_FALSE(IsOnline(probe));
    probe.connectionState = []() -> bool { throw std::runtime_error("no state"); };
    EXPECT_FALSE(IsOnline(probe));
    EXPECT_EQ(DefaultOnlineProbe().timeoutMilliseconds, 3000);
}

class StartupSequence : public StartupChecks {
protected:
    struct Shown {
        QStringList errors;
        QStringList questions;
        QStringList captions;
    };

    TStartupMessages recorder(Shown& shown, int answer)
    {
        TStartupMessages messages;
        messages.showError = [&shown](const QString& text) { shown.errors.append(text); };
        messages.askSystemConfig = [&shown, answer](const QString& text, const QString& caption) {
            shown.questions.append(text);
            shown.captions.append(caption);
            return answer;
        };
        return messages;
    }

    void useProbes(int screenWidth)
    {
        SetSystemPrinterLister([] { return QList<TPrinterDescription>(); });
        TSystemProbes probes;
        probes.physicalMemory = [] { return qint64(4) << 30; };
        probes.screenWidth = [screenWidth] { return screenWidth; };
        probes.freeSpace = [](const QString&) { return qint64(100) << 30; };
        SetSystemProbes(probes);
    }
};

TEST_F(StartupSequence, FailedChecksEndWithTheirMessageAndANonZeroCode)
{
    useProbes(1280);
    Shown shown;
    writeConfiguration(
        defaultConfiguration() + "[integrity]\r\ncount=1\r\n0=license.dat\r\nchecksum=0123\r\n");
    TStartupOutcome outcome = RunStartupChecks({}, recorder(shown, mrOk));
    EXPECT_FALSE(outcome.proceed);
    EXPECT_EQ(outcome.stop, TStartupStop::DataIntegrity);
    EXPECT_EQ(outcome.exitCode, secDataIntegrity);
    EXPECT_EQ(
        shown.errors, QStringList({"Integrity error. Please reinstall the photobook software."}));

    // No language offered: the full pass fails.
    shown = {};
    CleanupEnvironment();
    QByteArray noLanguages = defaultConfiguration();
    noLanguages.replace("languages=English;German\r\n", "languages=\r\n");
    writeConfiguration(noLanguages);
    outcome = RunStartupChecks({}, recorder(shown, mrOk));
    EXPECT_EQ(outcome.stop, TStartupStop::Environment);
    EXPECT_EQ(outcome.exitCode, secEnvironment);
    ASSERT_EQ(shown.errors.size(), 1);
    EXPECT_TRUE(shown.errors.first().contains(title())) << shown.errors.first().toStdString();
    EXPECT_TRUE(shown.errors.first().contains("damaged or incomplete"))
        << shown.errors.first().toStdString();

    // A translation whose pattern does not fit the title is shown as written: the start
    // ends with its message, not with an exception.
    shown = {};
    CleanupEnvironment();
    QByteArray language = readFile(root + "/edition/albumen.lng");
    ASSERT_TRUE(language.contains("The program data of %s is damaged"));
    language.replace("The program data of %s is damaged", "The program data of %d is damaged");
    writeFile(root + "/edition/albumen.lng", language);
    outcome = RunStartupChecks({}, recorder(shown, mrOk));
    EXPECT_EQ(outcome.stop, TStartupStop::Environment);
    EXPECT_EQ(outcome.exitCode, secEnvironment);
    ASSERT_EQ(shown.errors.size(), 1);
    EXPECT_TRUE(shown.errors.first().startsWith("The program data of %d is damaged"))
        << shown.errors.first().toStdString();
}

TEST_F(StartupSequence, MissingOrUnreadableConfigurationFailsTheIntegrityCheck)
{
    useProbes(1280);
    const QString license = root + "/edition/data/license.dat";
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"missing", [&] { QFile::remove(license); }},
        {"not enciphered", [&] { writeFile(license, defaultConfiguration()); }},
        // A folder in its place cannot be read, even by root.
        {"unreadable",
            [&] {
                QFile::remove(license);
                QDir().mkpath(license);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupEnvironment();
        writeConfiguration(defaultConfiguration());
        c.damage();
        ResetConfiguration();
        Shown shown;
        const TStartupOutcome outcome = RunStartupChecks({}, recorder(shown, mrOk));
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.stop, TStartupStop::DataIntegrity);
        EXPECT_EQ(outcome.exitCode, secDataIntegrity);
        EXPECT_EQ(shown.errors,
            QStringList({"Integrity error. Please reinstall the photobook software."}));
        QDir(license).removeRecursively();
    }
}

TEST_F(StartupSequence, SystemRequirementsAskUnlessSwitchedOff)
{
    struct Row {
        const char* name;
        QByteArray messages;
        int screenWidth;
        int answer;
        bool asked;
        bool proceed;
    } rows[] = {
        {"all met", "systemconfig=1", 1280, mrCancel, false, true},
        {"narrow screen, OK", "systemconfig=1", 800, mrOk, true, true},
        {"narrow screen, Cancel", "systemconfig=1", 800, mrCancel, true, false},
        {"narrow screen, warning switched off", "systemconfig=0", 800, mrCancel, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CleanupEnvironment();
        QFile::remove(root + "/home/.config/Albumen/Program/albumen.ini");
        writeDefaultSettings(
            "[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\n" + row.messages + "\r\n");
        useProbes(row.screenWidth);
        Shown shown;
        const TStartupOutcome outcome = RunStartupChecks({}, recorder(shown, row.answer));
        EXPECT_EQ(outcome.proceed, row.proceed);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_TRUE(shown.errors.isEmpty());
        EXPECT_EQ(shown.questions.size(), row.asked ? 1 : 0);
        if (row.asked) {
            EXPECT_TRUE(shown.questions.first().startsWith("This computer does not meet"));
            EXPECT_EQ(shown.captions.first(), "Do not show this message again");
        }
        if (!row.proceed) {
            EXPECT_EQ(outcome.stop, TStartupStop::SystemRequirements);
        }
        // The checks ran in their order: the virtual reference device stands.
        EXPECT_TRUE(VirtualPrinterInstalled());
    }
}

namespace {

// The title and the button of the error box the start ends with: real texts, whether
// they come from the language file's first language or, without a usable file, are built in.
void expectRealDialogTexts(const QString& text)
{
    const auto form = CreateMessageDialogW(text, mtError, mbOK, {}, {}, TMessageExtra::None);
    EXPECT_EQ(form->windowTitle(), "Error");
    const QPushButton* ok = form->findChild<QPushButton*>("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
}

} // namespace

TEST_F(StartupSequence, UnwritableUserSettingsAreNamed)
{
    useProbes(1280);
    const QString folder = root + "/home/.config/Albumen/Program";
    const QString documents = root + "/home/Documents/Albumen";
    const auto blockDocumentsFolder = [&] {
        DeleteFolderTree(documents);
        writeFile(documents, "not a folder");
    };
    const auto blockSettingsFolder = [&] {
        QDir().mkpath(root + "/home/.config");
        writeFile(root + "/home/.config/Albumen", "not a folder");
    };
    const struct {
        const char* name;
        std::function<void()> damage;
        bool rootWritesAnyway; // permissions do not hold root back
        QString named;
    } rows[] = {
        {"settings file is a folder", [&] { QDir().mkpath(folder + "/albumen.ini"); }, false,
            folder},
        {"a file where the settings folder belongs", blockSettingsFolder, false, folder},
        {"read-only home",
            [&] {
                QDir().mkpath(root + "/home/.local/share");
                QFile::setPermissions(root + "/home", QFile::ReadOwner | QFile::ExeOwner);
            },
            true, folder},
        // A home no folder can be made in, as root meets one: the documents folder fails
        // first, and the settings folder is the one to name.
        {"no folder can be made in the home",
            [&] {
                blockSettingsFolder();
                blockDocumentsFolder();
            },
            false, folder},
        {"a file where the documents folder belongs", blockDocumentsFolder, false, documents},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.rootWritesAnyway && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] row \"%s\": root writes to a read-only folder all the same\n",
                row.name);
            continue;
        }
        CleanupEnvironment();
        DeleteFolderTree(root + "/home/.config");
        row.damage();
        Shown shown;
        const TStartupOutcome outcome = RunStartupChecks({}, recorder(shown, mrOk));
        QFile::setPermissions(
            root + "/home", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(documents);
        EXPECT_EQ(outcome.stop, TStartupStop::Environment);
        EXPECT_EQ(outcome.exitCode, secEnvironment);
        ASSERT_EQ(shown.errors.size(), 1);
        const QString error = shown.errors.first();
        EXPECT_TRUE(error.startsWith("Your settings cannot be kept: the settings folder "
            + row.named + " cannot be written (settings file: " + folder + "/albumen.ini)"))
            << error.toStdString();
        EXPECT_FALSE(error.contains("damaged")) << error.toStdString();
        expectRealDialogTexts(error);
    }
    // the same start with the settings folder mended goes on
    CleanupEnvironment();
    DeleteFolderTree(root + "/home/.config");
    Shown shown;
    EXPECT_TRUE(RunStartupChecks({}, recorder(shown, mrOk)).proceed);
    EXPECT_TRUE(shown.errors.isEmpty());
}

TEST_F(StartupSequence, AnUnusableLanguageFileIsRefusedInPlainEnglish)
{
    useProbes(1280);
    const QString file = root + "/edition/albumen.lng";
    const QByteArray good = readFile(file);
    QByteArray noise(20000, '\0');
    quint32 x = 7;
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    const struct {
        const char* name;
        std::function<void()> damage;
    } rows[] = {
        {"missing", [&] { QFile::remove(file); }},
        {"empty", [&] { writeFile(file, ""); }},
        {"garbage", [&] { writeFile(file, noise); }},
        {"a text of no language file",
            [&] { writeFile(file, "Hello\r\n[frmMain]\r\nA=\"b\"\r\n"); }},
        {"a language without the dialogs' texts",
            [&] { writeFile(file, "$ENGLISH\r\n[frmMain]\r\nMsgNewError=\"x\"\r\n"); }},
        // A few hundred stray lines in the tool panel's section: lines that open a
        // section end it early, and the panel's texts are lost.
        {"stray lines cut a section short",
            [&] {
                QByteArray stray;
                for (int i = 0; i < 300; ++i)
                    stray += (i % 50 == 7 ? "[stray " : "stray line ") + QByteArray::number(i)
                        + (i % 50 == 7 ? "]\r\n" : "\r\n");
                QByteArray damaged = good;
                const qsizetype at = damaged.indexOf("[fmTools]\r\n");
                ASSERT_GT(at, 0);
                damaged.insert(at + 11, stray);
                writeFile(file, damaged);
            }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CleanupEnvironment();
        row.damage();
        Shown shown;
        const TStartupOutcome outcome = RunStartupChecks({}, recorder(shown, mrOk));
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.stop, TStartupStop::LanguageFile);
        EXPECT_EQ(outcome.exitCode, secLanguageFile);
        EXPECT_EQ(shown.errors,
            QStringList({"The language file " + file
                + " is missing or damaged. Please reinstall the photobook "
                  "software."}));
        if (!shown.errors.isEmpty())
            expectRealDialogTexts(shown.errors.first());
    }
    CleanupEnvironment();
    writeFile(file, good);
    Shown shown;
    EXPECT_TRUE(RunStartupChecks({}, recorder(shown, mrOk)).proceed);
}

// Only a start of the same user reaches the running instance; the single-instance socket
// is open to every local user, so a message of another user is ignored and logged.
TEST_F(StartupChecks, OnlyStartsOfTheSameUserReachTheRunningInstance)
{
    InitEnvironment(EnvironmentPass::First);
    ASSERT_EQ(FindPrevInstance(1, pimHandOver, {}), TPrevInstanceResult::None);
    QStringList handed;
    SetHandOverListener([&](const QString& argument) { handed << argument; });
    // the socket's address as the kernel lists it ("@" for the abstract namespace)
    QByteArray address;
    for (const QByteArray& line : readFile("/proc/net/unix").split('\n'))
        if (line.endsWith(InstanceServerName(title()).toUtf8()))
            address = line.mid(line.lastIndexOf(' ') + 1);
    ASSERT_TRUE(address.startsWith('@')) << address.toStdString();
    address[0] = '\0';

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    // A child sends a hand-over as `user` (-1: as this process) and answers 0 when the
    // instance acknowledged it, 1 when the connection ended without an answer (before or
    // after the message was written).
    const auto sendAs = [&](int user, const QByteArray& message) {
        const QByteArray bytes = message + '\0';
        const pid_t child = ::fork();
        if (child == 0) {
            if (user >= 0 && (::setgid(gid_t(user)) != 0 || ::setuid(uid_t(user)) != 0))
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un peer{};
            peer.sun_family = AF_UNIX;
            std::memcpy(peer.sun_path, address.constData(), size_t(address.size()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&peer),
                    socklen_t(offsetof(sockaddr_un, sun_path) + address.size()))
                != 0)
                ::_exit(4);
            // The instance may end another user's connection before it is written to: for
            // the sender that is the same as ending it unanswered.
            if (::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())
                ::_exit(errno == EPIPE || errno == ECONNRESET ? 1 : 5);
            pollfd wait{fd, POLLIN, 0};
            char answer = 0;
            ::_exit(::poll(&wait, 1, 5000) == 1 && ::read(fd, &answer, 1) == 1 && answer == '1'
                    ? 0
                    : 1);
        }
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(child, &status, WNOHANG) == 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    EXPECT_EQ(sendAs(-1, "Hmine.bri"), 0);
    EXPECT_EQ(handed, QStringList({"mine.bri"})) << "a start of the same user is heard";
    if (::geteuid() != 0) {
        qInstallMessageHandler(previous);
        GTEST_SKIP() << "another user's start needs root to play it (setuid to nobody)";
    }
    const int nobody = 65534;
    EXPECT_EQ(sendAs(nobody, "H/tmp/planted.bri"), 1) << "no answer to another user";
    EXPECT_EQ(sendAs(nobody, "C"), 1);
    qInstallMessageHandler(previous);
    EXPECT_EQ(handed, QStringList({"mine.bri"}));
    EXPECT_EQ(
        warnings.filter(QStringLiteral("ignored the message of user %1").arg(nobody)).size(), 2)
        << warnings.join('\n').toStdString();
}

// ---- in child processes

namespace {

struct ChildRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QStringList lines;
    QString errors;
};

QStringList linesWith(const ChildRun& run, const QString& prefix)
{
    QStringList found;
    for (const QString& line : run.lines)
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    return found;
}

ChildRun finish(QProcess& process, int milliseconds = 30000)
{
    ChildRun run;
    if (!process.waitForFinished(milliseconds))
        process.kill(), process.waitForFinished(2000);
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// Where a child runs: in the test's network namespace, or in one of its own (as a sandboxed
// start, `unshare -n` or `ip netns exec` puts the program), where the abstract sockets of
// the test's namespace are out of reach.
enum class ChildNetwork { Shared, OwnNamespace };

bool canUseOwnNetworkNamespace()
{
    return QProcess::execute("unshare", {"-n", "true"}) == 0;
}

class ChildProcesses : public StartupChecks {
protected:
    void start(QProcess& process, const QStringList& arguments,
        QProcessEnvironment environment = {}, ChildNetwork network = ChildNetwork::Shared)
    {
        if (environment.isEmpty())
            environment = childEnvironment();
        // No system printer: a child finds the same devices wherever it runs.
        if (!environment.contains("CUPS_SERVER"))
            environment.insert("CUPS_SERVER", root + "/no-cups.sock");
        // In a sanitizer build the sanitizer would take the fatal signals before the
        // program's own handler, which these children exist to exercise.
        const QString asan = environment.value("ASAN_OPTIONS");
        environment.insert("ASAN_OPTIONS",
            (asan.isEmpty() ? QString() : asan + ':')
                + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0");
        process.setProcessEnvironment(environment);
        if (network == ChildNetwork::OwnNamespace)
            process.start("unshare", QStringList({"-n", FOUNDATION_CHILD}) + arguments);
        else
            process.start(FOUNDATION_CHILD, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Reads the child's output until a line starts with `prefix`; all of it so far. A start
    // on a busy machine may take long: a child that stops sooner ends the wait.
    static QString readUntil(QProcess& process, const QString& prefix)
    {
        QString output;
        QElapsedTimer clock;
        clock.start();
        while (!output.startsWith(prefix) && !output.contains('\n' + prefix)
            && process.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
            process.waitForReadyRead(200);
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return output;
    }

    // A second installation of another title: its starts never hand over to the first's.
    QString otherEdition()
    {
        const QString edition = root + "/edition2";
        QByteArray configuration = defaultConfiguration();
        configuration.replace("title=Startup Book", "title=Other Book");
        albumen::test::writeEditionConfiguration(edition, configuration);
        writeFile(edition + "/albumen", "#!/bin/sh\n");
        QFile::copy(programFile() + ".ini", edition + "/albumen.ini");
        QFile::copy(root + "/edition/albumen.lng", edition + "/albumen.lng");
        return edition + "/albumen";
    }
};

// The running copy is found wherever the second start runs: in the same network namespace
// and from another one, where the abstract socket cannot be seen.
TEST_F(ChildProcesses, SecondStartHandsItsArgumentToTheFirstAndEnds)
{
    writeDefaultSettings("[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\nsystemconfig=0\r\n");
    for (const ChildNetwork network : {ChildNetwork::Shared, ChildNetwork::OwnNamespace}) {
        SCOPED_TRACE(network == ChildNetwork::Shared ? "one namespace" : "first in its own");
        if (network == ChildNetwork::OwnNamespace && !canUseOwnNetworkNamespace()) {
            std::printf("no network namespace of its own can be had here: that case is left out\n");
            continue;
        }
        QProcess first;
        QProcessEnvironment environment = childEnvironment();
        environment.insert("ALBUMEN_CHILD_STAY", "1");
        start(first, {"start", programFile()}, environment, network);
        const QString output = readUntil(first, "listening");
        ASSERT_TRUE(output.contains("listening")) << output.toStdString();

        const QString project = root + "/home/Documents/Holiday 2026 – Zürich.bri";
        QProcess second;
        start(second, {"start", programFile(), project});
        const ChildRun secondRun = finish(second, 120000);
        EXPECT_EQ(secondRun.status, QProcess::NormalExit);
        EXPECT_EQ(secondRun.exitCode, 0);
        EXPECT_TRUE(linesWith(secondRun, "proceed").isEmpty()) << "a second copy ran";

        ChildRun firstRun = finish(first, 120000);
        firstRun.lines = output.split(QLatin1Char(10), Qt::SkipEmptyParts) + firstRun.lines;
        EXPECT_EQ(firstRun.exitCode, 0) << firstRun.errors.toStdString();
        EXPECT_EQ(linesWith(firstRun, "handed:"), QStringList({project}));
    }
}

// A copy that does not hand over (another title here; a copy that could not find the first
// is the same) shares the home and the temporary folder, and runs in another network
// namespace. Its start and its end leave the first copy's book, order archive and order
// build alone; the first copy's own end removes them.
TEST_F(ChildProcesses, AnotherCopysStartAndEndLeaveTheRunningCopysWorkAlone)
{
    writeDefaultSettings("[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\nsystemconfig=0\r\n");
    QProcessEnvironment environment = childEnvironment();
    const QString temp = root + "/tmp";
    ASSERT_TRUE(QDir().mkpath(temp));
    environment.insert("TMPDIR", temp);
    QProcessEnvironment staying = environment;
    staying.insert("ALBUMEN_CHILD_STAY", "1");
    QProcess first;
    start(first, {"start", programFile()}, staying);
    const QString output = readUntil(first, "listening");
    const QStringList work = output.section("work:", 1).section('\n', 0, 0).split(';');
    ASSERT_EQ(work.size(), 3) << output.toStdString();
    for (const QString& file : work)
        ASSERT_EQ(readFile(file), "in use") << file.toStdString();

    const ChildNetwork network
        = canUseOwnNetworkNamespace() ? ChildNetwork::OwnNamespace : ChildNetwork::Shared;
    QProcess other;
    start(other, {"start", otherEdition()}, environment, network);
    const ChildRun otherRun = finish(other, 120000);
    EXPECT_EQ(otherRun.exitCode, 0) << otherRun.errors.toStdString();
    EXPECT_EQ(linesWith(otherRun, "proceed").size(), 1) << "the other copy ran and ended";
    for (const QString& file : work)
        EXPECT_EQ(readFile(file), "in use") << file.toStdString();

    QProcess handing;
    start(handing, {"start", programFile(), "end.bri"}, environment);
    EXPECT_EQ(finish(handing, 120000).exitCode, 0);
    const ChildRun firstRun = finish(first, 120000);
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.errors.toStdString();
    EXPECT_EQ(linesWith(firstRun, "handed:"), QStringList({"end.bri"}));
    EXPECT_FALSE(QFileInfo::exists(work[0])) << "the book's working copy of the ended run";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(work[1]).absolutePath()))
        << "the temporary folder of the ended run";
}

// An order build that is killed leaves its work folder with the photos rendered so far;
// the next start removes it, and never the folder of a run that is still going.
TEST_F(ChildProcesses, AStartRemovesTheWorkFoldersOfKilledRunsOnly)
{
    writeDefaultSettings("[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\nsystemconfig=0\r\n");
    QProcessEnvironment environment = childEnvironment();
    const QString temp = root + "/tmp";
    ASSERT_TRUE(QDir().mkpath(temp));
    environment.insert("TMPDIR", temp);
    const QString own = temp + QStringLiteral("/albumen-%1").arg(::geteuid());
    QProcess killed;
    QProcess running;
    QStringList folders;
    for (QProcess* run : {&killed, &running}) {
        start(*run, {"workfolder", programFile()}, environment);
        QString output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains('\n') && clock.elapsed() < 20000) {
            run->waitForReadyRead(200);
            output += QString::fromUtf8(run->readAllStandardOutput());
        }
        ASSERT_TRUE(output.startsWith("folder:" + own + "/Brisolo")) << output.toStdString();
        folders << output.trimmed().mid(7);
        ASSERT_TRUE(QFileInfo::exists(folders.last() + "/page1.jpg"));
    }
    killed.kill();
    killed.waitForFinished(5000);
    // An earlier version held none of its folders: one untouched for two days is litter,
    // a fresh one may belong to a run of it still going; the shared folder is no run's.
    const QString earlier = own + "/Brisolo4711";
    const QString earlierFresh = own + "/Brisolo4712";
    const QString shared = own + "/Brisolo";
    for (const QString& folder : {earlier, earlierFresh, shared})
        ASSERT_TRUE(QDir().mkpath(folder));
    const timeval twoDaysAgo[2]
        = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(earlier).constData(), twoDaysAgo), 0);

    QProcess next;
    start(next, {"start", programFile()}, environment);
    const ChildRun nextRun = finish(next);
    EXPECT_EQ(nextRun.exitCode, 0) << nextRun.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folders[0])) << "the killed build's folder";
    EXPECT_TRUE(QFileInfo::exists(folders[1] + "/page1.jpg")) << "the running build's folder";
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo::exists(earlierFresh));
    EXPECT_TRUE(QFileInfo::exists(shared));
    running.kill();
    running.waitForFinished(5000);
}

// Two mounts of one home (two computers sharing it, two bindfs mappings) share no flock:
// a start through one mount leaves the work folder of a run going through the other, and
// takes it once that run's process is gone. A run elsewhere, known by the refreshes of its
// mark alone, keeps its folder until the mark has gone a day without one.
TEST_F(ChildProcesses, AStartThroughAnotherMountLeavesARunningRunsFolder)
{
    if (::geteuid() != 0 || !QFileInfo::exists("/usr/bin/bindfs")
        || !QFileInfo::exists("/dev/fuse"))
        GTEST_SKIP() << "two bindfs mounts need root, /usr/bin/bindfs and /dev/fuse";
    const QString shared = root + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared + "/tmp"));
    QStringList mounts;
    struct Unmount {
        QStringList& mounts;
        ~Unmount()
        {
            for (const QString& point : mounts)
                QProcess::execute("/bin/umount", {point});
        }
    } unmount{mounts};
    for (const char* name : {"/mount1", "/mount2"}) {
        ASSERT_TRUE(QDir().mkpath(root + name));
        QProcess bindfs;
        bindfs.start("/usr/bin/bindfs", {shared, root + name});
        if (!bindfs.waitForFinished(30000) || bindfs.exitCode() != 0)
            GTEST_SKIP() << "bindfs cannot mount here: "
                         << bindfs.readAllStandardError().toStdString();
        mounts << root + name;
    }
    const QString own = QStringLiteral("/tmp/albumen-%1").arg(::geteuid());
    QProcessEnvironment environment = childEnvironment();
    environment.insert("TMPDIR", mounts[0] + "/tmp");
    QProcess running;
    start(running, {"workfolder", programFile()}, environment);
    QString output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains('\n') && clock.elapsed() < 20000) {
        running.waitForReadyRead(200);
        output += QString::fromUtf8(running.readAllStandardOutput());
    }
    ASSERT_TRUE(output.startsWith("folder:" + mounts[0] + own + "/Brisolo"))
        << output.toStdString();
    const QString name = QFileInfo(output.section('\n', 0, 0).mid(7)).fileName();
    const QString seen = mounts[1] + own + '/' + name;
    ASSERT_TRUE(QFileInfo::exists(seen + "/page1.jpg"));

    // runs elsewhere: one refreshed a minute ago, one a day and more ago
    const QByteArray elsewhere = "machine=elsewhere%7C0123\nboot=b\npids=p\npid=1\nstart=1\n";
    const QString sweptRoot = mounts[1] + own;
    for (const char* folder : {"/Brisolo1", "/Brisolo2"}) {
        ASSERT_TRUE(QDir().mkpath(sweptRoot + folder));
        writeFile(sweptRoot + folder + "/page1.jpg", "rendered elsewhere");
        writeFile(sweptRoot + folder + ".run", elsewhere);
    }
    const time_t minuteAgo = ::time(nullptr) - 60, dayAgo = ::time(nullptr) - 86400 - 60;
    const timeval fresh[2] = {{minuteAgo, 0}, {minuteAgo, 0}};
    const timeval stale[2] = {{dayAgo, 0}, {dayAgo, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(sweptRoot + "/Brisolo1.run").constData(), fresh), 0);
    ASSERT_EQ(::utimes(QFile::encodeName(sweptRoot + "/Brisolo2.run").constData(), stale), 0);

    const auto sweepThroughTheOtherMount = [&] {
        QProcess sweep;
        start(sweep, {"sweep", sweptRoot}, environment);
        const ChildRun run = finish(sweep);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    };
    sweepThroughTheOtherMount();
    EXPECT_TRUE(QFileInfo::exists(seen + "/page1.jpg")) << "the running run's folder";
    EXPECT_TRUE(QFileInfo::exists(sweptRoot + "/Brisolo1/page1.jpg")) << "a run elsewhere";
    EXPECT_FALSE(QFileInfo::exists(sweptRoot + "/Brisolo2")) << "a run elsewhere a day silent";

    running.kill();
    running.waitForFinished(5000);
    sweepThroughTheOtherMount();
    EXPECT_FALSE(QFileInfo::exists(seen)) << "the folder of the run that has ended";
    EXPECT_FALSE(QFileInfo::exists(seen + ".run"));
    EXPECT_TRUE(QFileInfo::exists(sweptRoot + "/Brisolo1/page1.jpg"));
}

// ---- as another user

namespace {

constexpr uid_t kOtherUser = 4242;

// Makes `path` belong to `user` with `mode` (the test runs as root to play another user).
void own(const QString& path, uid_t user, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::lchown(name.constData(), user, user), 0) << name.constData();
    if (!S_ISFIFO(mode)) {
        ASSERT_EQ(::chmod(name.constData(), mode), 0) << name.constData();
    }
}

void makeFolder(const QString& path, uid_t user, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path));
    own(path, user, mode);
}

void makeFile(const QString& path, uid_t user, mode_t mode)
{
    writeFile(path, "kept");
    own(path, user, mode);
}

// The mark of a run on this machine whose process has ended.
QByteArray endedRunMark()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    QByteArray mark = LiveMarkText();
    mark.replace("\npid=" + QByteArray::number(::getpid()) + '\n',
        "\npid=" + QByteArray::number(child) + '\n');
    return mark;
}

// Runs the foundation child as the other user; its output and exit code. A child that hangs
// (on a FIFO, say) is ended after 20 seconds and fails.
struct OtherUserRun {
    int exitCode = -1;
    QString output;
};

OtherUserRun runAsOtherUser(const QStringList& arguments, QProcessEnvironment environment)
{
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start("setpriv",
        QStringList({"--reuid=" + QString::number(kOtherUser),
            "--regid=" + QString::number(kOtherUser), "--clear-groups", FOUNDATION_CHILD})
            + arguments);
    OtherUserRun run;
    if (!child.waitForStarted(10000))
        return run;
    if (!child.waitForFinished(20000)) {
        child.kill();
        child.waitForFinished(5000);
        run.output = "(ended after 20 s) ";
    } else {
        run.exitCode = child.exitCode();
    }
    run.output += QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    return run;
}

bool canPlayAnotherUser()
{
    return ::geteuid() == 0 && QProcess::execute("setpriv", {"--version"}) == 0;
}

} // namespace

// The start-up sweep takes the work folders of ended runs of this user, in a root of the
// user's own. In a root others may write (the shared temporary folder, or one left open to
// all) it takes nothing: a lock file there may be planted by anyone beside a folder of the
// user's, and names like those of run folders may be the user's own folders. Nor does it
// take a folder or a lock of another user, or wait on a FIFO at a lock's name.
TEST(RunFolderSweep, TakesOnlyTheUsersOwnFoldersAndLocksInARootOfItsOwn)
{
    if (!canPlayAnotherUser())
        GTEST_SKIP() << "playing another user needs root and setpriv";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString home = base.path() + "/home";
    makeFolder(home, kOtherUser, 0700);
    const struct Root {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool swept;
    } roots[] = {
        {"own", kOtherUser, 0700, true},
        {"shared", 0, 01777, false},
        {"open-to-all", kOtherUser, 0777, false},
    };
    const time_t twoDaysAgo = ::time(nullptr) - 2 * 86400;
    const timeval aged[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
    for (const Root& kind : roots) {
        SCOPED_TRACE(kind.name);
        const QString root = base.path() + '/' + kind.name;
        makeFolder(root, kind.owner, kind.mode);
        // a run of the user's that ended: its folder and free lock
        makeFolder(root + "/Albumen-1", kOtherUser, 0700);
        makeFile(root + "/Albumen-1/page1.jpg", kOtherUser, 0600);
        makeFile(root + "/Albumen-1.run", kOtherUser, 0600);
        writeFile(root + "/Albumen-1.run", endedRunMark());
        // a folder of the user's beside a lock of someone else's
        makeFolder(root + "/victim", kOtherUser, 0700);
        makeFile(root + "/victim/work.txt", kOtherUser, 0600);
        makeFile(root + "/victim.run", 0, 0644);
        // someone else's folder, open to all, beside a lock of the user's
        makeFolder(root + "/foreign", 0, 0777);
        makeFile(root + "/foreign/work.txt", 0, 0666);
        makeFile(root + "/foreign.run", kOtherUser, 0600);
        // a folder named as an earlier version named its run folders, untouched for days
        makeFolder(root + "/process-77", kOtherUser, 0700);
        makeFile(root + "/process-77/work.txt", kOtherUser, 0600);
        ASSERT_EQ(::utimes(QFile::encodeName(root + "/process-77").constData(), aged), 0);
        // a FIFO at a lock's name
        makeFolder(root + "/Albumen-2", kOtherUser, 0700);
        makeFile(root + "/Albumen-2/page1.jpg", kOtherUser, 0600);
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Albumen-2.run").constData(), 0600), 0);
        own(root + "/Albumen-2.run", kOtherUser, S_IFIFO);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        const OtherUserRun run = runAsOtherUser({"sweep", root}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("removed:%1").arg(kind.swept ? 2 : 0)))
            << run.output.toStdString();
        EXPECT_EQ(QFileInfo::exists(root + "/Albumen-1"), !kind.swept);
        EXPECT_EQ(QFileInfo::exists(root + "/process-77/work.txt"), !kind.swept);
        for (const char* kept : {"/victim/work.txt", "/victim.run", "/foreign/work.txt",
                 "/foreign.run", "/Albumen-2/page1.jpg", "/Albumen-2.run"})
            EXPECT_TRUE(QFileInfo::exists(root + kept)) << kept;
    }
}

// Where no private temporary folder can be had, the start names the folder and the reason,
// and works in no folder others share: the user's own folders there stay as they are.
TEST_F(ChildProcesses, AStartWithoutAPrivateTemporaryFolderSaysWhichAndWhy)
{
    if (!canPlayAnotherUser())
        GTEST_SKIP() << "playing another user needs root and setpriv";
    writeDefaultSettings("[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\nsystemconfig=0\r\n");
    // the installation readable, the home the other user's
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(QProcess::execute("chown", {"-R", QString::number(kOtherUser), root + "/home"}), 0);
    // a temporary folder the user may not write, with an old folder of the user's in it
    const QString temp = root + "/locked";
    makeFolder(temp, 0, 0755);
    makeFolder(temp + "/process-77", kOtherUser, 0700);
    makeFile(temp + "/process-77/work.txt", kOtherUser, 0600);
    const timeval aged[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(temp + "/process-77").constData(), aged), 0);

    QProcessEnvironment environment = childEnvironment();
    environment.insert("TMPDIR", temp);
    environment.insert("CUPS_SERVER", root + "/no-cups.sock");
    const OtherUserRun run = runAsOtherUser({"start", programFile()}, environment);
    EXPECT_EQ(run.exitCode, int(secEnvironment)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("error:No private temporary folder can be made in " + temp
        + ": you may not create "
          "folders there."))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("damaged")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("proceed"));
    EXPECT_TRUE(QFileInfo::exists(temp + "/process-77/work.txt"));

    // The same words in every language of the edition, with both places to fill.
    const QString languageFile = albumen::test::sourceDir() + "/data/edition/albumen.lng";
    for (const char* language : {"english", "german", "hebrew"}) {
        SCOPED_TRACE(language);
        const QString pattern
            = LoadLngTextW(languageFile, language, "frmMain", "MsgTempFolderError");
        ASSERT_FALSE(pattern.isEmpty() || pattern.startsWith("$ERROR"));
        EXPECT_NO_THROW(FormatList(pattern, {QString("/tmp"), QString("x")}));
        for (const char* reason : {"TxtTempNoRoom", "TxtTempNotAllowed", "TxtTempMissing",
                 "TxtTempTaken", "TxtTempRefused"}) {
            const QString text = LoadLngTextW(languageFile, language, "frmMain", reason);
            EXPECT_FALSE(text.isEmpty() || text.startsWith("$ERROR")) << reason;
        }
    }
}

TEST_F(ChildProcesses, ExceptionInASlotLeavesTheAttachmentsAndTheProgramGoesOn)
{
    QProcess child;
    start(child, {"throw", programFile()});
    const ChildRun run = finish(child);
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(linesWith(run, "alive").size(), 1);
    const QStringList reported = linesWith(run, "reported:");
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().startsWith("std::runtime_error:thrown from a slot:"));
    const QStringList folders = linesWith(run, "debug:");
    ASSERT_EQ(folders.size(), 1);
    const QString folder = folders.first();
    for (const char* name :
        {"debug.log", "eurekalog.elf", "ini.log", "filelist.log", "screenshot.png"})
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << name;
    EXPECT_EQ(readFile(folder + "debug.log"), "Load: \tholiday.bri\n");
    const QByteArray log = readFile(folder + "eurekalog.elf");
    EXPECT_TRUE(log.contains("Class: std::runtime_error"));
    EXPECT_TRUE(log.contains("Message: thrown from a slot"));
    EXPECT_TRUE(log.contains("Backtrace:\n#0 "));
    EXPECT_EQ(QImage(folder + "screenshot.png").isNull(), false);
}

TEST_F(ChildProcesses, FatalCrashesLeaveTheAttachments)
{
    struct Row {
        const char* mode;
        const char* kind;
        const char* className;
    } rows[] = {
        {"segfault", "Kind: signal", "Class: SIGSEGV"},
        {"terminate", "Kind: terminate", "Class: std::logic_error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        QProcess child;
        start(child, {row.mode, programFile()});
        const ChildRun run = finish(child);
        EXPECT_EQ(run.status, QProcess::CrashExit);
        EXPECT_TRUE(linesWith(run, "alive").isEmpty());
        const QStringList folders = linesWith(run, "debug:");
        ASSERT_EQ(folders.size(), 1);
        const QString folder = folders.first();
        for (const char* name :
            {"debug.log", "eurekalog.elf", "ini.log", "filelist.log", "screenshot.png"})
            EXPECT_TRUE(QFileInfo::exists(folder + name)) << name;
        const QByteArray log = readFile(folder + "eurekalog.elf");
        EXPECT_TRUE(log.contains(row.kind)) << log.toStdString();
        EXPECT_TRUE(log.contains(row.className)) << log.toStdString();
        EXPECT_TRUE(log.contains("foundation_child")) << log.toStdString();
        EXPECT_EQ(linesWith(run, "reported:").size(), 1);
        DeleteFolderFiles(folder);
    }
}

namespace {

// A CUPS scheduler of our own, on a socket in a test folder, with one printer whose device
// is a file: the real printer path of Qt and libcups, without touching the system's CUPS.
class PrivateCups {
public:
    static QString daemon() { return QStringLiteral("/usr/sbin/cupsd"); }

    bool start(const QString& folder, const QByteArray& ppd)
    {
        m_folder = folder;
        for (const char* sub : {"etc/ppd", "spool", "tmp", "cache", "state", "log"})
            QDir().mkpath(folder + "/" + sub);
        m_socket = folder + "/cups.sock";
        writeFile(folder + "/etc/cupsd.conf",
            "Listen " + m_socket.toUtf8()
                + "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                  "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow "
                  "all\n</Location>\n");
        QByteArray files = "ServerRoot " + folder.toUtf8() + "/etc\nRequestRoot " + folder.toUtf8()
            + "/spool\nTempDir " + folder.toUtf8() + "/tmp\nCacheDir " + folder.toUtf8()
            + "/cache\nStateDir " + folder.toUtf8() + "/state\nErrorLog " + folder.toUtf8()
            + "/log/error_log\nAccessLog " + folder.toUtf8() + "/log/access_log\nPageLog "
            + folder.toUtf8() + "/log/page_log\nFileDevice Yes\n";
        // A scheduler started by root runs as its own user; anyone else runs it as themselves.
        if (::getuid() != 0)
            files += "User " + shellOutput("id -un", {}).toUtf8() + "\n";
        writeFile(folder + "/etc/cups-files.conf", files);
        writeFile(folder + "/etc/ppd/TestJet.ppd", ppd);
        writeFile(folder + "/etc/printers.conf",
            "<DefaultPrinter TestJet>\nInfo Albumen test printer\nDeviceURI file:///dev/null\n"
            "State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");
        shellOutput("chmod -R a+rX \"$1\" && chmod 1777 \"$1/tmp\"", {folder});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(daemon(),
            {"-f", "-c", folder + "/etc/cupsd.conf", "-s", folder + "/etc/cups-files.conf"});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (QFileInfo::exists(m_socket))
                return true;
            if (m_process.waitForFinished(100))
                return false;
        }
        return false;
    }

    QString log() const { return QString::fromUtf8(readFile(m_folder + "/log/error_log")); }
    QString socket() const { return m_socket; }

    ~PrivateCups()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill(), m_process.waitForFinished(2000);
        }
    }

private:
    QProcess m_process;
    QString m_folder;
    QString m_socket;
};

QByteArray ppdWithResolutions(
    const QByteArray& defaultResolution, const QList<QByteArray>& resolutions)
{
    QByteArray ppd
        = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: "
          "English\n"
          "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TESTJET.PPD\"\n*Manufacturer: \"Albumen\"\n"
          "*Product: \"(TestJet)\"\n*ModelName: \"Albumen TestJet\"\n*ShortNickName: \"Albumen "
          "TestJet\"\n"
          "*NickName: \"Albumen TestJet\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
          "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
          "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
          "*OpenUI *Resolution/Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
          "*DefaultResolution: "
        + defaultResolution + "\n";
    for (const QByteArray& resolution : resolutions)
        ppd += "*Resolution " + resolution + "/" + resolution
            + ": \"<</HWResolution[1 1]>>setpagedevice\"\n";
    ppd += "*CloseUI: *Resolution\n*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 "
           "AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 "
           "842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
           "*DefaultPageRegion: A4\n*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
           "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
    return ppd;
}

} // namespace

TEST_F(ChildProcesses, WithoutCupsTheVirtualReferenceDeviceIsUsed)
{
    QProcess child;
    start(child, {"printers", programFile()});
    const ChildRun run = finish(child);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(linesWith(run, "result="),
        QStringList({QStringLiteral("4 name=%1 VirtualPrinter resolution=300 dpi=300 virtual=1")
                         .arg(title())}));
}

TEST_F(ChildProcesses, PrinterOfAPrivateCupsServerIsFoundAndUsed)
{
    if (!QFileInfo(PrivateCups::daemon()).isExecutable())
        GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon); the printer path is "
                        "not tested";
    PrivateCups cups;
    // A printer that only offers 600 dpi: taken from the table, no virtual device.
    ASSERT_TRUE(cups.start(root + "/cups", ppdWithResolutions("600dpi", {"600dpi"})))
        << cups.log().toStdString();
    QProcessEnvironment environment = childEnvironment();
    environment.insert("CUPS_SERVER", cups.socket());
    QProcess child;
    start(child, {"printers", programFile()}, environment);
    ChildRun run = finish(child);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(
        linesWith(run, "result="), QStringList({"4 name=TestJet resolution=600 dpi=600 virtual=0"}))
        << cups.log().toStdString();
}

TEST(PrinterDefaults, DefaultResolutionOfAPpd)
{
    EXPECT_EQ(
        albumen::printer::PpdDefaultResolution(ppdWithResolutions("600dpi", {"600dpi"})), 600);
    EXPECT_EQ(
        albumen::printer::PpdDefaultResolution(ppdWithResolutions("300x600dpi", {"300x600dpi"})),
        300);
    EXPECT_EQ(albumen::printer::PpdDefaultResolution("*PPD-Adobe: \"4.3\"\n"), 0);
}
