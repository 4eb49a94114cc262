/*
 * Drives the style tree and its dialog as a user would, with simulated keys, clicks and timers, on
 * the fixture's sample drawing and temporary installation. In the tree tests an in-place editor is
 * opened for a class and property, changed, and the resulting OnStylesChanged calls are compared
 * with the expected names and values. The dialog tests queue their actions first, because
 * ExecuteStyleEditor returns only once the dialog has closed, and then check its result and the
 * style text. Configuration and caption sources have to be in place before the tree or form that
 * uses them is built.
 */
#include "editors/style/ZTStyleEditor.h"
#include "controls/DropDown.h"
#include "controls/WindowReport.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTGauge.h"
#include "controls/ZTSpinEdit.h"
#include "editors/style/StyleEdit.h"
#include "editors/style/StyleInPlaceEditors.h"
#include "imaging/vector/SVGImage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "StyleEditorFixture.h"

namespace albumen::test {
namespace {

// One recorded OnStylesChanged call. names and values run in parallel, so values[i] belongs to
// names[i]; a null sender is recorded as an empty name.
struct EditorEvent {
    QString sender;
    QStringList names;
    QStringList values;
};

// Gives each test a shown tree loaded with the sample drawing and a log of what it writes. The log
// grows through a test, so tests look at its last entry or clear it first.
class StyleTree : public StyleEditorFixture {
protected:
    void SetUp() override
    {
        // The base registers the language files, which must happen before the tree is built and
        // loaded, since captions are taken from them.
        StyleEditorFixture::SetUp();
        svg = sampleDrawing();
        tree = std::make_unique<TZTStyleEditor>();
        // Three sizes, which the size list's entry count is checked against later.
        tree->FontSizes = QStringList{"8", "10", "12"};
        tree->OnStylesChanged
            = [this](TSVGStyleSheet* sender, const QStringList& names, const QStringList& values) {
                  events.push_back({sender ? sender->Name : QString(), names, values});
              };
        tree->resize(300, 400);
        tree->show();
        tree->LoadFromSvg(*svg);
    }
    void TearDown() override
    {
        // The tree goes first, while its callback's target and the registered paths still exist.
        // Left to the destructor, events would be destroyed before the tree, as members go in
        // reverse order.
        tree.reset();
        StyleEditorFixture::TearDown();
    }

