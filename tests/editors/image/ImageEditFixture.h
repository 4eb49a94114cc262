#pragma once

// The image editor on a photo of the document fixture's book, in a temporary installation:
// the sample language file and assistant pages, a user settings file and, where a test
// asks for one, an edition configuration.

#include "editors/image/TfrmImageEdit.h"
#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/MessageDialogs.h"
#include "platform/imageview/ImageViewWidget.h"
#include "platform/scan/SaneScanner.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTest>

#include "objects/ImageObjectFixture.h"

namespace albumen::test {

class ImageEditFixture : public ImageObjectFixture {
protected:
    void SetUp() override
    {
        ImageObjectFixture::SetUp();
        install = temp.filePath(QStringLiteral("install"));
        for (const char* folder : {"edition/data", "wtmp"})
            QDir().mkpath(QDir(install).filePath(QLatin1String(folder)));
        // SANE takes the configuration folder once per process: one folder for all tests,
        // empty (no scanner at all) unless a test names a backend
        qputenv("SANE_CONFIG_DIR", saneFolder().toLocal8Bit());
        SetProgramFile(QDir(install).filePath(QStringLiteral("edition/albumen")));
        QFile::copy(sourceDir() + QStringLiteral("/data/edition/albumen.lng"),
            QDir(install).filePath(QStringLiteral("edition/albumen.lng")));
        writeFile(QStringLiteral("edition/albumen.ini"), "[common]\r\nlanguage=English\r\n");
        RegisterVirtualPath(
            QStringLiteral("data"), sourceDir() + QStringLiteral("/data/edition/data"));
        RegisterVirtualPath(QStringLiteral("wtmp"), QDir(install).filePath(QStringLiteral("wtmp")));
        RegisterVirtualPath(
            QStringLiteral("_ini"), QDir(install).filePath(QStringLiteral("user.ini")));
        writeUserIni({});
        configure({});
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        SaneScanner::WaitForDevices(30000);
        ResetConfiguration();
        SetProgramFile({});
        ImageObjectFixture::TearDown();
    }

    static QString saneFolder()
    {
        static QTemporaryDir folder;
        return folder.path();
    }
    // A file of the installation, or with a name starting "sane/" of SANE's configuration.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(name.startsWith(QLatin1String("sane/"))
                ? QDir(saneFolder()).filePath(name.mid(5))
                : QDir(install).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeUserIni(const QByteArray& extra)
    {
        writeFile(QStringLiteral("user.ini"), "[common]\r\nlanguage=English\r\n" + extra);
    }
    // The edition's configuration, [settings] and [engine] lines given as plain text.
    void configure(const QByteArray& plain)
    {
        QByteArray text = plain;
        QBuffer source(&text);
        source.open(QIODevice::ReadOnly);
        QByteArray stored;
        QBuffer target(&stored);
        target.open(QIODevice::WriteOnly);
        ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
        writeFile(QStringLiteral("edition/data/license.dat"), stored);
        ResetConfiguration();
    }

    // A photo object on the left page with a picture.
    TFBImageObject* photoObject(
        const QImage& picture, const QByteArray& position = "20;30;100;75;0")
    {
        TFBImageObject* o = imageObject(left(), position);
        o->AssignFile(writePhoto(QStringLiteral("photo%1.png").arg(++photoCount), picture));
        EXPECT_FALSE(o->IsEmpty());
        return o;
    }

    // The editor, shown at a fixed size, answering its messages from `answers` (OK by
    // default) and recording their keys.
    std::unique_ptr<TfrmImageEdit> openEditor(TFBImageObject* object, int tab = -1)
    {
        auto form = std::make_unique<TfrmImageEdit>();
        form->OnMessage = [this](const QString& key, const QString& text, int, int) {
            messages << key;
            messageTexts << text;
            return answers.contains(key) ? answers.value(key) : int(mrOk);
        };
        if (tab >= 0)
            form->PageControl->setCurrentIndex(tab);
        form->resize(1000, 760);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->InitImage(object);
        QCoreApplication::processEvents();
        return form;
    }

    // Drags with the left button from one view point to another.
    static void drag(TfrmImageEdit& form, QPoint from, QPoint to)
    {
        ImageView& view = form.View();
        view.MouseDown(MouseButton::Left, Shift::Left, from.x(), from.y());
        view.MouseMove(Shift::Left, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        view.MouseMove(Shift::Left, to.x(), to.y());
        view.MouseUp(MouseButton::Left, Shift::None, to.x(), to.y());
    }

    QString install;
    int photoCount = 0;
    QStringList messages;
    QStringList messageTexts;
    QHash<QString, int> answers;
};

} // namespace albumen::test
