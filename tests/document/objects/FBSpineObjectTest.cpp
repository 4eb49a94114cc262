/*
 * Checks that a spine object takes its limits, bleed and text box from the "spine" section of the
 * style file, where a row is keyed by page count. Each test writes rows with spineRow first and
 * then creates the object with spine(), since the row is read while the object is being made.
 * Later calls on the layer are judged by the keys they leave in its key store or by the painted
 * pixels.
 */
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "platform/ini/IniFile.h"

#include "ImageObjectFixture.h"

namespace albumen::test {
namespace {

class SpineObject : public ImageObjectFixture {
protected:
    void SetUp() override
    {
        ImageObjectFixture::SetUp();
        edit.StyleFile = std::make_unique<ini::IniFile>();
        // The row must be keyed by the document's own page count, so the key is taken from edit
        // instead of being written out.
        pages = QString::number(edit.GetPageCount());
    }
    void spineRow(const QString& count, const QByteArray& value)
    {
        edit.StyleFile->setValue(QStringLiteral("spine"), count, value);
    }
    TFBSpineObject* spine(
        const QByteArray& position = "213;151.5;10;300;0", const QList<QByteArray>& lines = {})
    {
        TFBObjectIni* keys = addObject(left(), otSpine, position);
        // Extra keys go in before the layer is created, because the layer reads its colour from
        // them at that moment.
        keys->Lines.append(lines);
        auto* layer = static_cast<TFBSpineObject*>(
            CreateLayoutObject<TFBSpineObject>(&edit, dmWorkspace, &view.Layers(), keys));
        keys->Layer = layer;
        return layer;
    }
    QString pages;
};

TEST_F(SpineObject, WidthFollowsTheSpineTableAndHandlesWithinItsLimits)
{
    // The fields of a row are thickness, margin and maximum width, then a bleed. "8;2;30;0" gives
    // a minimum of 8 + 2 x 2 = 12 and a maximum of 30, so a drag to 40 ends at 30 and one to 5
    // ends at 12. At the minimum the width key stays empty.
    struct Case {
        QByteArray row;
        double drag;
        double width;
        QByteArray widthKey;
    };
    const Case cases[] = {
        {"8;2;30;0", 40, 30, "30.000"}, {"8;2;30;0", 5, 12, ""}, {"8;2;30;0", 20, 20, "20.000"},
        {"8;2;0;0", 400, 400, "400.000"}, // no maximum
        {"8;2", 250, 250, "250.000"}, // maximum missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.constData());
        spineRow(pages, c.row);
        TFBSpineObject* s = spine();
        EXPECT_DOUBLE_EQ(s->MinimumWidth(), 12);
        // The position asks for 10, which is below the minimum.
        EXPECT_DOUBLE_EQ(s->WidthMM(), 12); // raised to the minimum
        s->SetBoundsFromHandles(0, 300, c.drag, 151.5, 213);
        EXPECT_DOUBLE_EQ(s->WidthMM(), c.width);
        EXPECT_EQ(s->KeyStore()->GetValue("width"), c.widthKey);
        EXPECT_EQ(s->GetTransformUndoType(3), 34);
    }
}

TEST_F(SpineObject, DynamicBleedAndTextLengthFromTheStyle)
{
    edit.AllowedPageCounts = {pages, QStringLiteral("200")};
    spineRow(pages, "8;2;30;4");
    spineRow(QStringLiteral("200"), "20;2;40;9");
    struct Case {
        const char* mode;
        float bleed;
    };
    // Mode 1 yields half the difference between the two thicknesses, (20 - 8) / 2 = 6. Mode 2
    // takes the fourth field of the current row, 4 and not the 9 of the other count. Mode 0 yields
    // none.
    for (const Case& c : {Case{"1", 6}, Case{"2", 4}, Case{"0", 0}}) {
        SCOPED_TRACE(c.mode);
        edit.StyleFile->setValue(QStringLiteral("spine"), QStringLiteral("dynamicbleed"), c.mode);
        // Called for its side effect: creating the object writes the bleed into the cover's
        // format.
        spine();
        EXPECT_FLOAT_EQ(edit.BookFormat.Kinds[dpCover].DynamicBleed, c.bleed);
    }
    // 300 mm high, horizontal cover bleed 3 mm: 300 - 2 x (3 + 5)
    edit.BookFormat.Kinds[dpCover].BleedX = 3;
    TFBSpineObject* s = spine();
    EXPECT_DOUBLE_EQ(s->TextLength(), 284);
    // The text box is as wide as the thickness of 8; the margins are left out.
    EXPECT_DOUBLE_EQ(s->TextBoxWidth(), 8);
    EXPECT_EQ(s->Orientation(), -1);
}

TEST_F(SpineObject, TypeAndColourKeys)
{
    spineRow(pages, "8;2;30;0");
    TFBSpineObject* s = spine("213;151.5;10;300;0", {"color=#00FF0000"});
    EXPECT_EQ(s->Color(), 0x00FF0000u);
    s->SetType(QStringLiteral("color"));
    EXPECT_EQ(s->KeyStore()->GetValue("type"), "color");
    s->SetColor(0x00123456u);
    EXPECT_EQ(s->KeyStore()->GetValue("color"), "#00123456"); // eight digits always
    s->SetType(QStringLiteral("none"));
    EXPECT_EQ(s->KeyStore()->GetValue("type"), "none");
    s->SetType(QStringLiteral("blue")); // any other type is a colour
    EXPECT_EQ(s->KeyStore()->GetValue("type"), "color");
    s->SetType(QStringLiteral("none"));
    // While the type is "none" a new colour is ignored, so the key keeps the one set before.
    s->SetColor(0xFF00FF00u);
    EXPECT_EQ(s->KeyStore()->GetValue("color"), "#00123456");
    // Six digits are read as well, and the top byte is then zero.
    TFBSpineObject* older = spine("213;151.5;10;300;0", {"color=#FF8000"});
    EXPECT_EQ(older->Color(), 0x00FF8000u);
    TFBSpineObject* none = spine();
    // Without a colour key a marker value comes back, which differs from any colour whose top byte
    // is zero.
    EXPECT_EQ(none->Color(), 0x1FFFFFFFu);
}

TEST_F(SpineObject, TurnedTextRunsAlongTheSpineAndEmptyingWarns)
{
    // A margin of 0 and a thickness of 12 make the minimum equal to the width in the position.
    spineRow(pages, "12;0;30;0");
    TFBSpineObject* s = spine("213;151.5;12;300;0");
    s->SimpleStyle.fontName = QStringLiteral("DejaVu Sans");
    s->SimpleStyle.size = 20;
    s->AssignText(
        QString::fromLatin1(SimpleTextToRtf(QStringLiteral("My Book Title"), s->SimpleStyle)));
    EXPECT_FALSE(s->KeyStore()->Warnings.Contains(wlEmptySpine));
    const Bitmap32 b = paint();
    QRect ink;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if ((b.pixel(x, y) & 0xFF) < 100)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 2 * ink.width()); // the ink stands upright
    EXPECT_TRUE(s->GetBoundingRect().adjusted(-1, -1, 1, 1).contains(ink));