    // Opens the in-place editor for a property and returns it as the expected class. The result is
    // null if the tree refuses the edit or opens an editor of another class, so callers check it
    // before use.
    template <class Editor>
    Editor* edit(const char* group, const char* name)
    {
        if (!tree->EditNode(
                tree->Model().Find(QString::fromLatin1(group), QString::fromLatin1(name))))
            return nullptr;
        return qobject_cast<Editor*>(tree->Editor());
    }
    // Types into the field and presses Enter.
    static void type(QWidget* field, const QString& text)
    {
        // A combo box is not a line edit itself, so its inner field takes the text; Enter still
        // goes to the outer control. Selecting everything first makes the typed text replace the
        // old value.
        auto* line = qobject_cast<QLineEdit*>(field);
        if (auto* box = qobject_cast<QComboBox*>(field))
            line = box->lineEdit();
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    std::unique_ptr<TZTSvg> svg;
    std::unique_ptr<TZTStyleEditor> tree;
    std::vector<EditorEvent> events;
};

TEST_F(StyleTree, CaptionsComeFromTheLanguageAndTheEditionsOwnFile)
{
    const TZTStyleModel& model = tree->Model();
    // the edition's file overrides the group name; the program's gives the properties
    EXPECT_EQ(model.IndexOf(model.Find("", "width")).data().toString(), QStringLiteral("Width"));
    // The group row has no property of its own to search for, so it is reached as the parent of
    // one of its properties.
    const QModelIndex title = model.IndexOf(model.Find("title", "fill")->Parent);
    EXPECT_EQ(title.data().toString(), QStringLiteral("Heading"));
    // stroke is written in the class titlecolour, yet it is found under title because that class
    // carries link:title. Its caption comes from the linked class's name, not from the property.
    EXPECT_EQ(model.IndexOf(model.Find("title", "stroke")).data().toString(),
        QStringLiteral("Heading outline"));
    EXPECT_EQ(
        model.IndexOf(model.Find("title", "font-size")).data().toString(), QStringLiteral("Size"));
}

// The caption column is as wide as the language's captions need (the window report finds
// none cut), and a narrow edition's column keeps its width.
TEST_F(StyleTree, NoCaptionIsCutAtTheColumnsEdge)
{
    // Each caption becomes the same long text. The drawing is loaded again afterwards, because the
    // load in SetUp ran with the language files' captions.
    tree->Model().SetCaptionLookup([](const QString&) -> std::optional<QString> {
        return QStringLiteral("Hintergrund am Wochenende");
    });
    tree->LoadFromSvg(*svg);
    // The report looks at the controls of a window.
    QWidget window;
    window.resize(tree->size());
    // Changing the parent hides a widget, hence the second show() on the tree before the report is
    // taken.
    tree->setParent(&window);
    window.show();
    tree->show();
    const QStringList report = InspectWindow(&window);
    // Takes the tree back from the window. Otherwise the window would delete it as its child at
    // the end of the test, and the unique_ptr would delete it a second time.
    tree->setParent(nullptr);
    for (const QString& line : report)
        EXPECT_FALSE(line.contains(QLatin1String("\"kind\":\"cut\""))) << line.toStdString();
    EXPECT_GE(tree->columnWidth(TZTStyleModel::CaptionColumn), 110);
}

// The size list as typed: limited to 1..256, "." even under a German locale, "," read.
TEST_F(StyleTree, FontSizeTypedIsLimitedAndWrittenWithAPoint)
{
    ScopedGermanLocale german;
    const std::pair<const char*, const char*> table[]
        = {{"300", "256"}, {"0", "1"}, {"12,5", "12.5"}, {"9", "9"}};
    for (const auto& [typed, written] : table) {
        // Without clearing, an entry from the previous round could satisfy the check below even if
        // this round wrote nothing.
        events.clear();
        auto* box = edit<QComboBox>("title", "font-size");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->count(), 3);
        EXPECT_EQ(box->lineEdit()->maxLength(), 5);
        type(box, QString::fromLatin1(typed));
        ASSERT_FALSE(events.empty()) << typed;
        EXPECT_EQ(events.back().names, QStringList{"font-size"});
        EXPECT_EQ(events.back().values, QStringList{QString::fromLatin1(written)}) << typed;
        tree->setCurrentIndex({}); // ends the edit
    }
    // letters are not taken
    auto* box = edit<QComboBox>("title", "font-size");
    // The editor is opened afresh, so the text starts from the stored value and an "a" could only
    // come from these keys.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("ab"));
    EXPECT_FALSE(box->currentText().contains(u'a'));
}

// The opacity gauge commits live; every event carries the colour first and the opacity
// second, and dragging it to 100 % ends at "1".
TEST_F(StyleTree, OpacityGaugeCommitsLiveWithColourFirst)
{
    auto* cell = edit<TZTColorEdit>("title", "fill");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->OpacityButton()->isVisibleTo(cell));
    EXPECT_DOUBLE_EQ(cell->Opacity(), 0.5);
    // Queued before the click because OpacityClick does not return until the popup has closed. The
    // timer fires while the popup is open, moves the gauge twice and closes it.
    QTimer::singleShot(50, [] {
        auto* popup = qobject_cast<TZTGaugePopup*>(TfmDropDown::Current());
        if (!popup)
            return;
        popup->Gauge()->SetPosition(75);
        popup->Gauge()->SetPosition(100);
        popup->CloseUp();
    });
    cell->OpacityClick();
    // Two moves and the close must give at least three events: the first move writes 75 / 100 =
    // 0.75, and the last event holds the final position, 1.
    ASSERT_GE(events.size(), 3u);
    // The colour is sent along unchanged each time, so a receiver gets the pair complete even
    // though only the opacity moved.
    for (const EditorEvent& event : events) {
        EXPECT_EQ(event.sender, QStringLiteral("title"));
        EXPECT_EQ(event.names, (QStringList{"fill", "fill-opacity"}));
        EXPECT_EQ(event.values.value(0), QStringLiteral("#FF0000"));
    }
    EXPECT_EQ(events.front().values.value(1), QStringLiteral("0.75"));
    EXPECT_EQ(events.back().values.value(1), QStringLiteral("1"));
    // a row without an opacity has no opacity button
    auto* outline = edit<TZTColorEdit>("title", "stroke");
    ASSERT_TRUE(outline);
    EXPECT_FALSE(outline->OpacityButton()->isVisibleTo(outline));
}

// "middle" and "end" select the second horizontal and the third vertical button; a click
// writes both anchors; an unknown anchor selects none.
TEST_F(StyleTree, AlignmentButtonsFollowBothAnchors)
{
    auto* align = edit<TZTAlignmentEdit>("title", "text-anchor");
    ASSERT_TRUE(align);
    // 3 means both button groups are shown, as title has both anchors; a class with a single
    // anchor shows just its own group, as checked further down.
    EXPECT_EQ(align->RowMask(), 3);
    EXPECT_EQ(align->Horizontal(), 1);
    EXPECT_EQ(align->Vertical(), 2);
    // Buttons 0 to 2 are horizontal and the vertical ones start at 3, so this picks the first
    // vertical choice, "start". The horizontal "middle" is written again unchanged.
    align->Button(3)->click();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].names, (QStringList{"text-anchor", "baseline-anchor"}));
    EXPECT_EQ(events[0].values, (QStringList{"middle", "start"}));

    TSVGImage odd;
    // Two unlinked classes with one anchor each, so that each group appears alone.
    odd.SetStyleText(QStringLiteral(".t{text-anchor:centre}\n.v{baseline-anchor:end}"));
    tree->LoadFromSvg(odd);
    align = edit<TZTAlignmentEdit>("t", "text-anchor");
    ASSERT_TRUE(align);
    EXPECT_EQ(align->RowMask(), int(TZTAlignmentEdit::HorizontalGroup));
    EXPECT_EQ(align->Horizontal(), -1);
    align = edit<TZTAlignmentEdit>("v", "baseline-anchor");
    ASSERT_TRUE(align);
    EXPECT_EQ(align->RowMask(), int(TZTAlignmentEdit::VerticalGroup));
    EXPECT_EQ(align->Vertical(), 2);
}

