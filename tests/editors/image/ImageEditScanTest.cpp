#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "ImageEditFixture.h"

#include "foundation/ui/LanguageFile.h"

namespace albumen::test {
namespace {

// Scanning through SANE's own `test` backend in a private configuration (never the stock
// one, whose network backends would search the local network).
class ImageEditScan : public ImageEditFixture {
protected:
    void SetUp() override
    {
        ImageEditFixture::SetUp();
        if (QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1"))
            || QFileInfo::exists(QStringLiteral("/usr/lib/sane/libsane-test.so.1")))
            haveTestBackend = true;
    }
    void TearDown() override
    {
        useScanners({});
        ImageEditFixture::TearDown();
    }
    // Names the backends SANE may load; `test` gets the given extra settings.
    void useScanners(const QByteArray& backends, const QByteArray& testSettings = {})
    {
        writeFile(QStringLiteral("sane/dll.conf"), backends);
        writeFile(QStringLiteral("sane/test.conf"),
            "number_of_devices 1\nmode Color\nresolution 300\ntest-picture \"Color pattern\"\n"
                + testSettings);
        SaneScanner::ResetForTests();
        SaneScanner::WaitForDevices(30000);
    }
    QString scanFile() const { return QDir(install).filePath(QStringLiteral("wtmp/scan.bmp")); }

    bool haveTestBackend = false;
};

TEST_F(ImageEditScan, AssistantOffersTheScannerOnlyWhenOneIsListed)
{
    if (!haveTestBackend)
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    TFBImageObject* o = imageObject(left(), "20;30;25;15;0");
    useScanners({});
    auto form = openEditor(o);
    EXPECT_TRUE(form->AssistantHtml().contains(QLatin1String("ie_btn_scan0.gif")));
    EXPECT_FALSE(form->mnuFileScan->isEnabled());
    form.reset();
    useScanners("test\n");
    EXPECT_FALSE(SaneScanner::Devices().isEmpty());
    form = openEditor(o);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->AssistantHtml().contains(QLatin1String("<a href=\"button:scan\"")));
    EXPECT_TRUE(form->mnuFileScan->isEnabled());
}

// A scan lands at the size the placed frame needs at 300 ppi plus a quarter (covering it
// in the scan's aspect); the scan file never stays.
TEST_F(ImageEditScan, ScanLandsAtTheObjectsTargetSize)
{
    if (!haveTestBackend)
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    useScanners("test\n");
    TFBImageObject* o = imageObject(left(), "20;30;25;15;0");
    auto form = openEditor(o);
    form->OnSelectScanSource = [](SaneScanner::Source& source) {
        source.Device = SaneScanner::Devices().value(0);
        return true;
    };
    form->Scan();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
    ASSERT_FALSE(form->FWorking.empty());
    const QSize target = ScanTargetSize(25, 15);
    EXPECT_EQ(target, QSize(369, 221));
    // covering: one side meets the target, the other reaches past it
    EXPECT_TRUE((form->FWorking.width() == 369 && form->FWorking.height() >= 221)
        || (form->FWorking.height() == 221 && form->FWorking.width() >= 369))
        << form->FWorking.width() << " x " << form->FWorking.height();
    EXPECT_TRUE(form->FNewSource);
    EXPECT_TRUE(form->FSettings.SourceChanged);
    EXPECT_EQ(form->FSettings.AutoCorrection, 1);
    EXPECT_EQ(form->FSettings.Sharpness, 1);
    EXPECT_FALSE(QFileInfo::exists(scanFile()));
}

TEST_F(ImageEditScan, CancelledSourceAndBackendErrors)
{
    if (!haveTestBackend)
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    useScanners("test\n");
    TFBImageObject* o = photoObject(QImage(QSize(120, 80), QImage::Format_ARGB32));
    auto form = openEditor(o);
    const QImage before = form->FWorking.image();
    form->OnSelectScanSource = [](SaneScanner::Source&) { return false; };
    form->Scan();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form->FWorking.image(), before);
    // The backend refuses a device it does not have. An error while reading is not used
    // here: the test backend's reader thread is cancelled asynchronously and now and then
    // dies holding the C library's heap lock, which hangs the whole test program.
    form->OnSelectScanSource = [](SaneScanner::Source& source) {
        source.Device = SaneScanner::Devices().value(0) + QStringLiteral("9");
        return true;
    };
    form->Scan();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgScanError")});
    EXPECT_EQ(form->FWorking.image(), before);
    EXPECT_FALSE(QFileInfo::exists(scanFile()));
}

// Closing the program right after opening the editor used to leave the scanner search
// running on a detached thread while the application and the libraries went away, which
// crashed now and then at exit. The child makes the search slow and ends at once.
TEST(ImageEditScanExit, ProgramEndsOnlyAfterTheScannerSearch)
{
    QTemporaryDir sane;
    ASSERT_TRUE(sane.isValid());
    QFile dll(sane.filePath(QStringLiteral("dll.conf")));
    ASSERT_TRUE(dll.open(QIODevice::WriteOnly)); // no backend: nothing on the network
    dll.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SANE_CONFIG_DIR"), sane.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(IMAGEEDIT_CHILD), {QStringLiteral("quit-searching")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(output.contains(QLatin1String("searching:1"))) << qPrintable(output);
    EXPECT_TRUE(output.contains(QLatin1String("after:0 listed:1"))) << qPrintable(output);
}

// The scanner's source window speaks the program's language like every other window: its
// title, captions and buttons come from the language file (they were English, titled with
// the program's name, in every language).
TEST_F(ImageEditScan, TheSourceWindowShowsTheInterfaceLanguage)
{
    if (!haveTestBackend)
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    useScanners("test\n");
    TFBImageObject* o = imageObject(left(), "20;30;25;15;0");
    struct Case {
        const char* language;
        QStringList texts; // title, device, mode, mode's value, OK, Cancel
    };
    const Case cases[] = {
        {"English", {"Scanner", "&Scanner:", "Mode:", "Colour, 300 dpi", "OK", "Cancel"}},
        {"German", {"Scanner", "&Scanner:", "Modus:", "Farbe, 300 dpi", "OK", "Abbrechen"}},
        {"Hebrew", {"סורק", "&סורק:", "מצב:", "צבע, 300 dpi", "אישור", "ביטול"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const QByteArray language = QByteArray("[common]\r\nlanguage=") + c.language + "\r\n";
        writeFile(QStringLiteral("edition/albumen.ini"), language);
        writeFile(QStringLiteral("user.ini"), language);
        TLanguageFileIndex::ClearCache();
        auto form = openEditor(o);
        QStringList seen;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("frmScanSource"))
                return;
            direction = dialog->layoutDirection();
            if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
                    + QStringLiteral("/scanner-%1.png").arg(QLatin1String(c.language)));
            seen << dialog->windowTitle();
            for (const char* name : {"labDevice", "labMode", "labModeValue"})
                if (auto* label = dialog->findChild<QLabel*>(QLatin1String(name)))
                    seen << label->text();
            for (const char* name : {"btOK", "btCancel"})
                if (auto* button = dialog->findChild<QPushButton*>(QLatin1String(name)))
                    seen << button->text();
            dialog->reject();
        });
        form->Scan();
        EXPECT_EQ(seen, c.texts);
        EXPECT_EQ(
            direction, QByteArray(c.language) == "Hebrew" ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

} // namespace
} // namespace albumen::test
