#include "foundation/ui/Language.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/QtTranslations.h"

#include "HebrewEdition.h"
#include "TestSupport.h"
#include "ui_SampleForm.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileIconProvider>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace albumen;

namespace {

// Text in a code page, made by iconv so the bytes do not come from our own converter.
QByteArray iconvBytes(const QString& text, const char* codePage)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
            QString::fromLatin1(codePage)});
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    iconv.waitForFinished(10000);
    return iconv.readAllStandardOutput();
}

// A language file of four blocks in three code pages, beside a program file, with the
// settings file the language component reads its language from.
class LanguageFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString lngFile;
    QString iniFile;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("iconv")).isEmpty())
            GTEST_SKIP() << "iconv missing";
        SetProgramFile(dir.filePath(QStringLiteral("albumen")));
        lngFile = dir.filePath(QStringLiteral("albumen.lng"));
        iniFile = dir.filePath(QStringLiteral("albumen.ini"));
        QByteArray bytes;
        bytes += iconvBytes(
            QStringLiteral("$English\r\n"
                           "[frmSample]\r\n"
                           "frmSample-Caption=\"Sample window\"\r\n"
                           "btOK-Caption=\"&OK\"\r\n"
                           "btOK-Hint=\"Accept the choice|Accepts the choice and closes\"\r\n"
                           "btOK-ShortCut=\"16467\"\r\n"
                           "labCaption-Caption=\"Two#13lines#9tabbed\"\r\n"
                           "cbKind-Items=\"Photo#13Text#13Clip-art\"\r\n"
                           "tsFirst-Caption=\"First page\"\r\n"
                           "nothere-Caption=\"skipped\"\r\n"
                           "btOK-NoSuchProperty=\"skipped\"\r\n"
                           "MsgSaveError=\"The project could not be saved.\"\r\n"
                           "Spaced = \"never found\"\r\n"
                           "Short=\r\n"
                           "NoEquals\r\n"
                           "\r\n"
                           "[LanguageSource]\r\n"
                           "TxtOK=\"OK\"\r\n"),
            "CP1252");
        bytes += iconvBytes(
            QStringLiteral("$German\r\n"
                           "[frmSample]\r\n"
                           "frmSample-Caption=\"Beispielfenster\"\r\n"
                           "btOK-Caption=\"Schließen\"\r\n"
                           "MsgSaveError=\"Das Projekt konnte nicht gespeichert werden.\"\r\n"),
            "CP1252");
        bytes += iconvBytes(QStringLiteral("$Russian\r\n"
                                           "[frmSample]\r\n"
                                           "btOK-Caption=\"Закрыть\"\r\n"
                                           "MsgSaveError=\"Не удалось сохранить проект.\"\r\n"
                                           "[frmOnlyLater]\r\n"
                                           "Key=\"Ещё\"\r\n"),
            "CP1251");
        bytes += iconvBytes(QStringLiteral("$Hebrew\r\n"
                                           "[frmSample]\r\n"
                                           "frmSample-Caption=\"חלון לדוגמה\"\r\n"
                                           "btOK-Caption=\"סגור\"\r\n"
                                           "MsgSaveError=\"לא ניתן לשמור את הפרויקט.\"\r\n"
                                           "[Last]\r\n"
                                           "Final=\"last line\""),
            "CP1255");
        QFile file(lngFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void TearDown() override
    {
        TLanguageFileIndex::ClearCache();
        SetProgramFile(QString());
    }

    void setUserLanguage(const QString& language)
    {
        QFile file(iniFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[common]\r\nlanguage=" + language.toLatin1() + "\r\n");
    }
};

} // namespace

