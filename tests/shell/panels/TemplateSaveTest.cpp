// What a page offers to be saved as a template, the codes written and the file names.

#include "shell/panels/TemplateSave.h"
#include "document/objects/FBObjectTypes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen {
namespace {

// Each row gives the inputs and the expected list of offered entry indexes, in order; an empty
// list means that nothing can be saved from that page.
TEST(TemplateSaveOffer, EntriesByGroupLayoutKindAndDirection)
{
    struct Case {
        int group, layout, kind;
        bool rtl, leftDouble;
        int layers;
        QList<int> offer;
    };
    // Rows next to each other mostly differ in one input. With group 0 a drop from 9 layers to 3
    // leaves only entry 1. With group 1, kind 1 offers 5 and kind 3 offers 4, and right-to-left
    // swaps the two, while kind 2 offers both sides, or entry 3 alone when leftDouble is set.
    const Case cases[] = {
        {0, 0, 0, false, false, 9, {0, 1, 2}},
        {0, 0, 0, false, false, 3, {1}},
        {0, 1, 0, false, false, 9, {}},
        {0, 2, 0, false, false, 9, {9, 10, 11}},
        {0, 3, 0, false, false, 9, {}},
        {1, 0, 2, false, true, 4, {3}},
        {1, 0, 2, false, false, 4, {4, 5}},
        {1, 0, 1, false, false, 4, {5}},
        {1, 0, 1, true, false, 4, {4}},
        {1, 0, 3, false, false, 4, {4}},
        {1, 0, 3, true, false, 4, {5}},
        {1, 0, 0, false, false, 4, {}},
        {1, 1, 1, false, false, 4, {12}},
        {1, 1, 2, false, false, 4, {4, 5}},
        {1, 2, 2, false, false, 4, {12}},
        {2, 0, 2, false, false, 4, {6, 7, 8}},
        {2, 0, 1, false, false, 4, {8}},
        {2, 0, 1, true, false, 4, {7}},
        {2, 0, 3, true, false, 4, {8}},
        {2, 1, 3, false, false, 4, {13}},
        {2, 3, 0, false, false, 4, {13}},
        {2, 0, 0, false, false, 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            TemplateSaveOffer(c.group, c.layout, c.kind, c.rtl, c.leftDouble, c.layers), c.offer)
            << c.group << " " << c.layout << " " << c.kind << " " << c.rtl;
}

// Codes from 100 up belong to single pages and are mapped to the ordinary codes; for double pages
// the left and right codes may change places.
TEST(TemplateSaveCode, SinglePagesTranslateAndRightToLeftExchangesOnFirstAndLast)
{
    // The mapping is a table, not a subtraction: 100 to 102 lose the hundred, but 103 becomes 4
    // and 104 becomes 7.
    const int single[][2] = {{100, 0}, {101, 1}, {102, 2}, {103, 4}, {104, 7}};
    for (const auto& c : single)
        EXPECT_EQ(TemplateSaveCode(c[0], true, false, 2), c[1]);
    // Reading right to left, 4 and 5 trade places, as do 7 and 8, on kinds 1 and 3 only.
    EXPECT_EQ(TemplateSaveCode(4, false, true, 1), 5);
    EXPECT_EQ(TemplateSaveCode(5, false, true, 3), 4);
    EXPECT_EQ(TemplateSaveCode(7, false, true, 3), 8);
    EXPECT_EQ(TemplateSaveCode(8, false, true, 1), 7);
    EXPECT_EQ(TemplateSaveCode(4, false, true, 2), 4); // middle pages keep their sides
    // Left to right nothing is exchanged, even on a first page.
    EXPECT_EQ(TemplateSaveCode(7, false, false, 1), 7);
}

TEST(TemplateSaveName, StampRepeatsTheMinutesAndTwoSavesInOneSecondGetTwoNames)
{
    const QDateTime at(QDate(2011, 3, 3), QTime(14, 5, 9));
    // Reads as 11 03 03, 14 05 09, and 05 once more for the minutes.
    EXPECT_EQ(TemplateTimeStamp(at), QStringLiteral("11030314050905"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = NewTemplateFileName(dir.path(), QStringLiteral("cv_"), at);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("cv_11030314050905.data")));
    // Only the thumbnail of an earlier save is there: the name is still taken.
    QFile thumb(dir.filePath(QStringLiteral("cv_11030314050905.thumb")));
    // Opening for writing creates an empty file, which is enough, as the name is refused for its
    // existence and not for its content.
    ASSERT_TRUE(thumb.open(QIODevice::WriteOnly));
    thumb.close();
    // A taken name moves the time on by one second: 09 becomes 10, while the repeated minutes stay
    // 05.
    EXPECT_EQ(NewTemplateFileName(dir.path(), QStringLiteral("cv_"), at),
        dir.filePath(QStringLiteral("cv_11030314051005.data")));
}

// Entries are separated by semicolons, caption and code by a bar, and the offer refers to them by
// position from zero.
TEST(TemplateSaveEntries, OfferedIndexesPickEntriesAndFaultyOnesAreLeftOut)
{
    const QString types = QStringLiteral("Whole cover|0;Broken|x;No code;Layout|104;Left|7");
    // Index 1 has a code that is no number, index 2 has none at all and index 9 lies past the end.
    // That leaves 4, 3 and 0, in the order of the offer and not of the text.
    const QList<TTemplateSaveEntry> entries = TemplateSaveEntries(types, {4, 1, 2, 3, 9, 0});
    // Fatal, because the lines below index the list up to 2.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].Caption, QStringLiteral("Left"));
    EXPECT_EQ(entries[0].Code, 7);
    EXPECT_EQ(entries[1].Code, 104);
    EXPECT_EQ(entries[2].Caption, QStringLiteral("Whole cover"));
    EXPECT_EQ(entries[2].Code, 0);
}

// The result lists positions in the layer list. The spine sits at position 4, which appears in no
// row.
TEST(TemplateSaveLayers, EachCodeTakesItsObjectsAndNeverTheSpine)
{
    // backgrounds first, as the overview orders them
    const QList<TTemplateSaveLayer> layers = {{otBackground, 0}, {otBackground, 1}, {otImage, 0},
        {otText, 0}, {otSpine, 0}, {otImage, 1}, {otClipart, 1}};
    struct Case {
        int code, kind;
        bool rtl;
        QList<int> taken;
    };
    // Some codes split the whole between them: 1 and 2 together give the result of 0, and so do 3
    // and 6. On kinds 1 and 3 the side follows the exchange, so 7 on a right-to-left first page
    // takes the objects of side 1, at positions 5 and 6. On kind 2 the direction changes nothing.
    const Case cases[] = {
        {0, 2, false, {0, 1, 2, 3, 5, 6}},
        {100, 2, false, {0, 1, 2, 3, 5, 6}},
        {1, 0, false, {0}},
        {2, 0, false, {1, 2, 3, 5, 6}},
        {3, 2, false, {0, 1}},
        {4, 2, false, {0}},
        {5, 2, false, {1}},
        {5, 1, false, {0}},
        {6, 2, false, {2, 3, 5, 6}},
        {7, 2, false, {2, 3}},
        {8, 2, false, {5, 6}},
        {7, 1, true, {5, 6}},
        {8, 3, true, {2, 3}},
        {7, 2, true, {2, 3}},
        {104, 2, false, {2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateSaveLayers(c.code, layers, c.kind, c.rtl), c.taken)
            << c.code << " " << c.kind << " " << c.rtl;
}

// The result is 0 for the left half, 1 for the right half and -1 for the whole picture.
TEST(TemplateSaveThumb, HalfPageCodesShowTheirHalf)
{
    EXPECT_EQ(TemplateThumbHalf(4, false, false, 2), 0);
    EXPECT_EQ(TemplateThumbHalf(7, false, false, 2), 0);
    EXPECT_EQ(TemplateThumbHalf(5, false, false, 2), 1);
    EXPECT_EQ(TemplateThumbHalf(8, false, false, 2), 1);
    EXPECT_EQ(TemplateThumbHalf(6, false, false, 2), -1);
    EXPECT_EQ(TemplateThumbHalf(3, false, false, 2), -1);
    EXPECT_EQ(TemplateThumbHalf(7, true, false, 2), -1); // a single page is all of it
    // right-to-left first page: the user chose 4 (written 5) and sees the left half
    EXPECT_EQ(TemplateThumbHalf(TemplateSaveCode(4, false, true, 1), false, true, 1), 0);
    // The same holds on the last page: the exchange of the written code is undone, so a chosen 8
    // still shows the right half.
    EXPECT_EQ(TemplateThumbHalf(TemplateSaveCode(8, false, true, 3), false, true, 3), 1);
}

// Covers where the saved source comes from: group 0 takes the data argument, group 1 the source
// argument, and group 2 ignores all three strings.
TEST(TemplateSaveTypeAndSource, BackgroundsKeepTheirOriginAndLayoutsAreCustom)
{
    const struct {
        int group;
        const char *type, *source, *data, *wantType, *wantSource;
    } cases[] = {
        {0, "lib", "{cover}\\sea", "{cover}\\sea_de", "customlib", "{cover}\\sea_de"},
        {1, "image", "/photos/a.jpg", "bg1", "customimage", "/photos/a.jpg"},
        {1, "CustomImage", "/photos/a.jpg", "bg1", "customImage", "/photos/a.jpg"},
        {1, "", "", "", "custom", ""},
        {2, "lib", "x", "y", "custom", ""},
    };
    for (const auto& c : cases) {
        const TTemplateTypeAndSource result
            = TemplateSaveTypeAndSource(c.group, QString::fromLatin1(c.type),
                QString::fromLatin1(c.source), QString::fromLatin1(c.data));
        EXPECT_EQ(result.Type, QString::fromLatin1(c.wantType)) << c.type;
        EXPECT_EQ(result.Source, QString::fromLatin1(c.wantSource)) << c.type;
    }
}

} // namespace
} // namespace albumen
