// What a page offers to be saved as a template, the codes written and the file names.

#include "shell/panels/TemplateSave.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace albumen {
namespace {

TEST(TemplateSaveOffer, EntriesByGroupLayoutKindAndDirection)
{
    struct Case {
        int group, layout, kind;
        bool rtl, leftDouble;
        int layers;
        QList<int> offer;
    };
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

TEST(TemplateSaveCode, SinglePagesTranslateAndRightToLeftExchangesOnFirstAndLast)
{
    const int single[][2] = {{100, 0}, {101, 1}, {102, 2}, {103, 4}, {104, 7}};
    for (const auto& c : single)
        EXPECT_EQ(TemplateSaveCode(c[0], true, false, 2), c[1]);
    EXPECT_EQ(TemplateSaveCode(4, false, true, 1), 5);
    EXPECT_EQ(TemplateSaveCode(5, false, true, 3), 4);
    EXPECT_EQ(TemplateSaveCode(7, false, true, 3), 8);
    EXPECT_EQ(TemplateSaveCode(8, false, true, 1), 7);
    EXPECT_EQ(TemplateSaveCode(4, false, true, 2), 4); // middle pages keep their sides
    EXPECT_EQ(TemplateSaveCode(7, false, false, 1), 7);
}

TEST(TemplateSaveName, StampRepeatsTheMinutesAndTwoSavesInOneSecondGetTwoNames)
{
    const QDateTime at(QDate(2011, 3, 3), QTime(14, 5, 9));
    EXPECT_EQ(TemplateTimeStamp(at), QStringLiteral("11030314050905"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = NewTemplateFileName(dir.path(), QStringLiteral("cv_"), at);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("cv_11030314050905.data")));
    // Only the thumbnail of an earlier save is there: the name is still taken.
    QFile thumb(dir.filePath(QStringLiteral("cv_11030314050905.thumb")));
    ASSERT_TRUE(thumb.open(QIODevice::WriteOnly));
    thumb.close();
    EXPECT_EQ(NewTemplateFileName(dir.path(), QStringLiteral("cv_"), at),
        dir.filePath(QStringLiteral("cv_11030314051005.data")));
}

} // namespace
} // namespace albumen