TEST_F(StyleTree, StyleButtonsNumbersAndDisplayWriteTheirFormats)
{
    auto* style = edit<TZTFontStyleEdit>("title", "font-styleex");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->Bits(), 1);
    // Button 1 stands for the bit of value 2. Bit value 1 is already set in the sample, so the
    // click gives 1 + 2 = 3.
    style->Button(1)->click();
    EXPECT_EQ(events.back().values, QStringList{"3"});

    auto* number = edit<TZTSpinEdit>("frame", "translatex");
    ASSERT_TRUE(number);
    EXPECT_DOUBLE_EQ(number->MinValue(), -999);
    type(number, QStringLiteral("-2.5"));
    EXPECT_EQ(events.back().names, QStringList{"translatex"});
    EXPECT_EQ(events.back().values, QStringList{"-2.5"});

    // The sample's only display property is locked by noedit in the class note, so a drawing with
    // an editable one is loaded instead.
    TSVGImage shown;
    shown.SetStyleText(QStringLiteral(".box{display:inline}"));
    tree->LoadFromSvg(shown);
    auto* check = edit<QCheckBox>("box", "display");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isChecked());
    check->click();
    EXPECT_EQ(events.back().values, QStringList{"none"});
}

TEST_F(StyleTree, FontListUsesTheFilterAndPreview)
{
    // Filter and preview are set before the edit begins, as the list is filled for the editor
    // being opened.
    tree->FontFilter = QStringList{"DejaVu Sans", "DejaVu Serif"};
    tree->FontPreview = false;
    auto* fonts = edit<TZTFontComboBox>("title", "font-family");
    ASSERT_TRUE(fonts);
    // An upper bound only: a filtered font that is not installed on the system is missing from the
    // list.
    EXPECT_LE(fonts->count(), 2);
    EXPECT_FALSE(fonts->UseFonts());
    EXPECT_EQ(fonts->maxVisibleItems(), 16);
    EXPECT_TRUE(events.empty()); // opening writes nothing
}

// Esc cancels the edit without writing and is handed on as a signal.
TEST_F(StyleTree, EscapeCancelsAndIsSignalled)
{
    int escapes = 0;
    QObject::connect(tree.get(), &TZTStyleEditor::EscapePressed, [&escapes] { ++escapes; });
    auto* number = edit<TZTSpinEdit>("frame", "scale");
    ASSERT_TRUE(number);
    // The 5 replaces the whole text, so a write on cancel would show up as a value other than the
    // original 1.
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("5"));
    QTest::keyClick(number, Qt::Key_Escape);
    // Lets posted events run first, so that a write delayed until the editor closes would also be
    // caught.
    QCoreApplication::processEvents();
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tree->Model().Find("frame", "scale")->Value, QStringLiteral("1"));
}

