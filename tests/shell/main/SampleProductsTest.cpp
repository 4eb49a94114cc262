// Every product the new-project assistant offers, made from the sample edition as the build
// packs it: chosen in the assistant, started as a new book, it must be a usable product.

#include "ShellFixture.h"

#include "document/objects/FBObjectTypes.h"
#include "document/pages/FBDoublePage.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/ini/IniFile.h"
#include "shell/main/Assistant.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>

namespace albumen::test {
namespace {

class SampleProducts : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        // The packed edition holds what the build adds (calendar clip-art, styles, scripts).
        RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral(ALBUMEN_EDITION_DIR "/lib"));
    }

    // The request the assistant answers for the product and format positions.
    static TZTNewData choose(int product, int format)
    {
        TfrmAssistant assistant;
        assistant.StartAtProductPage();
        assistant.cbProduct->setCurrentRow(product);
        assistant.btNextPrev->click();
        assistant.cbFormat->setCurrentRow(format);
        assistant.btOK->click();
        EXPECT_EQ(assistant.result(), 1) << product << "/" << format;
        return assistant.Request();
    }

    // The number of double pages holding an object of the kind.
    int pagesWith(int kind) const
    {
        int count = 0;
        for (const auto& doublePage : window->Document()->DoublePages)
            count += doublePage->CountObjectsOfKind(kind) > 0 ? 1 : 0;
        return count;
    }

    // Whether one of the format's layouts holds a text box (for captions).
    static bool hasCaptionLayout(const QString& product, int format)
    {
        const QDir folder(
            QStringLiteral(ALBUMEN_EDITION_DIR "/lib/%1/%2/layout").arg(product).arg(format));
        for (const QString& name : folder.entryList({QStringLiteral("*.data")})) {
            ini::IniFile layout;
            layout.load(folder.filePath(name));
            for (const QString& section : layout.sectionNames())
                if (layout.text(section, QStringLiteral("type")) == QLatin1String("text"))
                    return true;
        }
        return false;
    }
};

TEST_F(SampleProducts, WallCalendarsOpenWithACalendarOnEveryMonthPage)
{
    for (const int format : {0, 1}) { // A4 and A3 wall calendar
        const TZTNewData request = choose(1, format);
        ASSERT_TRUE(window->NewProject(request)) << format << asked.join(u'|').toStdString();
        const TFBEdit& book = *window->Document();
        EXPECT_EQ(book.DoublePages.front()->Kind, dpCover) << format;
        // Twelve month pages after the cover, each with its photo and its calendar.
        EXPECT_EQ(pagesWith(otCalendarium), 12) << format;
        for (std::size_t i = 1; i < book.DoublePages.size(); ++i) {
            EXPECT_EQ(book.DoublePages[i]->CountObjectsOfKind(otCalendarium), 1) << format;
            EXPECT_EQ(book.DoublePages[i]->CountObjectsOfKind(otImage), 1) << format;
        }
        window->Document()->Modified = false;
    }
}

TEST_F(SampleProducts, EveryOfferedProductOpensWithPagesPhotosAndACaptionLayout)
{
    for (int product = 0; product < 2; ++product)
        for (int format = 0; format < 4; ++format) {
            const TAssistantFormat& entry = kAssistantProducts[product].Formats[format];
            if (entry.Id < 0)
                continue;
            const TZTNewData request = choose(product, format);
            ASSERT_TRUE(window->NewProject(request))
                << product << "/" << format << asked.join(u'|').toStdString();
            const TFBEdit& book = *window->Document();
            const std::string what = std::to_string(product) + "/" + std::to_string(format);
            EXPECT_EQ(book.Format, entry.Id) << what;
            EXPECT_GT(pagesWith(otImage), 0) << what;
            EXPECT_TRUE(hasCaptionLayout(request.Product, entry.Id)) << what;
            window->Document()->Modified = false;
        }
}

} // namespace
} // namespace albumen::test