TEST_F(LanguageFixture, LookupAcrossCodePagesAndBlocks)
{
    struct Case {
        const char* language;
        const char* section;
        const char* key;
        QString expected;
    };
    const Case cases[] = {
        {"english", "frmSample", "MsgSaveError", QStringLiteral("The project could not be saved.")},
        {"GERMAN", "frmSample", "msgsaveerror",
            QStringLiteral("Das Projekt konnte nicht gespeichert werden.")},
        {"Russian", "frmSample", "MsgSaveError", QStringLiteral("Не удалось сохранить проект.")},
        {"HEBREW", "frmSample", "MsgSaveError", QStringLiteral("לא ניתן לשמור את הפרויקט.")},
        // A section a language lacks is taken from a block further down, in that block's code page.
        {"GERMAN", "frmOnlyLater", "Key", QStringLiteral("Ещё")},
        {"ENGLISH", "frmSample", "labCaption-Caption", QStringLiteral("Two\r\nlines\ttabbed")},
        {"ENGLISH", "frmSample", "Spaced", QStringLiteral("$ERROR:Spaced$")},
        {"ENGLISH", "frmSample", "Short", QString()},
        {"ENGLISH", "frmSample", "NoEquals", QString()},
        // The section runs to the file's end, and is found from every earlier block.
        {"HEBREW", "Last", "Final", QStringLiteral("last line")},
        {"ENGLISH", "Last", "Final", QStringLiteral("last line")},
        {"ENGLISH", "frmMissing", "MsgSaveError", QStringLiteral("$ERROR:MsgSaveError$")},
        {"KLINGON", "frmSample", "MsgSaveError", QStringLiteral("$ERROR:MsgSaveError$")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadLngTextW(lngFile, QString::fromLatin1(c.language),
                      QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
            c.expected)
            << c.language << " " << c.section << " " << c.key;
    }
    EXPECT_EQ(LoadLngText(lngFile, QStringLiteral("RUSSIAN"), QStringLiteral("frmSample"),
                  QStringLiteral("btOK-Caption")),
        iconvBytes(QStringLiteral("Закрыть"), "CP1251"));
    EXPECT_EQ(FindLanguageInfo(QStringLiteral("hebrew")).CodePage, 1255);
    EXPECT_STREQ(FindLanguageInfo(QStringLiteral("nonsense")).Name, "GERMAN");
    EXPECT_EQ(LanguageTable().size(), 15u);
}

TEST_F(LanguageFixture, SectionsStayApartAndLanguagesAreTestedByName)
{
    QObject form;
    form.setObjectName(QStringLiteral("frmSample"));
    auto* source = new TLanguageSource(&form);
    source->SetLanguage(QStringLiteral("russian"));
    source->Loaded();
    EXPECT_EQ(source->Languages(),
        (QStringList{QStringLiteral("ENGLISH"), QStringLiteral("GERMAN"), QStringLiteral("RUSSIAN"),
            QStringLiteral("HEBREW")}));
    ASSERT_TRUE(source->AddSection(QStringLiteral("frmOnlyLater")));
    EXPECT_EQ(source->GetText(QStringLiteral("Key")), QStringLiteral("Ещё"));

    // Another form of the same section must not see the added section's items.
    QObject other;
    other.setObjectName(QStringLiteral("frmSample"));
    auto* second = new TLanguageSource(&other);
    second->SetLanguage(QStringLiteral("russian"));
    second->Loaded();
    EXPECT_EQ(second->GetText(QStringLiteral("Key")), QStringLiteral("$ERROR:Key$"));
    EXPECT_EQ(second->GetTextDef(QStringLiteral("Key"), QStringLiteral("MsgSaveError")),
        QStringLiteral("Не удалось сохранить проект."));

    EXPECT_TRUE(second->IsLanguageAvailable(QStringLiteral("hebrew"), true));
    EXPECT_FALSE(second->IsLanguageAvailable(QStringLiteral("thai"), false));
    EXPECT_FALSE(second->IsRightToLeftLanguage());
    EXPECT_FALSE(second->IsChineseLanguage());

    // Only the two whole names read right to left, not a block named after a part of one.
    const std::pair<const char*, bool> directions[] = {{"hebrew", true}, {"Arabic", true},
        {"brew", false}, {"ARAB", false}, {"HEBREW;ARABIC", false}};
    for (const auto& [language, rightToLeft] : directions) {
        second->SetLanguage(QString::fromLatin1(language));
        EXPECT_EQ(second->IsRightToLeftLanguage(), rightToLeft) << language;
    }
}

TEST_F(LanguageFixture, FormIsTranslatedAndFollowsALanguageChange)
{
    setUserLanguage(QStringLiteral("english"));
    QDialog dialog;
    Ui::frmSample ui;
    ui.setupUi(&dialog);
    TLanguageSource* lng = TLanguageSource::Attach(&dialog);
    ASSERT_EQ(TLanguageSource::Of(&dialog), lng);
    EXPECT_EQ(lng->Language(), QStringLiteral("ENGLISH"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sample window"));
    EXPECT_EQ(ui.btOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(ui.btOK->toolTip(), QStringLiteral("Accept the choice"));
    EXPECT_EQ(ui.btOK->statusTip(), QStringLiteral("Accepts the choice and closes"));
    EXPECT_EQ(ui.btOK->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S)); // 16467 = Ctrl + "S"
    EXPECT_EQ(ui.labCaption->text(), QStringLiteral("Two\r\nlines\ttabbed"));
    ASSERT_EQ(ui.cbKind->count(), 3);
    EXPECT_EQ(ui.cbKind->itemText(2), QStringLiteral("Clip-art"));
    EXPECT_EQ(ui.pcPages->tabText(0), QStringLiteral("First page"));
    EXPECT_EQ(dialog.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(lng->GetText(QStringLiteral("MsgSaveError")),
        QStringLiteral("The project could not be saved."));

    setUserLanguage(QStringLiteral("german"));
    lng->ReloadLanguage();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Beispielfenster"));
    EXPECT_EQ(ui.btOK->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(lng->GetText(QStringLiteral("MsgSaveError")),
        QStringLiteral("Das Projekt konnte nicht gespeichert werden."));

    // Right to left: the direction flips and children placed by hand are mirrored.
    setUserLanguage(QStringLiteral("hebrew"));
    const int leftBefore = ui.btOK->x();
    lng->ReloadLanguage();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("חלון לדוגמה"));
    EXPECT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ui.btOK->x(), dialog.width() - ui.btOK->width() - leftBefore);
    EXPECT_TRUE(lng->IsRightToLeftLanguage());

    setUserLanguage(QStringLiteral("english"));
    lng->ReloadLanguage();
    EXPECT_EQ(dialog.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(ui.btOK->x(), leftBefore);
}

// A caption longer than its label was laid out for takes the room it needs along its row, in
// either reading order: the box after it moves on and narrows, its far edge kept. The boxes
// beside captions that start at one place are a column of the form: they move on together
// and still start at one place, a row of two boxes shares the narrowing, and a second column
// on a row stays where it is. A caption made to wrap is a caption all the same.
TEST_F(LanguageFixture, LongerCaptionsMoveTheirColumnsBoxesTogether)
{
    QFile file(lngFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(iconvBytes(QStringLiteral("$English\r\n[frmFit]\r\nlabCode-Caption=\"Code:\"\r\n"
                                         "$German\r\n[frmFit]\r\n"
                                         "labCode-Caption=\"Übertragungscode:\"\r\n"),
        "CP1252"));
    file.write(iconvBytes(QStringLiteral("$Hebrew\r\n[frmFit]\r\n"
                                         "labCode-Caption=\"קוד ההעברה הארוך מאוד:\"\r\n"),
        "CP1255"));
    file.close();
    TLanguageFileIndex::ClearCache();
    for (const char* language : {"german", "hebrew"}) {
        SCOPED_TRACE(language);
        setUserLanguage(QString::fromLatin1(language));
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmFit"));
        dialog.setFixedSize(376, 130);
        const auto add = [&dialog](QWidget* widget, const char* name, const QRect& place) {
            widget->setObjectName(QString::fromLatin1(name));
            widget->setGeometry(place);
            return widget;
        };
        QWidget* file = add(new QLineEdit(&dialog), "editFile", QRect(52, 10, 316, 22));
        auto* label = static_cast<QLabel*>(
            add(new QLabel(QStringLiteral("Code:"), &dialog), "labCode", QRect(8, 43, 40, 18)));
        // Made to wrap, as the support dialog's captions are: one word cannot.
        label->setWordWrap(true);
        QWidget* code = add(new QLineEdit(&dialog), "editCode", QRect(52, 40, 316, 22));
        QWidget* zip = add(new QLineEdit(&dialog), "editZip", QRect(52, 70, 76, 22));
        QWidget* city = add(new QLineEdit(&dialog), "editCity", QRect(134, 70, 234, 22));
        QWidget* count = add(new QLineEdit(&dialog), "editCount", QRect(52, 100, 60, 22));
        QWidget* other
            = add(new QLabel(QStringLiteral("Of:"), &dialog), "labOther", QRect(200, 103, 40, 18));
        QWidget* otherBox = add(new QLineEdit(&dialog), "editOther", QRect(244, 100, 124, 22));
        const std::pair<const char*, int> rows[] = {{"File:", 13}, {"Place:", 73}, {"Count:", 103}};
        for (const auto& [caption, top] : rows)
            add(new QLabel(QString::fromLatin1(caption), &dialog), "labRow", QRect(8, top, 40, 18));
        const bool mirrored = QString::fromLatin1(language) == QLatin1String("hebrew");
        const auto lead = [&](const QWidget* w) {
            return mirrored ? dialog.width() - w->geometry().right() - 1 : w->x();
        };
        const auto far = [&](const QWidget* w) { return lead(w) + w->width(); };
        TLanguageSource::Attach(&dialog);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_EQ(lead(label), 8);
        EXPECT_GT(lead(code), far(label));
        for (const QWidget* box : {file, zip, count})
            EXPECT_EQ(lead(box), lead(code)) << box->objectName().toStdString();
        for (const QWidget* box : {file, code, city})
            EXPECT_EQ(far(box), 368) << box->objectName().toStdString();
        EXPECT_LT(far(zip), lead(city));
        EXPECT_LT(zip->width(), 76);
        EXPECT_LT(city->width(), 234);
        EXPECT_EQ(lead(other), 200);
        EXPECT_EQ(lead(otherBox), 244);
    }
}

TEST_F(LanguageFixture, ShortcutZeroLeavesTheShortcut)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmShort"));
    auto* button = new QPushButton(&dialog);
    button->setObjectName(QStringLiteral("btOK"));
    button->setShortcut(QKeySequence(Qt::Key_F5));
    TLanguageSource source(&dialog);
    source.ApplyItem({"btOK-ShortCut=\"0\"", 1252});
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::Key_F5));
    source.ApplyItem({"btOK-ShortCut=\"32883\"", 1252}); // Alt + F4
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_FALSE(source.ApplyItem({"btOK-=\"x\"", 1252}));
    EXPECT_FALSE(source.ApplyItem({"-Caption=\"x\"", 1252}));
}

TEST(SampleEditionLanguage, EveryKeyInEnglishGermanAndHebrew)
{
    const QString file = albumen::test::sourceDir() + QStringLiteral("/data/edition/albumen.lng");
    const auto index = TLanguageFileIndex::Get(file);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Languages(),
        (QStringList{
            QStringLiteral("ENGLISH"), QStringLiteral("GERMAN"), QStringLiteral("HEBREW")}));
    // The blocks are compared as written: a lookup would take a section one block lacks
    // from the next block down and hide the gap.
    QFile lng(file);
    ASSERT_TRUE(lng.open(QIODevice::ReadOnly));
    QMap<QByteArray, QMap<QByteArray, QList<QByteArray>>> blocks; // language, section, keys
    QByteArray language;
    QByteArray section;
    for (QByteArray line : lng.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('$'))
            language = line.mid(1);
        else if (line.startsWith('[')) {
            section = line;
            blocks[language][section];
        } else if (!line.isEmpty()) {
            blocks[language][section].append(LanguageItemKey(line));
            EXPECT_FALSE(LanguageItemValue(line).isEmpty())
                << section.constData() << " " << line.constData();
        }
    }
    const auto english = blocks.value("ENGLISH");
    EXPECT_TRUE(english.contains("[LanguageSource]"));
    EXPECT_TRUE(english.contains("[frmMain]"));
    // The right-to-left block has every text too, so the mirrored windows are seen with
    // real texts.
    for (const QByteArray& other : {QByteArray("GERMAN"), QByteArray("HEBREW")}) {
        EXPECT_EQ(english.keys(), blocks.value(other).keys()) << other.constData();
        for (auto it = english.cbegin(); it != english.cend(); ++it)
            EXPECT_EQ(it.value(), blocks.value(other).value(it.key()))
                << other.constData() << " " << it.key().constData();
    }
    EXPECT_EQ(LoadLngTextW(file, QStringLiteral("german"), QStringLiteral("LanguageSource"),
                  QStringLiteral("TxtMsgDlgConfirm")),
        QStringLiteral("Bestätigen"));
    EXPECT_EQ(LoadLngTextW(file, QStringLiteral("hebrew"), QStringLiteral("ProgressWindow"),
                  QStringLiteral("btCancel-Caption")),
        QStringLiteral("ביטול"))
        << "read in code page 1255";

    // The edition's own texts, in the file of the same grammar beside the language file.
    const QString custom
        = albumen::test::sourceDir() + QStringLiteral("/data/edition/albumen.albumen-sample.lng");
    EXPECT_EQ(LoadLngTextW(custom, QStringLiteral("english"), QStringLiteral("CustomStrings"),
                  QStringLiteral("TxtDynObj")),
        QStringLiteral("Dynamic object"));
    EXPECT_EQ(LoadLngTextW(custom, QStringLiteral("german"), QStringLiteral("CustomStrings"),
                  QStringLiteral("TxtDynObj")),
        QStringLiteral("Dynamisches Objekt"));
    EXPECT_EQ(LoadLngTextW(custom, QStringLiteral("german"), QStringLiteral("CustomStrings"),
                  QStringLiteral("CustomPageTitles")),
        QString());
    TLanguageFileIndex::ClearCache();
}

