// Order > Order on the main window, with the real message boxes, the real check dialog and
// the real confirmation answered as a person would: a book with a blurred photo is ordered
// only after the check's OK and the ticked confirmation, a book with a missing photo never
// reaches the order; and every book the assistant offers, holding a photo with a large
// colour profile, goes all the way through the order wizard to a loopback FTP server that
// confirms it over HTTP, priced as the sample price list has it.

#include "controls/FilterEdit.h"
#include "document/objects/FBImageObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/FBTextObject.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "ordering/FtpUpload.h"
#include "ordering/OrderPricing.h"
#include "ordering/ZTOClassBase.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/OrderWizard.h"
#include "ordering/wizard/UploadDialog.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"
#include "shell/check/PreOrderCheck.h"
#include "shell/main/Assistant.h"
#include "shell/main/MainWindow.h"

#include "../../ordering/TransferFixture.h"
#include "../../ordering/wizard/WizardWalk.h"
#include "ProfiledJpeg.h"
#include "TestSupport.h"
#include "main/ShellFixture.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <functional>
#include <set>

namespace albumen::test {
namespace {

// Answers every modal window as it comes up: the handler for its kind runs once per
// window, after the event that opened it has returned.
class ModalAnswers {
public:
    std::function<void(TMessageForm&, const QString& text)> Message;
    std::function<void(TfrmCheck&)> Check;
    std::function<void(TfrmOrder&)> Order;
    std::function<void(TfrmUpload&)> Upload;
    QStringList Seen; // "message: <text>", "check", "order", "upload"

    ModalAnswers()
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start();
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || handled_.count(modal))
            return;
        handled_.insert(modal);
        QPointer<QWidget> window(modal);
        if (auto* form = qobject_cast<TMessageForm*>(modal)) {
            auto* label = form->findChild<QLabel*>(QStringLiteral("Message"));
            const QString text = label ? label->text() : QString();
            Seen << QStringLiteral("message: ") + text;
            QTimer::singleShot(0, form, [this, form, text] {
                if (Message)
                    Message(*form, text);
                else
                    form->done(mrOk);
            });
        } else if (auto* check = qobject_cast<TfrmCheck*>(modal)) {
            Seen << QStringLiteral("check");
            QTimer::singleShot(0, check, [this, check] { Check(*check); });
        } else if (auto* order = qobject_cast<TfrmOrder*>(modal)) {
            Seen << QStringLiteral("order");
            QTimer::singleShot(0, order, [this, order] { Order(*order); });
        } else if (auto* upload = qobject_cast<TfrmUpload*>(modal)) {
            Seen << QStringLiteral("upload");
            QTimer::singleShot(0, upload, [this, upload] { Upload(*upload); });
        }
    }

    QTimer poll_;
    std::set<QWidget*> handled_;
};

class OrderFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        sandbox = std::make_unique<TransferSandbox>();
        sandbox->SetConfig(QStringLiteral("settings"), QStringLiteral("title"),
            QStringLiteral("Albumen Photo Book"));
        sandbox->SetUserSetting(
            QStringLiteral("settings"), QStringLiteral("ftp_passive"), QStringLiteral("1"));
        // as the edition's default settings have it: the warning before the check is on
        sandbox->SetUserSetting(
            QStringLiteral("messages"), QStringLiteral("ordercheck"), QStringLiteral("1"));
        const QString edition = sourceDir() + QStringLiteral("/data/edition");
        QFile::copy(
            edition + QStringLiteral("/albumen.lng"), ProgramFile() + QStringLiteral(".lng"));
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=English\r\n");
        // The packed edition holds what the build adds (the calendars' styles and clip-art).
        RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral(ALBUMEN_EDITION_DIR "/lib"));
        RegisterVirtualPath(QStringLiteral("data"), edition + QStringLiteral("/data"));
        RegisterVirtualPath(
            QStringLiteral("customlng"), edition + QStringLiteral("/albumen.albumen-sample.lng"));
        RegisterVirtualPath(QStringLiteral("_libroot"), path("userlib"));
        RegisterVirtualPath(QStringLiteral("_tmp"), path("work"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("wtmp"), path("wtmp"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_projects"), path("projects"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_data"), path("userdata"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_orders"), path("orders"));
        RegisterObjectKinds();
        SetOrderMessageHook(
            [this](const QString& key, const QString&, int) { orderMessages << key; });
        SetOrderCDCommandVisible([] { return false; });

        window = std::make_unique<TfrmMain>();
        window->ShowTips = [](int, const QString&, bool&) { return true; };
        window->TipOnce
            = [](int, const QString&, const QString&, int, const QString&) { return true; };
        window->RunAssistant = [](TZTNewData&, bool) { return 4; };
        window->AskUser = [this](const QString& text, int, int) {
            asked << text;
            return int(mrCancel);
        };
    }

    void TearDown() override
    {
        window.reset();
        SetOrderMessageHook({});
        SetOrderCDCommandVisible({});
        SetOrderUploadTimings({});
        sandbox.reset();
        QLocale::setDefault(QLocale::c());
    }

    QString path(const char* name) const { return temp.filePath(QLatin1String(name)); }

    // A new book of the sample edition with a photo of far too few pixels in a frame of
    // a middle double page, saved and opened again.
    void OpenBookWithBlurredPhoto(bool moreProblems = false)
    {
        QImage tiny(40, 30, QImage::Format_RGB32);
        tiny.fill(QColor(30, 120, 200));
        ASSERT_TRUE(tiny.save(path("tiny.jpg"), "JPG"));
        OpenBookWithPhoto(TfrmMain::DefaultNewRequest(), path("tiny.jpg"),
            QStringLiteral("Blurred"), moreProblems);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(window->Document()->HasWarnings(16));
    }

    // A new book of the request with the photo in a frame of a middle double page (of the
    // first one when only that has a frame), saved as "<name>.bri" and opened again.
    void OpenBookWithPhoto(
        const TZTNewData& request, const QString& photoFile, const QString& name, bool moreProblems)
    {
        photo = nullptr;
        ASSERT_TRUE(window->NewProject(request));
        TFBEdit& book = *window->Document();
        for (int n = 1; n <= book.DoublePageCount() && !photo; ++n) {
            const int d = n % book.DoublePageCount();
            book.Navigate(d, true);
            LayerCollection& layers = book.View()->Layers();
            for (int i = 0; i < layers.Count() && !photo; ++i)
                if (auto* frame = dynamic_cast<TFBImageObject*>(layers.Items(i)))
                    photo = frame;
        }
        ASSERT_NE(photo, nullptr) << "the sample book has no photo frame";
        photo->AssignFile(photoFile);
        if (moreProblems) {
            // a text cut off in its box, and a second blurred photo turned by 30 degrees
            const int first = book.CurrentIndex;
            TFBTextObject* text = nullptr;
            TFBImageObject* turned = nullptr;
            for (int d = first + 1; d < book.DoublePageCount() && !(text && turned); ++d) {
                book.Navigate(d, true);
                LayerCollection& layers = book.View()->Layers();
                for (int i = 0; i < layers.Count(); ++i) {
                    if (auto* t = dynamic_cast<TFBTextObject*>(layers.Items(i)); t && !text) {
                        text = t;
                        text->SetText(QByteArray("A long afternoon by the lake. ").repeated(60));
                        EXPECT_TRUE(text->KeyStore()->Warnings.Contains(wlTextCut));
                    }
                    if (auto* f = dynamic_cast<TFBImageObject*>(layers.Items(i)); f && !turned) {
                        turned = f;
                        turned->AssignFile(path("tiny.jpg"));
                        QList<QByteArray> position
                            = turned->KeyStore()->GetValue("position").split(';');
                        ASSERT_GE(position.size(), 5);
                        position[4] = "30.000";
                        turned->KeyStore()->SetValue("position", position.join(';'));
                    }
                }
            }
            EXPECT_NE(turned, nullptr);
            book.Modified = true;
        }
        const QString file = path("projects") + u'/' + name + QStringLiteral(".bri");
        window->ChooseSaveFile = [file](const QString&, const QString&, bool, const QString&) {
            TProjectFileChoice choice;
            choice.Accepted = true;
            choice.FileName = file;
            choice.Archive = true;
            return choice;
        };
        ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
        ASSERT_TRUE(window->OpenProject(file, false));
        // Asked for screenshots, the book is kept for a run of the program under X.
        if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
            !shots.isEmpty()) {
            QDir().mkpath(shots);
            QFile::remove(shots + u'/' + name + QStringLiteral(".bri"));
            QFile::copy(file, shots + u'/' + name + QStringLiteral(".bri"));
        }
        ASSERT_FALSE(window->Document()->Modified);
    }

    void order() { window->findChild<QAction*>(QStringLiteral("mnuOrderOrder"))->trigger(); }

    QString text(const char* key) const { return window->LNGSource->GetText(QLatin1String(key)); }
    // The check's caption of a problem (field n of its list, 0 first).
    static QString warningCaption(int n)
    {
        return LanguageText(QStringLiteral("frmCheck"), QStringLiteral("TxtWarnings"))
            .section(u';', n, n);
    }

    QTemporaryDir temp;
    std::unique_ptr<TransferSandbox> sandbox;
    std::unique_ptr<TfrmMain> window;
    TFBImageObject* photo = nullptr;
    QStringList asked;
    QStringList orderMessages;
};

