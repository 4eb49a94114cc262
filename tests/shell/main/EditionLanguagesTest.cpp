// Every language the sample edition offers is complete wherever the program reads texts,
// and no menu of a window offers one mnemonic twice.

#include "ShellFixture.h"

#include "controls/WindowReport.h"
#include "document/pages/FBDoublePage.h"
#include "shell/panels/TemplateInsert.h"

#include "document/project/ZTProject.h"
#include "editors/image/TfrmImageEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/text/CodePage.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/LanguageFile.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <map>
#include <set>

namespace albumen::test {
namespace {

QString editionDir()
{
    return sourceDir() + QStringLiteral("/data/edition");
}

QStringList offeredLanguages()
{
    return IniReadString(editionDir() + QStringLiteral("/data/license.ini"),
        QStringLiteral("settings"), QStringLiteral("languages"))
        .split(u';', Qt::SkipEmptyParts);
}

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The blocks of a language file as the reader sees them: language -> "[SECTION] key" ->
// the item's raw value.
using Blocks = std::map<QString, std::map<QString, QByteArray>>;

Blocks readBlocks(const QString& fileName)
{
    Blocks blocks;
    QString language, section;
    for (const QByteArray& raw : fileBytes(fileName).split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.isEmpty())
            continue;
        if (line.startsWith('$')) {
            language = QString::fromLatin1(line.mid(1)).toUpper();
            blocks[language];
            section.clear();
        } else if (line.startsWith('[')) {
            section = QString::fromLatin1(line).toUpper();
        } else if (!language.isEmpty()) {
            const QString key = section + u' ' + QString::fromLatin1(LanguageItemKey(line));
            blocks[language][key.toLower()] = LanguageItemValue(line);
        }
    }
    return blocks;
}

// A value with a word of Latin letters and no letter of the language's own script: an item
// left in English in a language written in another script.
bool untranslated(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    for (const QChar c : text)
        if (c.isLetter() && c.unicode() >= 0x0370)
            return false;
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("\\{[a-z]+\\}|%[a-z]|\\\\[a-z]")));
    return bare.contains(word);
}

