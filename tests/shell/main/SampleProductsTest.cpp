// Every product the new-project assistant offers, made from the sample edition as the build
// packs it: chosen in the assistant, started as a new book, it must be a usable product.

#include "ShellFixture.h"

#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectTypes.h"
#include "document/pages/FBDoublePage.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "ordering/OrderPricing.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "ordering/wizard/OrderWizard.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"
#include "shell/main/Assistant.h"
#include "shell/main/Tips.h"
#include "shell/ordering/DocumentOrderBook.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace albumen::test {
namespace {

class SampleProducts : public ShellWindowTest {
protected:
    void prepareSettings() override
    {
        // The packed edition holds what the build adds (calendar clip-art, styles, scripts).
        RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral(ALBUMEN_EDITION_DIR "/lib"));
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

// The open book as the order wizard sees it, with another page count.
class BookWithPageCount : public TDocumentOrderBook {
public:
    BookWithPageCount(TFBEdit& document, int pages) : TDocumentOrderBook(document), pages_(pages) {}
    TOrderBookFacts Facts() const override
    {
        TOrderBookFacts facts = TDocumentOrderBook::Facts();
        facts.PageCount = pages_;
        return facts;
    }

private:
    int pages_;
};

// Every product and format the assistant offers, at every page count its style allows and
// with every binding or paper the order wizard offers for it, has a price above 0 in the
// sample edition's price list.
TEST_F(SampleProducts, EveryOfferedBookIsPricedByTheSamplePriceList)
{
    QStringList messages;
    SetOrderMessageHook([&messages](const QString& key, const QString&, int) { messages << key; });
    SetOrderCDCommandVisible([] { return false; });
    for (int product = 0; product < 2; ++product) {
        TPriceList prices;
        ASSERT_TRUE(prices.Load(QStringLiteral("0%1").arg(product)));
        for (int format = 0; format < 4; ++format) {
            const TAssistantFormat& entry = kAssistantProducts[product].Formats[format];
            if (entry.Id < 0)
                continue;
            ASSERT_TRUE(window->NewProject(AssistantRequest(product, format)));
            TFBEdit& book = *window->Document();
            const QStringList& allowed = book.AllowedPageCounts;
            ASSERT_FALSE(allowed.isEmpty());
            const int step = std::max(
                1, book.StyleValue(QStringLiteral("pages"), QStringLiteral("step")).toInt());
            for (int pages = allowed.first().toInt(); pages <= allowed.last().toInt();
                 pages += step) {
                SCOPED_TRACE(testing::Message() << "product " << product << " format " << entry.Id
                                                << ", " << pages << " pages");
                messages.clear();
                BookWithPageCount order(book, pages);
                TfrmOrder wizard(order);
                ASSERT_TRUE(wizard.Ready()) << messages.join(u',').toStdString();
                QComboBox* choices = product == 0 ? wizard.cb00Binding : wizard.cb01Paper;
                ASSERT_GT(choices->count(), 0);
                for (int i = 0; i < choices->count(); ++i) {
                    choices->setCurrentIndex(i);
                    const TOrderPricingInput input = wizard.PricingInput();
                    EXPECT_TRUE(HasUnitPrice(prices, input)) << choices->itemText(i).toStdString();
                    EXPECT_GT(ProductPrice(prices, input), 0);
                }
            }
            book.Modified = false;
        }
    }
    SetOrderMessageHook({});
    SetOrderCDCommandVisible({});
}

TEST_F(SampleProducts, WallCalendarsOpenWithACalendarOnEveryMonthPage)
{
    for (const int format : {0, 1}) { // A4 and A3 wall calendar
        const TZTNewData request = AssistantRequest(1, format);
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
            const TZTNewData request = AssistantRequest(product, format);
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

// Each new or opened book, also one that follows another of another product (File > New),
// shows its pages with the workspace's own layers: each is its key store's, so it goes with
// the book.
TEST_F(SampleProducts, ABooksPagesShowWithLayersOfTheirOwnObjects)
{
    const auto expectOwnLayers = [this](const char* what) {
        const LayerCollection& layers = window->Document()->View()->Layers();
        int objects = 0;
        for (int i = 0; i < layers.Count(); ++i)
            if (const auto* layer = dynamic_cast<const TFBLayoutObject*>(layers.Items(i))) {
                ++objects;
                EXPECT_EQ(layer->DisplayMode(), dmWorkspace) << what;
                EXPECT_EQ(layer->KeyStore() ? layer->KeyStore()->Layer : nullptr, layer) << what;
            }
        EXPECT_GT(objects, 0) << what;
    };
    ASSERT_TRUE(window->NewProject(AssistantRequest(0, 0)));
    expectOwnLayers("photo book");
    window->Document()->Modified = false;
    ASSERT_TRUE(window->NewProject(AssistantRequest(1, 0)));
    expectOwnLayers("calendar after a photo book");
    saveAs = temp.filePath(QStringLiteral("projects/Calendar.bri"));
    ASSERT_EQ(window->SaveProject(skSaveAs), srDone);
    ASSERT_TRUE(window->OpenProject(saveAs, true));
    expectOwnLayers("opened calendar");
}

class SampleProductsInGerman : public SampleProducts {
protected:
    void prepareSettings() override
    {
        SampleProducts::prepareSettings();
        // Both places the program reads its language from: the windows that attach to the
        // language file read the program's settings, the main window the user's.
        QFile ini(ProgramFile() + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[common]\r\nlanguage=German\r\n");
        ini.close();
        WriteUserIniValue(
            QStringLiteral("common"), QStringLiteral("language"), QStringLiteral("German"));
    }
};

// A product made through the assistant is called by its own word, never a book when it is
// a calendar or a card (the assistant's format page, the bleed tip bar); and a new product
// nobody touched is no changed project: the next File > New asks nothing about saving it,
// while it still counts as unsaved; once touched, it is offered for saving again.
TEST_F(SampleProductsInGerman, ANewProductIsCalledByItsOwnWordAndLeavesWithoutAQuestion)
{
    for (int product = 0; product < 2; ++product)
        for (int format = 0; format < 4; ++format) {
            if (kAssistantProducts[product].Formats[format].Id < 0)
                continue;
            const std::string what = std::to_string(product) + "/" + std::to_string(format);
            {
                TfrmAssistant assistant;
                assistant.StartAtProductPage();
                assistant.cbProduct->setCurrentRow(product);
                assistant.btNextPrev->click();
                EXPECT_EQ(assistant.labFormatDescription->text(),
                    product == 0
                        ? QStringLiteral("Wählen Sie das Format Ihres Buches.")
                        : QStringLiteral("Wählen Sie das Format Ihres Kalenders oder Ihrer Karte."))
                    << what;
            }
            asked.clear();
            ASSERT_TRUE(window->NewProject(AssistantRequest(product, format))) << what;
            EXPECT_TRUE(asked.isEmpty()) << what << ": " << asked.join(u'|').toStdString();
            EXPECT_TRUE(window->Document()->Modified) << what << ": a new book is unsaved";
            QStringList bleed;
            TZTMessageBar* bleedBar = nullptr;
            for (int i = 0; i < window->MessageBar->GetBarCount(); ++i)
                if (TZTMessageBar* bar = window->MessageBar->Bar(i);
                    bar && bar->Id().endsWith(QLatin1String("bleed")))
                    bleed << bar->Caption(), bleedBar = bar;
            ASSERT_EQ(bleed.size(), 1) << what;
            EXPECT_TRUE(bleed[0].startsWith(
                product == 0 ? QStringLiteral("Dieses Buch ") : QStringLiteral("Dieser Kalender ")))
                << what << ": " << bleed[0].toStdString();
            // and so does the tip the bar opens
            events.clear();
            window->MessageBarClick(bleedBar);
            ASSERT_EQ(events.size(), 1) << what;
            const QString tip = events[0].section(u' ', 2);
            EXPECT_EQ(
                tip, product == 0 ? QStringLiteral("tip_bleed") : QStringLiteral("tip_bleed1"))
                << what;
            EXPECT_TRUE(
                ReadTipHtml(tip).contains(product == 0 ? QStringLiteral("dieses Buches")
                                                       : QStringLiteral("dieses Kalenders")))
                << what;
        }
    window->SetCreativeModeUI(true, false);
    window->tbImage->click();
    asked.clear();
    EXPECT_FALSE(window->NewProject(AssistantRequest(0, 0))) << "the question's Cancel";
    EXPECT_EQ(asked.size(), 1) << "a new calendar with a photo frame added is offered for saving";
}

} // namespace
} // namespace albumen::test
