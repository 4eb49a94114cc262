// The window report's look at the columns of a form: the boxes beside captions that start at
// one place start at one place too.

#include "controls/WindowReport.h"
#include "controls/ImageList.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolbarButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace albumen {
namespace {

// A row placed by hand: a caption at `captionX`, its box at `boxX`.
void row(QWidget* parent, const QString& caption, int captionX, int boxX, int y)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(captionX, y + 3, boxX - captionX - 4, 18);
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("edit") + caption.left(caption.indexOf(u':')));
    box->setGeometry(boxX, y, 150, 22);
}

QStringList columnFindings(QWidget* window)
{
    QStringList found;
    for (const QString& line : InspectWindow(window)) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        if (record.value(QStringLiteral("kind")).toString() == QLatin1String("column"))
            found << record.value(QStringLiteral("widget")).toString();
    }
    return found;
}

TEST(WindowReport, BoxesOfOneFormColumnStartAtOnePlace)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> build;
        QStringList expected; // the boxes named as standing out of their column
    };
    const Case cases[] = {
        {"a column placed by hand",
            [](QWidget* w) {
                row(w, QStringLiteral("Name:"), 10, 140, 10);
                row(w, QStringLiteral("City:"), 10, 140, 40);
            },
            {}},
        // The street's caption pushed its own box on, as the German address page did.
        {"one box pushed on",
            [](QWidget* w) {
                row(w, QStringLiteral("Name:"), 10, 140, 10);
                row(w, QStringLiteral("Street:"), 10, 170, 40);
                row(w, QStringLiteral("City:"), 10, 140, 70);
            },
            {QStringLiteral("editStreet")}},
        // Two columns side by side, each with its own place for the boxes.
        {"two columns",
            [](QWidget* w) {
                row(w, QStringLiteral("Left:"), 10, 80, 10);
                row(w, QStringLiteral("Top:"), 240, 300, 10);
                row(w, QStringLiteral("Width:"), 10, 80, 40);
                row(w, QStringLiteral("Height:"), 240, 300, 40);
            },
            {}},
        // Two group boxes are two forms: each keeps its own place.
        {"two group boxes",
            [](QWidget* w) {
                auto* first = new QGroupBox(w);
                first->setGeometry(0, 0, 400, 60);
                row(first, QStringLiteral("Name:"), 10, 100, 20);
                auto* second = new QGroupBox(w);
                second->setGeometry(0, 70, 400, 60);
                row(second, QStringLiteral("Code:"), 10, 160, 20);
            },
            {}},
        // A form laid out row by row, each row a layout of its own: the boxes start where
        // each caption ends.
        {"rows laid out apart",
            [](QWidget* w) {
                auto* rows = new QVBoxLayout(w);
                for (const char* caption : {"File:", "Transfer code:"}) {
                    auto* line = new QHBoxLayout;
                    line->addWidget(new QLabel(QString::fromLatin1(caption), w));
                    auto* box = new QComboBox(w);
                    box->setObjectName(QStringLiteral("box%1").arg(rows->count()));
                    line->addWidget(box, 1);
                    rows->addLayout(line);
                }
            },
            {QStringLiteral("box1")}},
        {"a form layout",
            [](QWidget* w) {
                auto* form = new QFormLayout(w);
                form->addRow(QStringLiteral("File:"), new QComboBox(w));
                form->addRow(QStringLiteral("Transfer code:"), new QLineEdit(w));
                form->addRow(QStringLiteral("Copies:"), new QSpinBox(w));
            },
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QWidget window;
            window.setObjectName(QStringLiteral("frmForm"));
            window.setFixedSize(480, 160);
            c.build(&window);
            if (direction == Qt::RightToLeft) {
                // Mirrored as the language source mirrors a form placed by hand.
                window.setLayoutDirection(direction);
                for (QWidget* child : window.findChildren<QWidget*>())
                    if (!child->parentWidget()->layout())
                        child->move(child->parentWidget()->width() - child->geometry().right() - 1,
                            child->y());
            }
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_EQ(columnFindings(&window), c.expected) << (direction == Qt::RightToLeft);
        }
    }
}

// A caption made to wrap that holds one word longer than its line is cut, though its height
// holds every line: the word runs out of the label.
TEST(WindowReport, AWordLongerThanAWrappedLabelsLineIsCut)
{
    const std::pair<const char*, bool> cases[]
        = {{"Transfer code:", false}, {"Übertragungscode:", true}};
    for (const auto& [text, cut] : cases) {
        QWidget window;
        window.setObjectName(QStringLiteral("frmSupport"));
        auto* label = new QLabel(QString::fromUtf8(text), &window);
        label->setObjectName(QStringLiteral("labTransferCode"));
        label->setWordWrap(true);
        label->resize(label->fontMetrics().horizontalAdvance(QStringLiteral("Transfer code:")),
            3 * label->fontMetrics().lineSpacing());
        bool found = false;
        for (const QString& line : InspectWindow(&window))
            found = found || line.contains(QLatin1String("\"kind\":\"cut\""));
        EXPECT_EQ(found, cut) << text;
    }
}

