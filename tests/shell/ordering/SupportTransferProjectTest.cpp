/*
 * Sends a saved project through the support dialog to FTP and HTTP servers on this machine and
 * compares the ZIP that arrives with the files on disk. The server address, login and paths are
 * set up first, then a main window saves a new book in the older form and closes, and the dialog
 * picks the project up from the projects folder. The received file is read by Python and unzip, so
 * the check does not rest on the program's own ZIP code.
 */
#include "../../ordering/TransferFixture.h"
#include "controls/FilterEdit.h"
#include "controls/ZTComboBox.h"
#include "document/objects/FBObjectKinds.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/files/ZipTools.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpUpload.h"
#include "ordering/support/EmergencyDialog.h"
#include "ordering/support/SupportTransfer.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "shell/main/MainWindow.h"

#include <QDirIterator>
#include <QProcess>
#include <QPushButton>

#include "TestSupport.h"

namespace albumen::test {
namespace {

// A project the document wrote in the older folder form reaches support as one ZIP file.
TEST(SupportTransferProject, FolderFormProjectArrivesWithItsFilesFolder)
{
    ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
    LoopbackServers servers;
    // start returns an error text, so an empty result means that the servers are running.
    ASSERT_TRUE(servers.start({QStringLiteral("--confirm-size")}).isEmpty());
    TransferSandbox sandbox;
    const QString section = QStringLiteral("emergency");
    // The dialog is created further down, after the whole section has been filled in.
    sandbox.SetConfig(
        section, QStringLiteral("server"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    sandbox.SetConfig(section, QStringLiteral("user"), QString::fromLatin1(LoopbackServers::kUser));
    sandbox.SetConfig(
        section, QStringLiteral("password"), QString::fromLatin1(LoopbackServers::kPassword));
    sandbox.SetConfig(section, QStringLiteral("transferlink"),
        servers.httpBase() + QStringLiteral("/transfer.php?file="));
    sandbox.SetUserSetting(
        QStringLiteral("settings"), QStringLiteral("ftp_passive"), QStringLiteral("1"));
    const QString scratch = servers.scratch();
    const QString edition = sourceDir() + QStringLiteral("/data/edition");
    // The libraries come from the source tree; the folders written to lie in the servers' scratch
    // folder.
    RegisterVirtualPath(QStringLiteral("libroot"), edition + QStringLiteral("/lib"));
    RegisterVirtualPath(QStringLiteral("_libroot"), scratch + QStringLiteral("/userlib"));
    RegisterVirtualPath(
        QStringLiteral("_tmp"), scratch + QStringLiteral("/work"), VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("wtmp"), scratch + QStringLiteral("/wtmp"), VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("_projects"), scratch + QStringLiteral("/projects"),
        VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("_orders"), scratch + QStringLiteral("/orders"), VirtualPathCreateFolder);
    RegisterVirtualPath(
        QStringLiteral("_data"), scratch + QStringLiteral("/userdata"), VirtualPathCreateFolder);
    RegisterObjectKinds();
    QStringList messages;
    SetOrderMessageHook([&messages](const QString& key, const QString&, int) { messages << key; });

    // The blank in the name is carried through the file list, the remote name and the ZIP entries.
    const QString project = scratch + QStringLiteral("/projects/Summer Trip.bri");
    {
        // The window lives just for this block, so the book is closed before the dialog deals with
        // its files.
        TfrmMain window;
        ASSERT_TRUE(window.NewProject(TfrmMain::DefaultNewRequest()));
        ASSERT_TRUE(window.Document()->Save(project, QString(), QStringLiteral("for support")));
    }
    // Version 2 is the form with a "Summer Trip Files" folder beside the .bri file, which the rest
    // of the test depends on.
    ASSERT_EQ(GetProjectFileVersion(project), 2);
    const QString filesFolder = scratch + QStringLiteral("/projects/Summer Trip Files");
    // Entry names are relative to the projects folder: the .bri file itself, then names such as
    // "Summer Trip Files/" followed by the path inside that folder.
    QStringList expected{QStringLiteral("Summer Trip.bri")};
    for (QDirIterator it(filesFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        expected << QStringLiteral("Summer Trip Files/")
                + QDir(filesFolder).relativeFilePath(it.next());
    // A list with just the .bri file would let the test pass without any folder being sent.
    ASSERT_GT(expected.size(), 1);
    // Python sorts the names it prints, so this list has to be sorted before the two are compared.
    expected.sort();

    TfrmEmergency dialog;
    // The dialog was not told of a project; it has to list the saved one first by itself.
    ASSERT_EQ(dialog.cbFiles->itemText(0), QStringLiteral("Summer Trip.bri"));
    dialog.feditTransferCode->setText(QString::fromLatin1(SupportTransferCodes[0]));
    dialog.btOK->click();
    // Comparing the whole list also rules out a second message beside the one for success.
    ASSERT_EQ(messages, QStringList{QStringLiteral("MsgOK")});
    const QString remote = servers.root() + u'/' + MakeRemoteName(dialog.TransferFile());

    // The script gets the received ZIP and the projects folder. It prints the entry names joined
    // by "|", then three flags: contents equal to the files on disk, all names listed by unzip,
    // and any entry with bit 0 of its flags set, which marks encryption in the ZIP format.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile, subprocess, os
z = zipfile.ZipFile(sys.argv[1])
names = sorted(z.namelist())
same = all(z.read(n) == open(os.path.join(sys.argv[2], n), 'rb').read() for n in names)
listed = subprocess.run(['unzip', '-l', sys.argv[1]], capture_output=True, text=True).stdout
print('|'.join(names))
print(same, all(n in listed for n in names), any(i.flag_bits & 1 for i in z.infolist()))
)"),
            remote, scratch + QStringLiteral("/projects")});
    ASSERT_TRUE(python.waitForFinished(20000));
    const QStringList lines
        = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\n');
    // A script that fails leaves fewer than two lines here and its trace on the error output.
    ASSERT_EQ(lines.size(), 2) << python.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0].split(u'|'), expected);
    EXPECT_EQ(lines[1],
        QStringLiteral("True True False")); // contents equal, unzip lists all, no password
    // The hook refers to the local list of messages, so it must be gone before the test returns.
    SetOrderMessageHook({});
}

} // namespace
} // namespace albumen::test
