// The window report's look at the columns of a form: the boxes beside captions that start at
// one place start at one place too.

#include "controls/WindowReport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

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

} // namespace
} // namespace albumen