TEST(EditionLanguages, EveryOfferedLanguageHasEveryTextOfEveryFile)
{
    const QStringList offered = offeredLanguages();
    ASSERT_EQ(offered,
        (QStringList{
            QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("Hebrew")}));
    // Items that stay in Latin letters in every language: file name prefixes and codes.
    const std::set<QString> latinEverywhere
        = {QStringLiteral("[frmorder] txtorderfileprefix"), QStringLiteral("[ztdialog] infovalue"),
            QStringLiteral("[ztcolorpick] labhtmlcode-caption")};

    // The language files: every offered language has a block with every item any block has,
    // in text its code page can decode.
    for (const QString& name : QDir(editionDir()).entryList({QStringLiteral("*.lng")})) {
        SCOPED_TRACE(name.toStdString());
        const Blocks blocks = readBlocks(editionDir() + u'/' + name);
        std::set<QString> keys;
        for (const auto& [language, items] : blocks)
            for (const auto& item : items)
                keys.insert(item.first);
        for (const QString& language : offered) {
            const auto block = blocks.find(language.toUpper());
            ASSERT_NE(block, blocks.end()) << language.toStdString();
            const int codePage = FindLanguageInfo(language).CodePage;
            for (const QString& key : keys) {
                const auto item = block->second.find(key);
                if (item == block->second.end()) {
                    ADD_FAILURE() << language.toStdString() << " lacks " << key.toStdString();
                    continue;
                }
                QString text;
                EXPECT_NO_THROW(text = DecodeCodePage(item->second, codePage)) << key.toStdString();
                if (FindLanguageInfo(language).RightToLeft && !latinEverywhere.contains(key)) {
                    EXPECT_FALSE(untranslated(text))
                        << language.toStdString() << ' ' << key.toStdString() << ' '
                        << text.toStdString();
                }
            }
        }
    }

    // The files of the language folders the program reads without a fallback (welcome text,
    // tips, image-editor help), in the encoding the program reads; files beside data/ serve a
    // language whose folder lacks them.
    const QString data = editionDir() + QStringLiteral("/data/");
    std::set<QString> files;
    for (const QString& language : offered)
        for (const QString& file :
            QDir(data + QStringLiteral("lang/") + language).entryList(QDir::Files))
            files.insert(file);
    EXPECT_TRUE(files.contains(QStringLiteral("welcome.txt")));
    for (const QString& language : offered)
        for (const QString& file : files) {
            const QString own = data + QStringLiteral("lang/") + language + u'/' + file;
            if (!QFileInfo::exists(own)) {
                EXPECT_TRUE(QFileInfo::exists(data + file))
                    << language.toStdString() << " lacks " << file.toStdString();
                continue;
            }
            const QByteArray english
                = fileBytes(data + QStringLiteral("lang/") + offered.first() + u'/' + file);
            if (!english.isEmpty()) {
                EXPECT_EQ(fileBytes(own).startsWith("\xFF\xFE"), english.startsWith("\xFF\xFE"))
                    << language.toStdString() << ' ' << file.toStdString();
            }
        }

    // The library's category names: one per offered language, in the order of the offer,
    // after the category's id.
    QDirIterator formats(editionDir() + QStringLiteral("/lib"), {QStringLiteral("format.data")},
        QDir::Files, QDirIterator::Subdirectories);
    int categories = 0;
    while (formats.hasNext()) {
        const QString file = formats.next();
        QString section;
        for (const QString& line : QString::fromUtf8(fileBytes(file)).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(u'['))
                section = trimmed;
            else if (section.startsWith(QLatin1String("[categories_")) && trimmed.contains(u';')) {
                ++categories;
                const QStringList names = trimmed.section(u'=', 1).split(u';');
                EXPECT_EQ(names.size(), offered.size() + 1)
                    << file.toStdString() << ": " << trimmed.toStdString();
                for (const QString& name : names)
                    EXPECT_FALSE(name.trimmed().isEmpty())
                        << file.toStdString() << ": " << trimmed.toStdString();
            }
        }
    }
    EXPECT_GT(categories, 0);

    // Every category a template of the library is filed under has its names there: the
    // format description above the template's group folder lists it for that group.
    QDirIterator templates(editionDir() + QStringLiteral("/lib"), {QStringLiteral("*.data")},
        QDir::Files, QDirIterator::Subdirectories);
    while (templates.hasNext()) {
        const QString file = templates.next();
        const QString category
            = IniReadString(file, QStringLiteral("common"), QStringLiteral("category"));
        const QFileInfo info(file);
        const QString group = info.dir().dirName();
        const QString format = info.dir().absolutePath() + QStringLiteral("/../format.data");
        if (category.isEmpty() || !QFileInfo::exists(format) || group == QLatin1String("style"))
            continue;
        const QString section = QStringLiteral("categories_") + group;
        const int count = IniReadString(format, section, QStringLiteral("count")).toInt();
        bool named = false;
        for (int i = 0; i < count && !named; ++i)
            named = IniReadString(format, section, QString::number(i))
                        .startsWith(category + u';', Qt::CaseInsensitive);
        EXPECT_TRUE(named) << file.toStdString() << ": category " << category.toStdString()
                           << " has no names in " << section.toStdString();
    }

    // The help: the first language's pages are index.html; every other language has its own
    // start page with every topic of it.
    static const QRegularExpression topic(QStringLiteral("id=\"([a-z]+)\""));
    QStringList topics;
    for (const auto& m : topic.globalMatch(
             QString::fromUtf8(fileBytes(editionDir() + QStringLiteral("/help/index.html")))))
        topics << m.captured(1);
    EXPECT_FALSE(topics.isEmpty());
    for (const QString& language : offered.mid(1)) {
        const QString page = QString::fromUtf8(fileBytes(editionDir()
            + QStringLiteral("/help/index_") + language.toLower() + QStringLiteral(".html")));
        EXPECT_FALSE(page.isEmpty()) << language.toStdString();
        for (const QString& id : topics)
            EXPECT_TRUE(page.contains(QStringLiteral("id=\"") + id + u'"'))
                << language.toStdString() << " help lacks " << id.toStdString();
    }
}