// A column of pictures in a list stands under its caption in both directions: a delegate
// that draws at the cell's left edge is right from left to right and, in a wide column read
// from the right, far from the caption the header puts at the right.
class PictureAtTheLeftEdge : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(
        QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        if (index.column() == 1)
            p->fillRect(QRect(option.rect.left() + 3, option.rect.top() + 2, 12, 12), Qt::black);
    }
};

TEST(WindowReport, APictureColumnStandsUnderItsCaption)
{
    struct Case {
        Qt::LayoutDirection direction;
        bool ownDelegate;
        bool found;
    };
    const Case cases[] = {{Qt::LeftToRight, true, false}, {Qt::RightToLeft, true, true},
        {Qt::RightToLeft, false, false}, {Qt::LeftToRight, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.ownDelegate);
        QWidget window;
        window.setLayoutDirection(c.direction);
        window.resize(420, 200);
        auto* list = new QTreeWidget(&window);
        list->setObjectName(QStringLiteral("lvTemplates"));
        list->setGeometry(0, 0, 420, 200);
        list->setColumnCount(2);
        list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Alignment")});
        list->setColumnWidth(0, 100);
        list->header()->setStretchLastSection(true);
        if (c.ownDelegate)
            list->setItemDelegate(new PictureAtTheLeftEdge(list));
        for (int i = 0; i < 3; ++i) {
            auto* item = new QTreeWidgetItem(list, {QStringLiteral("Heading %1").arg(i)});
            if (!c.ownDelegate) {
                QPixmap picture(12, 12);
                picture.fill(Qt::black);
                item->setIcon(1, QIcon(picture));
            }
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QStringList found;
        for (const QString& line : InspectWindow(&window))
            if (line.contains(QLatin1String("\"kind\":\"iconcolumn\"")))
                found << line;
        EXPECT_EQ(!found.isEmpty(), c.found) << found.join(u'\n').toStdString();
    }
}

// Each picture a button shows comes with its mirror image's, by which the check tells the
// pictures that point a way; a picture that is its own mirror image points none. Back and
// next come as a pair, each the other's mirror image, also where one of them is greyed (the
// row at its first item) and where our tool bar draws them from its list.
TEST(WindowReport, ButtonPicturesComeWithTheirMirrorImages)
{
    QWidget window;
    const auto drawn = [](const QPolygon& shape) {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setBrush(Qt::black);
        painter.drawPolygon(shape);
        return picture;
    };
    const auto button = [&](const QString& name, const QImage& picture, int x) {
        auto* b = new QToolButton(&window);
        b->setObjectName(name);
        b->setIcon(QIcon(QPixmap::fromImage(picture)));
        b->setIconSize(QSize(16, 16));
        b->setGeometry(x, 0, 24, 24);
        return b;
    };
    const QImage back = drawn(QPolygon({{12, 2}, {12, 14}, {3, 8}}));
    button(QStringLiteral("btPrev"), back, 0)->setEnabled(false);
    button(QStringLiteral("btNext"), back.mirrored(true, false), 30);
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::black);
    button(QStringLiteral("btStop"), square, 60);
    TImageList images(16, 16);
    images.Add(back);
    images.Add(back.mirrored(true, false));
    images.Add(square);
    auto* bar = new TZTToolBar(&window);
    bar->setGeometry(0, 30, 100, 28);
    bar->SetImages(&images);
    for (const auto& [name, index] : {std::pair{"tbBack", 0}, {"tbForward", 1}, {"tbHome", 2}}) {
        auto* b = new TZTToolbarButton(bar);
        b->setObjectName(QLatin1String(name));
        b->SetImageIndex(index);
    }
    window.resize(100, 60);
    window.show();
    bar->ArrangeButtons();
    QMap<QString, QStringList> pictures;
    for (const QString& line : InspectWindow(&window)) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        if (record.value(QStringLiteral("kind")).toString() == QLatin1String("icon"))
            pictures[record.value(QStringLiteral("widget")).toString().section(u'/', -1)]
                = record.value(QStringLiteral("detail")).toString().split(u' ');
    }
    ASSERT_EQ(pictures.keys(),
        (QStringList{QStringLiteral("btNext"), QStringLiteral("btPrev"), QStringLiteral("tbBack"),
            QStringLiteral("tbForward")}));
    for (const auto& [a, b] : {std::pair{"btPrev", "btNext"}, std::pair{"tbBack", "tbForward"}}) {
        EXPECT_EQ(pictures[QLatin1String(a)].at(0), pictures[QLatin1String(b)].at(1)) << a;
        EXPECT_EQ(pictures[QLatin1String(a)].at(1), pictures[QLatin1String(b)].at(0)) << a;
    }
}

} // namespace
} // namespace albumen
