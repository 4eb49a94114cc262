// Edit > Auto fill through the main window on the sample edition: a folder of 30 photos,
// five left out, two moved by drag and drop, two layouts used; the book holds the 25 in
// the wizard's order, also after saving (read back with python's zipfile).

#include "controls/templates/TemplateBox.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectTypes.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "main/ShellFixture.h"
#include "shell/autofill/AutoFill.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace albumen::test {
namespace {

// Adds nothing to ShellWindowTest; it gives the test a suite name of its own.
class AutoFillBook : public ShellWindowTest {};

TEST_F(AutoFillBook, WizardOrderReachesTheSavedBook)
{
    const QString folder = temp.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    for (int i = 0; i < 30; ++i) {
        QImage image(400, 300, QImage::Format_RGB32);
        // Hues go from 0 to 348 in steps of 12, inside the 0 to 359 that fromHsv accepts, so the
        // photos differ in colour. Two-digit names make name order equal number order.
        image.fill(QColor::fromHsv(i * 12, 180, 200));
        image.save(QStringLiteral("%1/p%2.jpg").arg(folder).arg(i, 2, 10, QChar(u'0')), "JPG", 70);
    }
    // Has to be stored before the wizard opens, since the test passes the folder in no other way.
    WriteUserIniValue(QStringLiteral("autofill"), QStringLiteral("path"), folder);
    newBook();

    QStringList expected;
    bool driven = false;
    // Queued before AutoFillWithWizard() blocks in the modal wizard, whose event loop then runs
    // this. The captured locals outlive that call.
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<TfrmAutoFill*>(QApplication::activeModalWidget());
        if (!wizard)
            return;
        wizard->ShowPage(1);
        TThumbListModel* model = wizard->Model();
        // Both conditions matter: the row numbers used below hold once listing has ended with all
        // 30 photos.
        if (!QTest::qWaitFor(
                [&] { return !model->Enumerating() && model->rowCount() == 30; }, 10000))
            return wizard->reject();
        QApplication::processEvents();
        // Five left out.
        for (int row : {2, 5, 8, 11, 14})
            wizard->VEL->selectionModel()->select(
                model->index(row, 0), QItemSelectionModel::Select);
        // Acts on the rows selected just above. Left-out photos keep their rows, marked "h", so
        // later row numbers still count them.
        wizard->PopupClick(770);
        wizard->VEL->clearSelection();
        // p20 dragged before the first photo, then p29 swapped with p10.
        auto cell = [&](int row) { return wizard->VEL->visualRect(model->index(row, 0)); };
        wizard->VEL->setCurrentIndex(model->index(20, 0));
        // A drop at a cell's left edge inserts before it, while one at its centre swaps. After
        // this move row 0 is p20 and row 10 is p09.
        if (!wizard->VEL->DropAt(QPoint(cell(0).left() + 1, cell(0).center().y())))
            return wizard->reject();
        wizard->VEL->setCurrentIndex(model->index(29, 0));
        if (!wizard->VEL->DropAt(cell(10).center()))
            return wizard->reject();
        // Read after both moves and before Finish(), while the wizard's model still shows the
        // final order.
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->Item(row).State != QLatin1String("h"))
                expected << model->Item(row).FileName;
        // Two layouts only.
        wizard->ShowPage(2);
        TTemplateBox* layouts = wizard->LayoutTemplates;
        if (layouts->ThumbCount() < 2)
            return wizard->reject();
        for (int i = 0; i < layouts->ThumbCount(); ++i)
            layouts->Thumb(i)->SetVisible(i < 2);
        // Set after the last early exit, so it tells a finished run from one that rejected the
        // wizard.
        driven = true;
        wizard->Finish();
    });
    ASSERT_TRUE(window->AutoFillWithWizard());
    ASSERT_TRUE(driven);
    ASSERT_EQ(expected.size(), 25);
    EXPECT_TRUE(expected.first().endsWith(QStringLiteral("p20.jpg")));
    // p29 took the place of p09 (row 10 after the first move), three left-out photos before it.
    EXPECT_TRUE(expected[7].endsWith(QStringLiteral("p29.jpg")));
    EXPECT_TRUE(expected.last().endsWith(QStringLiteral("p09.jpg")));

    QStringList placed;
    // Walks the pages in reading order, left before right, and either side may be null. The part
    // of a source before the first "|" is the file path; image objects with an empty source hold
    // no photo and are passed over.
    TFBEdit* book = window->Document();
    for (const auto& doublePage : book->DoublePages)
        for (TFBSinglePage* page : {doublePage->LeftPage.get(), doublePage->RightPage.get()})
            if (page)
                for (const auto& keys : page->Objects)
                    if (keys->Kind == otImage && !keys->GetValueUtf8("source").isEmpty())
                        placed << keys->GetValueUtf8("source").section(u'|', 0, 0);
    QStringList expectedNames, placedNames;
    for (const QString& f : expected)
        expectedNames << QFileInfo(f).fileName();
    // QFileInfo splits on "/" alone outside Windows, so backslashes are turned first:
    // photos\p20.jpg gives p20.jpg.
    for (const QString& f : placed)
        placedNames << QFileInfo(QString(f).replace(u'\\', u'/')).fileName();
    EXPECT_EQ(placedNames, expectedNames);

    // Must be set before SaveProject(); python opens the same path afterwards.
    saveAs = temp.filePath(QStringLiteral("projects/Filled.bri"));
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "/usr/bin/python3 is missing";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys,zipfile\n"
                           "z=zipfile.ZipFile(sys.argv[1])\n"
                           "print(len(z.namelist()))\n"
                           "print('\\n'.join(z.namelist()))"),
            saveAs});
    ASSERT_TRUE(python.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The book's archive holds a picture file for every placed photo.
    int pictures = 0;
    // The first line is the entry count and cannot match the suffix.
    for (const QString& line : lines)
        if (line.endsWith(QStringLiteral(".image"), Qt::CaseInsensitive))
            ++pictures;
    // A lower bound, as the book may hold pictures besides the placed photos.
    EXPECT_GE(pictures, 25) << lines.join(u' ').toStdString();
}

} // namespace
} // namespace albumen::test
