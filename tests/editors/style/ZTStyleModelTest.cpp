#include "editors/style/ZTStyleModel.h"
#include "imaging/vector/SVGImage.h"

#include <gtest/gtest.h>

#include "StyleEditorFixture.h"

namespace albumen::test {
namespace {

struct Event {
    TSVGStyleSheet* sender;
    QStringList names;
    QStringList values;
};

class StyleModel : public StyleEditorFixture {
protected:
    void SetUp() override
    {
        StyleEditorFixture::SetUp();
        svg = sampleDrawing();
        model.SetCaptionLookup([](const QString& key) -> std::optional<QString> {
            static const QHash<QString, QString> texts{{"title", "Title"},
                {"titlecolour", "Title outline"}, {"title-fill", "Title colour"},
                {"fill", "Colour"}, {"width", "Width"}, {"note", "Notes"}};
            const auto hit = texts.constFind(key);
            return hit == texts.constEnd() ? std::nullopt : std::optional<QString>(*hit);
        });
        model.OnStylesChanged
            = [this](TSVGStyleSheet* sender, const QStringList& names, const QStringList& values) {
                  events.push_back({sender, names, values});
              };
        model.LoadFromSvg(*svg);
    }

    // Captions of the visible rows under the index, in order.
    QStringList shown(const QModelIndex& parent = {}) const
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(parent); ++row)
            rows << model.index(row, 0, parent).data().toString();
        return rows;
    }
    QModelIndex group(const QString& name) const
    {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.NodeOf(model.index(row, 0))->Name == name)
                return model.index(row, 0);
        return {};
    }

    std::unique_ptr<TZTSvg> svg;
    TZTStyleModel model;
    std::vector<Event> events;
};

// "svg" rows at the top level, a linked class merged into the group it names, captions
// from the class-property key falling back to the property's own text, and the rows that
// link, noedit and the partners hide.
TEST_F(StyleModel, GroupsMergedClassesHiddenRowsAndPartners)
{
    EXPECT_EQ(shown(), (QStringList{"Width", "height", "Title", "Notes", "frame"}));
    EXPECT_EQ(shown(group("title")),
        (QStringList{"font-family", "font-size", "font-styleex", "Title colour", "text-anchor",
            "Title outline"}));
    // noedit "font-size,display" hides them and itself
    EXPECT_EQ(shown(group("note")), (QStringList{"Colour"}));
    // the kept substring rule: "stroke-width" in noedit hides "width" too
    EXPECT_EQ(shown(group("frame")), (QStringList{"translatex", "scale"}));
    EXPECT_FALSE(group("secret").isValid()); // noedit=all

    const TZTStyleNode* fill = model.Find("title", "fill");
    ASSERT_TRUE(fill && fill->Partner);
    EXPECT_EQ(fill->Partner->Name, QStringLiteral("fill-opacity"));
    EXPECT_TRUE(fill->Partner->Hidden);
    const TZTStyleNode* anchor = model.Find("title", "text-anchor");
    ASSERT_TRUE(anchor && anchor->Partner);
    EXPECT_EQ(anchor->Partner->Name, QStringLiteral("baseline-anchor"));
    const TZTStyleNode* outline = model.Find("title", "stroke");
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->Sheet->Name, QStringLiteral("titlecolour")); // sender of its edits
    EXPECT_TRUE(model.Find("title", "link")->Hidden);

    // editable: rows with a value and an editor of their kind, in the value column only
    const QModelIndex fillCell = model.IndexOf(fill, TZTStyleModel::ValueColumn);
    EXPECT_TRUE(model.flags(fillCell) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.IndexOf(fill)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(group("title").siblingAtColumn(1)) & Qt::ItemIsEditable);
    EXPECT_EQ(fillCell.data().toString(), QStringLiteral("#FF0000"));
}

TEST_F(StyleModel, CommitWritesTheRowAndItsPartnerAndTellsTheClass)
{
    TZTStyleNode* fill = model.Find("title", "fill");
    model.Commit(*fill, "#00FF00", QStringLiteral("1"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sender, svg->FindStyleSheet("title"));
    EXPECT_EQ(events[0].names, (QStringList{"fill", "fill-opacity"}));
    EXPECT_EQ(events[0].values, (QStringList{"#00FF00", "1"}));
    EXPECT_EQ(fill->Value, QStringLiteral("#00FF00"));
    EXPECT_EQ(fill->Partner->Value, QStringLiteral("1"));
    // without a partner value the partner's own goes along
    model.Commit(*fill, "#0000FF");
    EXPECT_EQ(events[1].values, (QStringList{"#0000FF", "1"}));
    TZTStyleNode* outline = model.Find("title", "stroke");
    model.Commit(*outline, "#123456");
    EXPECT_EQ(events[2].sender, svg->FindStyleSheet("titlecolour"));
    EXPECT_EQ(events[2].names, QStringList{"stroke"});
}

TEST_F(StyleModel, MalformedValuesShowEmptyAndNeverThrow)
{
    TSVGImage odd;
    odd.SetStyleText(QStringLiteral(".odd{font-size:abc;fill:#zz;width:;scale:x1;display:maybe}"));
    EXPECT_NO_THROW(model.LoadFromSvg(odd));
    const QModelIndex odd0 = group("odd");
    ASSERT_TRUE(odd0.isValid());
    QStringList values;
    for (int row = 0; row < model.rowCount(odd0); ++row)
        values << model.index(row, 1, odd0).data().toString();
    EXPECT_EQ(values, (QStringList{"", "#zz", "", "", "maybe"}));
    // an empty value cannot be edited
    EXPECT_FALSE(model.Find("odd", "width")->Editable());
}

// The sample calendar's month page: the weekend boxes join the day boxes' group with the
// borders locked, and the empty boxes are not offered at all.
TEST_F(StyleModel, SampleCalendarLinksWeekendsAndHidesEmptyBoxes)
{
    TZTSvg calendar;
    calendar.LoadFromFile(sourceDir() + QStringLiteral("/data/calendar/calendar.svg"));
    model.SetCaptionLookup({});
    model.LoadFromSvg(calendar);
    EXPECT_EQ(
        shown(), (QStringList{"caltitle", "calhead", "calcell", "calday", "calsunday", "calnote"}));
    // calcell's own fill and the weekend's fill (captioned by its class); borders locked
    EXPECT_EQ(shown(group("calcell")), (QStringList{"fill", "calweekend"}));
    EXPECT_EQ(model.Find("calcell", "fill")->Sheet, calendar.FindStyleSheet("calcell"));
}

} // namespace
} // namespace albumen::test