TEST_F(OrderFlow, AProblemReachesTheOrderOnlyAfterOkAndTheTickedConfirmation)
{
    OpenBookWithBlurredPhoto(true);
    if (HasFatalFailure())
        return;
    int orders = 0;
    window->RunOrder = [&orders] {
        ++orders;
        return true;
    };
    const QString warning = QStringLiteral("message: ") + text("MsgOrderError");
    const QString confirm = QStringLiteral("message: ") + text("MsgOrderError2");
    struct Case {
        const char* what;
        bool checkOk;
        bool tick;
        QStringList seen;
        int orders;
    };
    const std::vector<Case> cases{
        {"check cancelled", false, true, {warning, QStringLiteral("check")}, 0},
        {"confirmation not ticked", true, false, {warning, QStringLiteral("check"), confirm}, 0},
        {"OK and ticked", true, true, {warning, QStringLiteral("check"), confirm}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orders = 0;
        ModalAnswers answers;
        QStringList rows;
        answers.Check = [&](TfrmCheck& check) {
            EXPECT_FALSE(check.Critical());
            for (int i = 0; check.Item(i); ++i)
                rows << check.Item(i)->text(0);
            if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR");
                !shots.isEmpty())
                check.grab().save(shots + QStringLiteral("/order-check.png"));
            (c.checkOk ? check.btOK : check.btCancel)->click();
        };
        answers.Message = [&](TMessageForm& form, const QString& shown) {
            if (shown == text("MsgOrderError2")) {
                form.findChild<QCheckBox*>(QStringLiteral("Checkbox1"))->setChecked(c.tick);
                // OK stays disabled until the box is ticked
                auto* ok = form.findChild<QPushButton*>(QStringLiteral("OK"));
                EXPECT_EQ(ok->isEnabled(), c.tick);
                form.done(c.tick ? mrOk : mrCancel);
            } else {
                form.done(mrOk);
            }
        };
        order();
        EXPECT_EQ(answers.Seen, c.seen) << answers.Seen.join(u'|').toStdString();
        EXPECT_EQ(orders, c.orders);
        // the new book's empty spine is listed too
        EXPECT_TRUE(rows.contains(warningCaption(1))) << rows.join(u'|').toStdString();
    }
}

