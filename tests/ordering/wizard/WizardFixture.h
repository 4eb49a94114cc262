/*
 * Builds a throwaway setting in which a test can drive the order wizard without a user. SetUp
 * points program-wide state (locale, virtual paths, message hooks) at the fixture's temporary
 * folder, the sample edition and its own members, and fills a book whose answers come from plain
 * fields. A test adjusts those fields or the language, calls OpenWizard and then reads the
 * recorded messages. TearDown takes the hooks back, since they would otherwise outlive the fixture
 * they write into.
 */
#pragma once

// The order wizard and the upload dialog over the sample edition's data, price lists and
// texts, with a small book of our own; message boxes recorded instead of shown.

#include "../TransferFixture.h"
#include "TestSupport.h"
#include "WizardWalk.h"
#include "controls/FilterEdit.h"
#include "controls/ZTSpinEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/QtTranslations.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/OrderWizard.h"
#include "ordering/wizard/OrderWizardBook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace albumen::test {

class WizardBook : public TOrderWizardBook {
public:
    TOrderBookFacts Values;
    QString Working;
    // {home} is the virtual path that SetUp registers for the work folder.
    QByteArray ProjectDat = "[common]\r\nversion=5\r\nstyle=classic\r\n"
                            "[1;img;img1]\r\ndata={home}\\img1\r\nposition=1;1;50.8;25.4\r\n";

    bool WriteProjectDat(const QString& targetFile) override
    {
        return WriteFileBytes(targetFile, ProjectDat);
    }
    QString WorkingFolder() const override { return Working; }
    int PrintResolution() const override { return 300; }
    int DoublePageCount() const override { return 2; }
    // Draws a page half as high as it is wide: a width of 1000 gives 1000 x 500 pixels. Returns
    // the file's path, or an empty string if saving fails; a repeated index overwrites the earlier
    // file.
    QString RenderDoublePageToJpeg(int index, int pixelWidth, int quality) override
    {
        QImage page(pixelWidth, pixelWidth / 2, QImage::Format_RGB32);
        page.fill(Qt::darkGreen);
        const QString file = Working + QStringLiteral("/snap%1.tmp").arg(index);
        // The format is named because the .tmp suffix tells QImage nothing.
        return page.save(file, "JPG", quality) ? file : QString();
    }
    QByteArray SimpleTextToRtf(const QString& text, const TOrderSimpleTextStyle&) override
    {
        return "{\\rtf1 " + text.toLatin1() + "}";
    }
    TOrderBookFacts Facts() const override { return Values; }
};

class WizardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here skips the test body, but TearDown still runs, then with a null sandbox.
        ASSERT_TRUE(dir.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        sandbox = std::make_unique<TransferSandbox>();
        sandbox->SetConfig(QStringLiteral("settings"), QStringLiteral("title"),
            QStringLiteral("Albumen Photo Book"));
        // The upload dialog reads the program's language file beside the program.
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            ProgramFile() + QStringLiteral(".lng"));
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"), "[common]\r\nlanguage=English\r\n");
        const QString edition = sourceDir() + QStringLiteral("/data/edition");
        RegisterVirtualPath(QStringLiteral("data"), edition + QStringLiteral("/data"));
        RegisterVirtualPath(
            QStringLiteral("customlng"), edition + QStringLiteral("/albumen.albumen-sample.lng"));
        RegisterVirtualPath(QStringLiteral("_data"), path("userdata"), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_orders"), path("orders"));
        RegisterVirtualPath(QStringLiteral("wtmp"), path("wtmp"), VirtualPathCreateFolder);
        // Has to come before the photo is saved below: QImage::save creates no folders.
        RegisterVirtualPath(QStringLiteral("home"), path("work"), VirtualPathCreateFolder);
        book.Working = path("work");
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::yellow);
        ASSERT_TRUE(photo.save(path("work") + QStringLiteral("/img1.image"), "JPG"));
        book.Values.ProjectFileName = QStringLiteral("/somewhere/else/My Book.bri");
        book.Values.ProductCode = 0;
        book.Values.FormatNumber = 1;
        book.Values.FormatDetails = QStringLiteral("21 x 28 cm");
        book.Values.ProductDetails = QStringLiteral("Photo book");
        book.Values.PageCount = 24;
        // Key and text are appended together, so messages[i] and messageTexts[i] belong to the
        // same message.
        SetOrderMessageHook([this](const QString& key, const QString& text, int) {
            messages << key;
            messageTexts << text;
        });
        SetOrderCDCommandVisible([] { return false; });
        // Message boxes of the archive builder are closed as they come.
        closer.setInterval(20);
        // A modal box blocks the test in its own event loop, which still delivers this timer. The
        // cast gives null when no box is open or another kind of dialog is, so those are left
        // alone.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
                if (auto* label = form->findChild<QLabel*>(QStringLiteral("Message")))
                    builderMessages << label->text();
                form->done(mrOk);
            }
        });
        closer.start();
    }

    void TearDown() override
    {
        closer.stop();
        SetOrderMessageHook({});
        SetOrderCDCommandVisible({});
        // SetUp does not install these three; they are cleared so that a test's own setting does
        // not reach the next test.
        SetOrderPrinterChooser({});
        SetOrderBookSource({});
        SetOrderUploadTimings({});
        sandbox.reset();
        QLocale::setDefault(QLocale::c());
    }

    QString path(const char* name) const { return dir.path() + u'/' + QString::fromLatin1(name); }

    // The interface language from now on, as the settings and the program's start set it.
    void UseLanguage(const char* language)
    {
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"),
            QByteArray("[common]\r\nlanguage=") + language + "\r\n");
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QString::fromLatin1(language));
        InstallQtTranslations(QString::fromLatin1(language));
    }
    // The wizard is returned even when it is not ready, only then not shown, so the caller can
    // check Ready(). It works on the fixture's book and must be gone before the fixture is.
    std::unique_ptr<TfrmOrder> OpenWizard()
    {
        auto wizard = std::make_unique<TfrmOrder>(book);
        if (wizard->Ready())
            wizard->show();
        return wizard;
    }

    // Declared first and so destroyed last: the folder outlasts the other members.
    QTemporaryDir dir;
    std::unique_ptr<TransferSandbox> sandbox;
    WizardBook book;
    QStringList messages;
    QStringList messageTexts;
    QStringList builderMessages;
    QTimer closer;
};

} // namespace albumen::test