// Under a translucent colour the swatch shows the 4-pixel white and light grey squares.
TEST_F(StyleTree, SwatchShowsTheCheckerboardUnderATranslucentColour)
{
    QImage swatch(16, 8, QImage::Format_ARGB32);
    QPainter painter(&swatch);
    // The colour has red in its low byte, so 0x0000FF is pure red. At half opacity the green
    // channel is half the background's: about 127 over white and 102 over a grey of 204, while red
    // stays at 255 over white.
    PaintStyleSwatch(painter, swatch.rect(), 0x0000FF, 0.5, true); // red, half
    painter.end();
    // With 4-pixel squares, x = 1 lies in the first square and x = 5 in the second; y = 5 below is
    // already in the next row, where the order is swapped.
    const QColor onGrey = swatch.pixelColor(1, 1);
    const QColor onWhite = swatch.pixelColor(5, 1);
    EXPECT_NEAR(onWhite.red(), 255, 2);
    EXPECT_NEAR(onWhite.green(), 127, 3);
    EXPECT_NEAR(onGrey.green(), 102, 3);
    EXPECT_EQ(swatch.pixelColor(1, 5), onWhite); // the next row of squares turns round
    // the tree paints malformed values without trouble
    TSVGImage odd;
    odd.SetStyleText(QStringLiteral(".odd{font-size:abc;fill:#zz;fill-opacity:x;text-anchor:q}"));
    tree->LoadFromSvg(odd);
    // grab() renders the tree, which sends these unreadable values through the painting code.
    EXPECT_FALSE(tree->grab().isNull());
}

// Right to left, the button editors sit at the value cell's right end.
TEST_F(StyleTree, RightToLeftPlacesTheButtonEditorsAtTheCellsRightEnd)
{
    tree->setLayoutDirection(Qt::RightToLeft);
    auto* style = edit<TZTFontStyleEdit>("title", "font-styleex");
    ASSERT_TRUE(style);
    const QModelIndex value = tree->Model().IndexOf(tree->Model().Find("title", "font-styleex"), 1);
    // Only the right edges are compared, since the button editor need not be as wide as the cell.
    EXPECT_EQ(style->geometry().right(), tree->visualRect(value).right());
    tree->setLayoutDirection(Qt::LeftToRight);
    // Ends the right-to-left edit, so that the next call opens and places a new editor for the
    // changed direction.
    tree->setCurrentIndex({});
    style = edit<TZTFontStyleEdit>("title", "font-styleex");
    ASSERT_TRUE(style);
    // Left to right, the editor starts 4 pixels before the cell's left edge.
    EXPECT_EQ(style->geometry().left(), tree->visualRect(value).left() - 4);
}

// ---- the dialog ----

class StyleDialog : public StyleEditorFixture {
protected:
    // Runs `act` on the dialog once it is shown.
    static void whenShown(std::function<void(TfrmStyleEditor&)> act)
    {
        // Fires inside the dialog's own event loop, so this has to be called before
        // ExecuteStyleEditor. The action is captured by value because whenShown has returned long
        // before it runs.
        QTimer::singleShot(0, [act] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TfrmStyleEditor*>(window);
                    form && form->isVisible()) {
                    act(*form);
                    return;
                }
        });
    }
};

// OK counts as a result only if something was changed; otherwise the caller gets the same false as
// after Cancel.
TEST_F(StyleDialog, OkWithoutAChangeIsFalse)
{
    auto svg = sampleDrawing();
    QString style = QStringLiteral("untouched");
    whenShown([](TfrmStyleEditor& form) { form.btOK->click(); });
    EXPECT_FALSE(ExecuteStyleEditor(QStringLiteral("Calendar"), *svg, style));
}

TEST_F(StyleDialog, OneEditReturnsTheNewStyleAndLeavesTheDocument)
{
    auto svg = sampleDrawing();
    const QString before = svg->GetStyleText();
    QString style;
    QImage preview;
    QString title;
    whenShown([&](TfrmStyleEditor& form) {
        title = form.windowTitle();
        TZTStyleNode* fill = form.StyleEditor->Model().Find("title", "fill");
        // Commits straight to the model without opening an editor. The second value goes to the
        // partner property, here fill-opacity, and makes the blue fully opaque.
        form.StyleEditor->Model().Commit(*fill, QStringLiteral("#0000FF"), QStringLiteral("1"));
        // The preview is fetched before OK, while the form still exists.
        preview = form.PreviewImage();
        form.btOK->click();
    });
    ASSERT_TRUE(ExecuteStyleEditor(QStringLiteral("Calendar"), *svg, style));
    EXPECT_EQ(title, QStringLiteral("Calendar"));
    // The dialog edits a copy: the caller's drawing keeps its text, and the new style comes back
    // only through the last argument.
    EXPECT_EQ(svg->GetStyleText(), before);
    // Reading the returned text back checks its content without depending on how it is laid out,
    // and shows that the link between the classes survived.
    TSVGImage reread;
    reread.SetStyleText(style);
    ASSERT_TRUE(reread.FindStyleSheet("title"));
    EXPECT_EQ(reread.FindStyleSheet("title")->GetValue("fill"), QStringLiteral("#0000FF"));
    EXPECT_EQ(reread.FindStyleSheet("title")->GetValue("fill-opacity"), QStringLiteral("1"));
    EXPECT_EQ(reread.FindStyleSheet("titlecolour")->GetValue("link"), QStringLiteral("title"));
    // the preview showed the edit at once: the box is blue in the middle
    ASSERT_FALSE(preview.isNull());
    // The box covers the entire drawing, so the middle pixel must lie inside it. The bounds leave
    // room for rendering differences but exclude the original red.
    const QColor middle = preview.pixelColor(preview.width() / 2, preview.height() / 2);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 60);
}