TEST_F(OrderFlow, AMissingPhotoNeverReachesTheOrder)
{
    OpenBookWithBlurredPhoto();
    if (HasFatalFailure())
        return;
    // the photo's file goes: the book is damaged
    TFBEdit& book = *window->Document();
    photo = nullptr;
    for (int d = 0; d < book.DoublePageCount() && !photo; ++d) {
        book.Navigate(d, true);
        LayerCollection& layers = book.View()->Layers();
        for (int i = 0; i < layers.Count() && !photo; ++i)
            if (auto* frame = dynamic_cast<TFBImageObject*>(layers.Items(i));
                frame && !frame->IsEmpty())
                photo = frame;
    }
    ASSERT_NE(photo, nullptr);
    photo->ReleaseFiles();
    const QString stored
        = ExpandToNativePath(QString::fromUtf8(photo->KeyStore()->GetValue("data")));
    for (const char* extension : {".image", ".imagex"})
        QFile::remove(stored + QLatin1String(extension));
    photo->KeyStore()->UpdateDataWarnings();
    ASSERT_TRUE(photo->KeyStore()->Warnings.Contains(wlIntegrity));
    book.Modified = false;

    int orders = 0;
    window->RunOrder = [&orders] {
        ++orders;
        return true;
    };
    ModalAnswers answers;
    int okClicks = 0;
    answers.Check = [&](TfrmCheck& check) {
        EXPECT_TRUE(check.Critical());
        check.btOK->click(); // refused: the message comes and the window stays
        ++okClicks;
        QTimer::singleShot(200, &check, [&check] { check.btCancel->click(); });
    };
    order();
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(answers.Seen,
        (QStringList{QStringLiteral("message: ") + text("MsgOrderError"), QStringLiteral("check"),
            QStringLiteral("message: ")
                + LanguageText(QStringLiteral("frmCheck"), QStringLiteral("MsgCriticalErrors"))}))
        << answers.Seen.join(u'|').toStdString();
    EXPECT_EQ(orders, 0);
}