// Dates, month names and amounts follow the interface language, not the desktop's: a German
// window shows "Dezember" and "1,5", and switching the language switches them, also for a
// language Qt has no translations for.
TEST(QtTranslations, TheDefaultLocaleFollowsTheInterfaceLanguage)
{
    const QLocale before;
    struct Case {
        const char* language;
        QLocale::Language locale;
        const char* number;
        const char* december;
    };
    const Case cases[] = {{"German", QLocale::German, "1,5", "Dezember"},
        {"HEBREW", QLocale::Hebrew, "1.5", "\u05D3\u05E6\u05DE\u05D1\u05E8"},
        {"Thai", QLocale::Thai, "1.5", nullptr}, {"English", QLocale::English, "1.5", "December"},
        {"French", QLocale::French, "1,5", "d\u00E9cembre"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        InstallQtTranslations(QString::fromLatin1(c.language));
        EXPECT_EQ(QLocale().language(), c.locale);
        EXPECT_EQ(QLocale().toString(1.5), QString::fromUtf8(c.number));
        if (c.december) {
            EXPECT_EQ(QLocale().monthName(12), QString::fromUtf8(c.december));
        }
    }
    InstallQtTranslations(QStringLiteral("English"));
    QLocale::setDefault(before);
}

// Qt's own texts (the file dialog, key names in menus, standard buttons) follow the
// interface language and switch with it.
TEST(QtTranslations, FollowTheInterfaceLanguage)
{
    if (!QFileInfo::exists(
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
    const QKeySequence newKey(Qt::CTRL | Qt::Key_N);
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };

    ASSERT_TRUE(InstallQtTranslations(QStringLiteral("German")));
    EXPECT_EQ(newKey.toString(QKeySequence::NativeText), QStringLiteral("Strg+N"));
    EXPECT_EQ(lookIn(), QStringLiteral("Suchen in:"));
    EXPECT_EQ(cancel(), QStringLiteral("Abbrechen"));

    // The German texts give way to the Hebrew ones, not stand beside them.
    ASSERT_TRUE(InstallQtTranslations(QStringLiteral("HEBREW")));
    EXPECT_TRUE(lookIn().contains(QRegularExpression(QStringLiteral("[\u05D0-\u05EA]"))))
        << lookIn().toStdString();
    EXPECT_NE(cancel(), QStringLiteral("Abbrechen"));

    // English, and a language Qt has no texts for, go back to Qt's own English.
    for (const char* language : {"English", "Klingon"}) {
        EXPECT_FALSE(InstallQtTranslations(QString::fromLatin1(language)));
        EXPECT_EQ(newKey.toString(QKeySequence::NativeText), QStringLiteral("Ctrl+N"));
        EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
    }
}

namespace {
using QtTextsInHebrew = albumen::test::HebrewEdition;
} // namespace

// A file dialog's list names a folder's kind with a text Qt's Hebrew translation lacks: the
// language file holds it, and it switches with the language like Qt's own texts.
TEST_F(QtTextsInHebrew, TextsQtLacksComeFromTheLanguageFile)
{
    const QLocale before;
    QTemporaryDir folder;
    const QFileInfo info(folder.path());
    InstallQtTranslations(QStringLiteral("HEBREW"));
    EXPECT_EQ(QFileIconProvider().type(info), QString::fromUtf8("תיקייה"));
    InstallQtTranslations(QStringLiteral("German"));
    EXPECT_EQ(QFileIconProvider().type(info), QStringLiteral("Ordner"));
    InstallQtTranslations(QStringLiteral("English"));
    EXPECT_EQ(QFileIconProvider().type(info), QStringLiteral("Folder"));
    QLocale::setDefault(before);
}