// The open dialog names a project's product by the edition's custom string of the product
// name its archive comment carries (the product-name table by the id's code): every product
// of the edition has one in every language, the name the assistant offers it by.
TEST(EditionLanguages, EveryProductHasItsNameAmongTheCustomStrings)
{
    const QString custom = editionDir() + QStringLiteral("/albumen.albumen-sample.lng");
    const QStringList products = QDir(editionDir() + QStringLiteral("/lib"))
                                     .entryList({QStringLiteral("[0-9][0-9]")}, QDir::Dirs);
    ASSERT_FALSE(products.isEmpty());
    for (const QString& language : offeredLanguages()) {
        const QStringList names = LoadLngTextW(
            custom, language, QStringLiteral("frmAssistant"), QStringLiteral("TxtProduct"))
                                      .split(u';');
        for (const QString& product : products) {
            const QString key = TZTProject::ProductNameOf(product.toInt(nullptr, 16));
            const QString name
                = LoadLngTextW(custom, language, QStringLiteral("CustomStrings"), key);
            EXPECT_EQ(name, names.value(product.toInt()))
                << language.toStdString() << ' ' << product.toStdString();
        }
    }
}

// Each menu's items by the mnemonic letter they offer.
void expectOneItemPerMnemonic(const QList<QAction*>& actions, const QString& where)
{
    std::map<QChar, QStringList> items;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        const QString text = action->text();
        for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size();
             i = text.indexOf(u'&', i + 2)) {
            if (text[i + 1] != u'&') {
                items[text[i + 1].toLower()] << text;
                break;
            }
        }
        if (QMenu* sub = action->menu())
            expectOneItemPerMnemonic(sub->actions(), where + QStringLiteral(" > ") + text);
    }
    for (const auto& [letter, texts] : items)
        EXPECT_EQ(texts.size(), 1) << where.toStdString() << ": " << texts.join(u'|').toStdString();
}

class MenuMnemonics : public ShellWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    void prepareSettings() override
    {
        const QString language = QString::fromLatin1(GetParam());
        QFile ini(temp.filePath(QStringLiteral("edition/albumen.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=" + language.toLatin1() + "\r\n");
        ini.close();
        WriteUserIniValue(QStringLiteral("common"), QStringLiteral("language"), language);
        TLanguageFileIndex::ClearCache();
    }
};

TEST_P(MenuMnemonics, NoMenuOffersOneLetterTwice)
{
    const QString language = QString::fromLatin1(GetParam());
    ASSERT_FALSE(window->mnuFile->title().startsWith(QStringLiteral("$ERROR")));
    expectOneItemPerMnemonic(window->menuBar()->actions(), language + QStringLiteral(" main"));
    TfrmTextEditor text;
    expectOneItemPerMnemonic(
        text.findChild<QMenuBar*>()->actions(), language + QStringLiteral(" text editor"));
    TfrmImageEdit image;
    expectOneItemPerMnemonic(
        image.findChild<QMenuBar*>()->actions(), language + QStringLiteral(" image editor"));
}

// A window's captions of one language may start alike where the first language's did not:
// Alt with a letter reaches one control of the window, in every language (the insert
// template window had three captions on ע and two on א in Hebrew, two on S in German).
TEST_P(MenuMnemonics, EveryControlOfAWindowHasItsOwnAccessKey)
{
    TZTTemplate background;
    background.SinglePage = true;
    background.TemplateType = QStringLiteral("background");
    TfrmTemplateInsert insert(nullptr, QStringLiteral("Insert"), background, 0, dpMiddle, 24, 2, 3);
    insert.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&insert));
    if (qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            qEnvironmentVariable("ALBUMEN_SCREENSHOTS")
            + QStringLiteral("/insert-template-%1.png").arg(QLatin1String(GetParam())));
    int keys = 0;
    for (const QString& line : InspectWindow(&insert)) {
        const QJsonObject finding = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_NE(finding.value(QStringLiteral("kind")).toString(), QStringLiteral("key"))
            << line.toStdString();
        const QString text = finding.value(QStringLiteral("text")).toString();
        keys += finding.value(QStringLiteral("kind")).toString() == QLatin1String("text")
            && !text.isEmpty();
    }
    EXPECT_GE(keys, 8) << "the window shows its captions";
}

INSTANTIATE_TEST_SUITE_P(EditionLanguages, MenuMnemonics,
    ::testing::Values("English", "German", "Hebrew"),
    [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace albumen::test