// Every product and format the assistant offers, as a new book holding a sound photo with
// a megabyte and a half of colour profile before its frame header: checked, ordered through
// the wizard and sent to a loopback FTP server whose transfer script confirms only a complete
// file. On the server: the whole order file, and a description whose prices are those of the
// sample edition's price list, none of them 0.
TEST_F(OrderFlow, EveryOfferedBookWithAProfiledPhotoIsCheckedOrderedAndArrivesPriced)
{
    ALBUMEN_REQUIRE_LOOPBACK_SERVERS();
    LoopbackServers servers;
    const QString error = servers.start({QStringLiteral("--confirm-size")});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString section = QStringLiteral("upload");
    sandbox->SetConfig(
        section, QStringLiteral("server"), QStringLiteral("127.0.0.1:%1").arg(servers.ftpPort()));
    sandbox->SetConfig(
        section, QStringLiteral("user"), QString::fromLatin1(LoopbackServers::kUser));
    sandbox->SetConfig(
        section, QStringLiteral("password"), QString::fromLatin1(LoopbackServers::kPassword));
    sandbox->SetConfig(section, QStringLiteral("transferlink"),
        servers.httpBase() + QStringLiteral("/transfer.php?file="));
    TTransferTimings timings;
    timings.ConnectTimeoutMs = 3000;
    timings.ReadTimeoutMs = 3000;
    timings.HttpTimeoutMs = 3000;
    timings.ConfirmPauseMs = 100;
    SetOrderUploadTimings(timings);

    // A photo of noise (so that its frame is not filled from a few bytes), 425 x 250 pixels.
    QImage noise(425, 250, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(noise.save(&buffer, "JPG", 90));
    const QByteArray profiled = JpegWithLargeColourProfile(jpeg, 1500 * 1024);
    ASSERT_GT(profiled.indexOf("\xFF\xC0"), 1024 * 1024);
    ASSERT_TRUE(WriteFileBytes(path("profiled.jpg"), profiled));

    for (int product = 0; product < 2; ++product) {
        ini::IniFile list;
        ASSERT_EQ(
            list.load(sourceDir() + QStringLiteral("/data/pricelists/prices0%1.ini").arg(product)),
            ini::IniLoadResult::Loaded);
        for (int format = 0; format < 4; ++format) {
            const TAssistantFormat& entry = kAssistantProducts[product].Formats[format];
            if (entry.Id < 0)
                continue;
            const QString name = QStringLiteral("Book %1-%2").arg(product).arg(entry.Id);
            SCOPED_TRACE(name.toStdString());
            OpenBookWithPhoto(AssistantRequest(product, format), path("profiled.jpg"), name, false);
            if (HasFatalFailure())
                return;

            ModalAnswers answers;
            answers.Check = [](TfrmCheck& check) {
                // The sound photo is no damaged one.
                EXPECT_FALSE(check.Critical());
                (check.Critical() ? check.btCancel : check.btOK)->click();
            };
            answers.Message = [this](TMessageForm& form, const QString& shown) {
                if (shown == text("MsgOrderError2"))
                    form.findChild<QCheckBox*>(QStringLiteral("Checkbox1"))->setChecked(true);
                form.done(mrOk);
            };
            QString orderFile;
            answers.Order = [&orderFile](TfrmOrder& w) {
                WalkToTerms(w);
                w.btNext->click(); // the order file is made on the way to the last page
                EXPECT_EQ(w.CurrentPage(), QStringLiteral("5"));
                orderFile = w.OrderFileName();
                w.sbtUpload->click();
            };
            answers.Upload = [](TfrmUpload& upload) { upload.btOK->click(); };
            orderMessages.clear();
            order();

            // The new book's empty frames are warnings: the warning, the check and the
            // ticked confirmation come before the wizard, the upload after it.
            const QStringList steps = {QStringLiteral("message: ") + text("MsgOrderError"),
                QStringLiteral("check"), QStringLiteral("message: ") + text("MsgOrderError2"),
                QStringLiteral("order"), QStringLiteral("upload")};
            qsizetype at = 0;
            for (const QString& step : steps) {
                at = answers.Seen.indexOf(step, at);
                EXPECT_GE(at, 0) << step.toStdString() << " in "
                                 << answers.Seen.join(u'|').toStdString();
            }
            ASSERT_FALSE(orderFile.isEmpty());
            ASSERT_TRUE(QFileInfo::exists(orderFile));
            EXPECT_EQ(
                orderMessages.filter(QStringLiteral("Msg")), QStringList{QStringLiteral("MsgOK")});
            const QString remote = MakeRemoteName(orderFile);
            const QString received = servers.root() + u'/' + remote;
            EXPECT_EQ(FileBytes(received), FileBytes(orderFile));
            // Confirmed once, with the size the server holds.
            EXPECT_EQ(servers.httpRequests()
                          .filter(remote)
                          .filter(QStringLiteral("ztosize=%1").arg(QFileInfo(orderFile).size()))
                          .size(),
                1);

            // The description as the print service reads it from the file it holds.
            TZTOClassBase header(received);
            const auto value = [&header](const char* key) {
                return header.ReadValue(QStringLiteral("order"), QString::fromLatin1(key));
            };
            EXPECT_EQ(value("format"), QString::number(entry.Id));
            const int pages = value("pages").toInt();
            // One copy: the unit price of the list for the chosen binding or paper.
            TCents unit = 0;
            const QString unitSection = QStringLiteral("unitprice%1").arg(entry.Id);
            if (product == 0)
                unit = PriceTextToCents(
                    list.text(unitSection, QString::number(pages))
                        .section(u';', value("cover").toInt(), value("cover").toInt()));
            else
                unit = pages / 2 * PriceTextToCents(list.text(unitSection, value("papertype")));
            EXPECT_GT(unit, 0);
            const QString price = AmountToInvariantText(unit) + QStringLiteral(" EUR");
            EXPECT_EQ(value("price"), price);
            // Less the first tier's 5 % (it holds below its threshold too), plus the fee.
            const TCents orderValue = unit + HandlingFee - DivideHalfEven(unit * 5, 100);
            EXPECT_EQ(
                value("ordervalue"), AmountToInvariantText(orderValue) + QStringLiteral(" EUR"));
            window->Document()->Modified = false;
        }
    }
}

} // namespace
} // namespace albumen::test