TEST_F(StyleDialog, CancelAndEscapeLeaveTheStyle)
{
    auto svg = sampleDrawing();
    QString style = QStringLiteral("untouched");
    whenShown([](TfrmStyleEditor& form) {
        TZTStyleNode* fill = form.StyleEditor->Model().Find("title", "fill");
        // A real change is made first, so that the false result below comes from Cancel and not
        // from an unchanged style.
        form.StyleEditor->Model().Commit(*fill, QStringLiteral("#0000FF"));
        form.btCancel->click();
    });
    EXPECT_FALSE(ExecuteStyleEditor(QStringLiteral("Calendar"), *svg, style));
    EXPECT_EQ(style, QStringLiteral("untouched"));
    // Esc while an in-place editor has the key closes the dialog as Cancel
    whenShown([](TfrmStyleEditor& form) {
        form.StyleEditor->EditNode(form.StyleEditor->Model().Find("frame", "scale"));
        QWidget* editor = form.StyleEditor->Editor();
        // Without an editor there is nothing to send Esc to; the dialog is closed anyway, as
        // ExecuteStyleEditor would otherwise keep waiting.
        if (!editor) {
            form.btOK->click();
            return;
        }
        QTest::keyClicks(editor, QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    EXPECT_FALSE(ExecuteStyleEditor(QStringLiteral("Calendar"), *svg, style));
    EXPECT_EQ(style, QStringLiteral("untouched"));
}

// The edition's [fonts] section: no preview with ttfpreview=0; an empty size list still
// takes a typed size.
TEST_F(StyleDialog, FontsSectionSetsPreviewAndSizes)
{
    // Replaces the section written in SetUp and drops the loaded configuration, so it must come
    // before the form is constructed.
    configure("ttfpreview=0\r\nsizes=\r\n");
    auto svg = sampleDrawing();
    TfrmStyleEditor form;
    form.SetDocument(*svg);
    EXPECT_FALSE(form.StyleEditor->FontPreview);
    EXPECT_EQ(form.StyleEditor->FontFilter, (QStringList{"Liberation Sans", "DejaVu Serif"}));
    EXPECT_TRUE(form.StyleEditor->FontSizes.isEmpty());
    // three quarters of the screen wide at the designed aspect
    const int screen = QGuiApplication::primaryScreen()->geometry().width();
    // For a screen 1920 wide this gives 1920 * 3 / 4 = 1440, and a height of 1440 * 440 / 640 =
    // 990. One pixel of tolerance allows for rounding.
    EXPECT_EQ(form.width(), screen * 3 / 4);
    EXPECT_NEAR(form.height(), form.width() * 440.0 / 640.0, 1.0);
    form.show();
    ASSERT_TRUE(form.StyleEditor->EditNode(form.StyleEditor->Model().Find("title", "font-size")));
    auto* box = qobject_cast<QComboBox*>(form.StyleEditor->Editor());
    ASSERT_TRUE(box);
    // No sizes are offered, but the field stays editable, and the typed 14 must reach the form's
    // own drawing.
    EXPECT_EQ(box->count(), 0);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("14"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(form.Svg().FindStyleSheet("title")->GetValue("font-size"), QStringLiteral("14"));
    configure("ttfpreview=1\r\n");
    // Only a newly built form is expected to show the new setting; the constructor alone applies
    // it, without a document.
    TfrmStyleEditor withPreview;
    EXPECT_TRUE(withPreview.StyleEditor->FontPreview);
}

} // namespace
} // namespace albumen::test
