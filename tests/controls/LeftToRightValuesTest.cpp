#include "controls/WindowReport.h"
#include "controls/ZTCustomComboEdit.h"
#include "foundation/ui/ReadingDirection.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "TestSupport.h"

namespace albumen {
namespace {

// A value that reads from left to right in every language, in the texts a right-to-left
// window shows it in.
struct ValueCase {
    const char* kind;
    QString sentence; // "%1" where the value stands
    QString value;
    // The value as a right-to-left paragraph shows it bare, from left to right on the
    // screen ("" where it holds right-to-left letters, which keep their own order).
    QString shownBare;
    bool alone; // the value alone, as a box holds it
    // A field reads in the direction of its text's first letter: out of order only where
    // that is a right-to-left one.
    bool fieldTurns;
};

const ValueCase kValues[] = {
    {"path", "%1", "/tmp/x/disc.iso", "tmp/x/disc.iso/", true, false},
    {"web address", "%1", "https://www.example.com/albumen/", "/https://www.example.com/albumen",
        true, false},
    {"e-mail address", "%1", "_anna@example.com", "anna@example.com_", true, false},
    {"path inside a Hebrew sentence",
        QString::fromUtf8("\xd7\x94\xd7\xa7\xd7\x95\xd7\x91\xd7\xa5 %1 \xd7\x9c\xd7\x90 "
                          "\xd7\xa0\xd7\x9e\xd7\xa6\xd7\x90"),
        "/home/anna/Trip.bri", "home/anna/Trip.bri/", false, false},
    {"path of Hebrew folders", "%1",
        QString::fromUtf8("/\xd7\xaa\xd7\x9e\xd7\x95\xd7\xa0\xd7\x95\xd7\xaa/2026/x.jpg"), "", true,
        true},
};

// A window as the program's forms are: its boxes made first, then the whole window turned
// to the interface language's direction.
struct ValueWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel* label = new QLabel(window.get());
    QComboBox* combo = new QComboBox(window.get());
    QLineEdit* field = new QLineEdit(window.get());
    TZTCustomComboEdit* folder = new TZTCustomComboEdit(window.get());

    ValueWindow(const ValueCase& c, const QString& shown, bool helped)
    {
        window->resize(600, 140);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(10, 10, 580, 22);
        label->setText(c.sentence.arg(shown));
        combo->setObjectName(QStringLiteral("combo"));
        combo->setGeometry(10, 40, 580, 24);
        field->setObjectName(QStringLiteral("field"));
        field->setGeometry(10, 70, 580, 24);
        folder->setObjectName(QStringLiteral("folder"));
        folder->setGeometry(10, 100, 580, 24);
        for (QWidget* box : {static_cast<QWidget*>(combo), static_cast<QWidget*>(field),
                 static_cast<QWidget*>(folder)})
            box->setVisible(c.alone);
        combo->addItem(c.value);
        field->setText(c.value);
        folder->SetText(c.value);
        if (helped)
            KeepLeftToRight(combo);
        window->setLayoutDirection(Qt::RightToLeft);
    }

    // "widget: detail" of every value the window report finds out of order.
    QStringList Reversed() const
    {
        QStringList found;
        for (const QString& line : InspectWindow(window.get())) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.value("kind").toString() == QLatin1String("reversed"))
                found << o.value("widget").toString() + ": " + o.value("detail").toString();
        }
        return found;
    }
};

QStringList Widgets(const QStringList& findings)
{
    QStringList widgets;
    for (const QString& finding : findings)
        widgets << finding.section(u':', 0, 0);
    return widgets;
}

class LeftToRightValues : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::setLayoutDirection(Qt::RightToLeft); }
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_F(LeftToRightValues, ShownThroughTheHelperTheyReadFromLeftToRightAndStayBare)
{
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.kind);
        const ValueWindow w(c, ShownLeftToRight(c.value), true);
        const QStringList found = w.Reversed();
        EXPECT_EQ(Widgets(found), c.fieldTurns ? QStringList{"field"} : QStringList())
            << found.join(u'\n').toStdString();
        // Only what is shown changes: what the boxes hold is the bare value.
        EXPECT_EQ(w.combo->currentText(), c.value);
        EXPECT_EQ(w.field->text(), c.value);
        EXPECT_EQ(w.folder->Text(), c.value);
    }
}

TEST_F(LeftToRightValues, TheWindowReportNamesThemWhereTheyAreShownBare)
{
    for (const ValueCase& c : kValues) {
        SCOPED_TRACE(c.kind);
        const ValueWindow w(c, c.value, false);
        const QStringList found = w.Reversed();
        QStringList expected{QStringLiteral("label")};
        if (c.alone)
            expected << QStringLiteral("combo");
        if (c.fieldTurns)
            expected << QStringLiteral("field");
        EXPECT_EQ(Widgets(found), expected) << found.join(u'\n').toStdString();
        if (!c.shownBare.isEmpty()) {
            EXPECT_TRUE(found.value(0).endsWith(QStringLiteral("shown as \"%1\"").arg(c.shownBare)))
                << found.value(0).toStdString();
        }
    }
}

TEST(LeftToRightValue, ALeftToRightInterfaceShowsTheBareValue)
{
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(
        ShownLeftToRight(QStringLiteral("/tmp/x/disc.iso")), QStringLiteral("/tmp/x/disc.iso"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(ShownLeftToRight(QStringLiteral("/tmp/x/disc.iso")),
        QString(QChar(0x2066)) + QStringLiteral("/tmp/x/disc.iso") + QChar(0x2069));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace albumen
