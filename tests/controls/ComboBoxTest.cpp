/*
 * Drives a combo box with separator rows, a font-family box and an edit with a button through the
 * calls and clicks a form would make. The combo box has two numberings: Qt's row index counts each
 * row, while the selected index that the class adds skips "-" separators, so the tests set one and
 * check the other. Painting is judged from pixels drawn into an image. The font box is held
 * against the output of fc-list, and font tests skip when the tool or the fonts are absent.
 */
#include "controls/ZTComboBox.h"
#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTFontComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "TestSupport.h"

namespace albumen {
namespace {

// What the list does when the user picks a row.
void pick(TZTComboBox& combo, int row)
{
    combo.setCurrentIndex(row);
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the signal has to
    // be sent by hand, after the row has become current.
    emit combo.activated(row);
}

TEST(ZTComboBox, SeparatorChoiceRevertsAndStillFiresChange)
{
    TZTComboBox combo;
    combo.addItems({"A", "-", "B"});
    // Qt makes the first row current when items go into an empty box. Clearing that sets up the
    // case where a separator is picked with no earlier choice to return to.
    combo.setCurrentIndex(-1);
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    pick(combo, 1); // nothing chosen before: the first item
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(changes, 1);
    pick(combo, 2);
    // Row 2 has one separator above it, so its counted index is 1.
    EXPECT_EQ(combo.GetSelectedIndex(), 1);
    pick(combo, 1); // back to "B"
    EXPECT_EQ(combo.currentText(), "B");
    EXPECT_EQ(changes, 3);
}

TEST(ZTComboBox, CountedIndexAndStalePositions)
{
    TZTComboBox combo;
    // Separators stand at rows 0, 3 and 5, so the counted indexes 0, 1, 2 and 3 mean rows 1, 2, 4
    // and 6. A leading separator makes even the first item differ between the two numberings.
    combo.addItems({"-", "A", "B", "-", "C", "-", "D"});
    struct Case {
        int counted;
        const char* item;
    };
    // The order matters: the last case leaves "D" chosen, and the loop after this one relies on
    // that.
    for (const Case& c : {Case{0, "A"}, Case{1, "B"}, Case{2, "C"}, Case{3, "D"}}) {
        ASSERT_TRUE(combo.SetSelectedIndex(c.counted));
        EXPECT_EQ(combo.currentText(), c.item);
        EXPECT_EQ(combo.GetSelectedIndex(), c.counted);
    }
    // Positions from an older settings file that name no item: kept as it was.
    for (const int stale : {4, 40, -1, -7}) {
        // Four items can be chosen, so 4 is the first index past the end although the box has
        // seven rows. A refused index returns false and leaves the selection alone.
        EXPECT_FALSE(combo.SetSelectedIndex(stale));
        EXPECT_EQ(combo.currentText(), "D");
    }
    TZTComboBox empty;
    EXPECT_FALSE(empty.SetSelectedIndex(0));
    EXPECT_EQ(empty.GetSelectedIndex(), -1);
}

TEST(ZTComboBox, ColumnsAndPainting)
{
    EXPECT_EQ(TZTComboBox::FirstColumn("Arial|12 pt"), "Arial");
    EXPECT_EQ(TZTComboBox::ListText("Arial|12 pt"), "Arial 12 pt");
    TZTComboBox combo;
    combo.addItems({"-", "+Heading", "Name|Size"});
    combo.resize(200, 24);
    auto* view = combo.view();
    view->resize(200, 100);
    // A separator row is a silver line across its middle.
    QStyleOptionViewItem option;
    // Takes the palette, font and font metrics from the view. The rectangle is replaced
    // afterwards, because the row is painted into an image and not into the view.
    option.initFrom(view);
    option.rect = QRect(0, 0, 200, 15);
    QImage image(200, 15, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    combo.itemDelegate()->paint(&painter, option, combo.model()->index(0, 0));
    // The painter has to finish before the pixels are read.
    painter.end();
    // The row covers y 0 to 14, so its middle is y 7. The check at y 3 shows that the silver is a
    // line and not a fill.
    EXPECT_EQ(image.pixelColor(100, 7), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(image.pixelColor(100, 3), QColor(0xC0, 0xC0, 0xC0));
    // A text row is at least 15 pixels high and grows with the font, so a large font is not cut
    // off.
    EXPECT_EQ(combo.itemDelegate()->sizeHint(option, combo.model()->index(2, 0)).height(),
        std::max(15, option.fontMetrics.height()));
}

// The columns of a row's ink (dark pixels), or {-1, -1} for a row without text.
std::pair<int, int> inkColumns(const QImage& image, const QRect& row)
{
    // Both stay -1 when no dark pixel is found, which lets the caller tell an empty row from ink
    // in column 0.
    int first = -1, last = -1;
    for (int x = row.left(); x <= row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                // Columns are visited from left to right, so the first hit fixes the left end and
                // each later hit moves the right end. One dark pixel settles a column, hence the
                // break.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The open list of a box in a right-to-left window: every row shows its whole text, at the
// row's right edge and inside it ("No mask or frame" lost its first word and short names
// were drawn outside the list).
TEST(ZTComboBox, RightToLeftRowsShowTheirWholeTextAtTheRightEdge)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    // The window owns the box and passes its layout direction on to it.
    auto* combo = new TZTComboBox(&window);
    const QStringList items{QString::fromUtf8("ללא מסכה או מסגרת"), QStringLiteral("-"),
        QString::fromUtf8("אליפסה"), QString::fromUtf8("לב"), QStringLiteral("Oval|2"),
        QString::fromUtf8("מסגרות פשוטות")};
    combo->addItems(items);
    combo->setGeometry(10, 10, 220, 24);
    window.resize(300, 300);
    window.show();
    QAbstractItemView* view = combo->view();
    // The chosen row's text in black on a light fill: ink is text only.
    QPalette colours = view->palette();
    colours.setColor(QPalette::Highlight, QColor(0xE0, 0xE8, 0xFF));
    // Black is grey 0 and the fill about 232, well on either side of the limit of 128 in
    // inkColumns().
    colours.setColor(QPalette::HighlightedText, Qt::black);
    view->setPalette(colours);
    combo->showPopup();
    ASSERT_TRUE(view->isVisible());
    const QImage image = view->viewport()->grab().toImage();
    // grab() delivers device pixels while visualRect() answers in logical ones. At a ratio of 2, a
    // row 220 wide from x 0 covers pixels 0 to 439.
    const int dpr = int(view->viewport()->devicePixelRatio());
    for (int row = 0; row < items.size(); ++row) {
        if (items[row] == u"-")
            continue;
        SCOPED_TRACE(items[row].toStdString());
        const QRect rect = view->visualRect(combo->model()->index(row, 0));
        const QRect pixels(rect.topLeft() * dpr, rect.size() * dpr);
        const auto [first, last] = inkColumns(image, pixels);
        const int width
            = QFontMetrics(view->font()).horizontalAdvance(TZTComboBox::ListText(items[row]));
        // Stops here for an empty row, since the edge checks below mean nothing with -1.
        ASSERT_GE(first, 0) << "the row shows no text";
        EXPECT_GT(first, pixels.left()) << "ink at the left edge";
        EXPECT_LT(last, pixels.right()) << "ink at the right edge";
        EXPECT_GE(last, pixels.right() - 12 * dpr) << "the text stands at the right edge";
        // Ink is a little narrower than the advance width because glyphs have blank sides, so 4
        // logical pixels are allowed: an advance of 60 needs 56 columns at ratio 1.
        EXPECT_GE(last - first + 1, (width - 4) * dpr) << "the whole text";
    }
    combo->hidePopup();
}

TEST(ZTFontComboBox, ListsTheOutlineFontsOfFontconfig)
{
    const QString fcList = QStandardPaths::findExecutable("fc-list");
    if (fcList.isEmpty())
        GTEST_SKIP() << "fc-list is not installed (Debian package fontconfig)";
    QProcess process;
    process.start(fcList, {":outline=true", "family"});
    ASSERT_TRUE(process.waitForFinished(20000));
    QStringList expected;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        // A font with several family names lists them separated by ","; Qt uses the first.
        const QString first = line.section(u',', 0, 0).trimmed();
        // Drops the empty piece after the final line break and names that differ in case alone.
        if (!first.isEmpty() && !expected.contains(first, Qt::CaseInsensitive))
            expected << first;
    }
    TZTFontComboBox combo;
    QStringList listed;
    for (int i = 0; i < combo.count(); ++i)
        listed << combo.itemText(i);
    // Comparing in both directions catches a family the box lacks as well as one it should not
    // list.
    for (const QString& family : expected)
        EXPECT_TRUE(listed.contains(family, Qt::CaseInsensitive)) << family.toStdString();
    for (const QString& family : listed)
        EXPECT_TRUE(expected.contains(family, Qt::CaseInsensitive)) << family.toStdString();
}

TEST(ZTFontComboBox, FilterAndCaseInsensitiveNames)
{
    TZTFontComboBox combo;
    if (combo.count() == 0)
        GTEST_SKIP() << "no outline fonts installed";
    const QString family = combo.itemText(0);
    int changes = 0;
    combo.OnChange = [&](QObject*) { ++changes; };
    combo.SetFilter({family.toUpper()});
    EXPECT_EQ(combo.count(), 1);
    combo.SetFontName(family.toLower());
    // The name was set in lower case, yet the box answers with the spelling from its own list.
    EXPECT_EQ(combo.FontName(), family);
    EXPECT_GE(changes, 1);
    // A filter that matches nothing leaves the list empty; it does not fall back to all fonts.
    combo.SetFilter({"No Such Font"});
    EXPECT_EQ(combo.count(), 0);
}

TEST(ZTCustomComboEdit, ButtonAndText)
{
    TZTCustomComboEdit edit;
    edit.resize(150, 21);
    int clicks = 0;
    edit.OnButtonClick = [&](QObject* sender) {
        ++clicks;
        EXPECT_EQ(sender, &edit);
    };
    // The edit must be shown, or the button would count as invisible below whatever its width.
    edit.show();
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit.Button()->width(), 21);
    edit.SetButtonWidth(0);
    EXPECT_FALSE(edit.Button()->isVisible());
    edit.setEnabled(false);
    EXPECT_FALSE(edit.Button()->isEnabled());
    edit.SetText("/home/someone/Pictures");
    EXPECT_EQ(edit.property("text").toString(), "/home/someone/Pictures");
}

} // namespace
} // namespace albumen