    const QString file = homeFile(s->KeyStore()->Id + QStringLiteral(".text"));
    EXPECT_TRUE(QFile::exists(file));
    s->AssignText(QString());
    // Empty text must leave neither a file nor a data key behind, otherwise the warning for an
    // empty spine would not appear.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(s->KeyStore()->GetValue("data").isEmpty());
    EXPECT_TRUE(s->KeyStore()->Warnings.Contains(wlEmptySpine));
}

TEST_F(SpineObject, PageCountMissingFromTheStyleKeepsTheObjectWithoutText)
{
    // Only a count the document does not have gets a row, so there is no thickness to build a text
    // box from.
    spineRow(QStringLiteral("999"), "8;2;30;0");
    TFBSpineObject* s = spine("213;151.5;0;300;0");
    EXPECT_DOUBLE_EQ(s->BaseWidth(), 0);
    s->SimpleStyle.fontName = QStringLiteral("DejaVu Sans");
    s->AssignText(QString::fromLatin1(SimpleTextToRtf(QStringLiteral("Title"), s->SimpleStyle)));
    EXPECT_FALSE(s->HasTextBox());
    paint(); // no crash, nothing laid out
    EXPECT_FALSE(s->PictureValid);
    // The text itself is kept, so it is not lost merely because the style lacks this page count.
    EXPECT_FALSE(s->Text().isEmpty());
}

} // namespace
} // namespace albumen::test
