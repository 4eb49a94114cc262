// Every filtered box of the program, in its own window, with text typed, pasted and dropped:
// a paste or drop is taken whole or refused whole, so that nothing reaches an order or a
// setting other than what the person copied.

#include "../../ordering/wizard/WizardFixture.h"
#include "controls/FilterEdit.h"
#include "controls/colour/ZTColorPick.h"
#include "ordering/support/EmergencyDialog.h"
#include "shell/settings/TfrmSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

namespace albumen::test {
namespace {

using FilteredBoxes = WizardFixture;

// Puts each sample text into its box in three ways and compares the text and the count of refusals
// afterwards. Typing is filtered character by character, whereas a paste or a drop is taken or
// refused as one piece.
TEST_F(FilteredBoxes, EveryBoxTakesAPasteOrADropWholeOrRefusesItWhole)
{
    // The windows are created but not executed, since their boxes can be found by name and sent
    // events without a modal loop.
    auto wizard = OpenWizard();
    ASSERT_TRUE(wizard->Ready()) << messages.join(u',').toStdString();
    TfrmSettings settings;
    settings.chkbProxyUse->setChecked(true); // the port box takes input with the proxy on
    TZTColorPick colour;
    TfrmEmergency support;
    const QList<QWidget*> windows{wizard.get(), &settings, &colour, &support};
    // Searches the windows in the order of the list and returns the first box with that object
    // name, at any depth. A name that no window has gives nullptr, which stops the test at the
    // assertion below.
    const auto box = [&](const char* name) -> TFilterEdit* {
        for (QWidget* window : windows)
            if (auto* found = window->findChild<TFilterEdit*>(QString::fromLatin1(name)))
                return found;
        return nullptr;
    };
    // Every filtered box there is appears in the table below.
    QStringList boxes;
    // Gathers the names from the windows themselves, so that a filtered box added to one of them
    // later fails the last check until the table has a row for it.
    for (QWidget* window : windows)
        for (TFilterEdit* edit : window->findChildren<TFilterEdit*>())
            boxes << edit->objectName();
    boxes.sort();

    // The two results differ by design. "O'Neill" typed into the last name leaves "ONeill", but
    // pasted it leaves the box as it was. The phone box is more lenient with blanks: "030 1234" is
    // pasted as "0301234", while the dot in "030.1234" has the paste refused.
    const struct {
        const char* box;
        QString text;
        QString typed; // each refused character left out with a beep
        const char* pasted; // a paste and a drop alike; nullptr: refused whole
    } cases[] = {
        {"editICompany", QStringLiteral("Berg & Söhne (Fotos) GmbH"),
            QStringLiteral("Berg & Söhne (Fotos) GmbH"), "Berg & Söhne (Fotos) GmbH"},
        {"editIStreet", QStringLiteral("Hauptstraße 12a"), QStringLiteral("Hauptstraße 12a"),
            "Hauptstraße 12a"},
        {"editICity", QStringLiteral("Frankfurt am Main"), QStringLiteral("Frankfurt am Main"),
            "Frankfurt am Main"},
        {"editILastName", QStringLiteral("Müller-Lüdenscheidt"),
            QStringLiteral("Müller-Lüdenscheidt"), "Müller-Lüdenscheidt"},
        {"editILastName", QStringLiteral("O'Neill"), QStringLiteral("ONeill"), nullptr},
        {"editIFirstName", QStringLiteral("Anne Sophie"), QStringLiteral("Anne Sophie"),
            "Anne Sophie"},
        {"editIFirstName", QStringLiteral("R2D2"), QStringLiteral("RD"), nullptr},
        {"editIZipCode", QStringLiteral("10115"), QStringLiteral("10115"), "10115"},
        {"editIZipCode", QStringLiteral("1O10"), QStringLiteral("110"), nullptr},
        {"editIZipCode", QStringLiteral("D-10115"), QStringLiteral("10115"), nullptr},
        {"editIEmail", QStringLiteral("anna.berg_1@example.com"),
            QStringLiteral("anna.berg_1@example.com"), "anna.berg_1@example.com"},
        {"editIEmail", QStringLiteral("anna+photos@example.com"),
            QStringLiteral("annaphotos@example.com"), nullptr},
        {"editIEmail", QStringLiteral("anna@example.com "), QStringLiteral("anna@example.com"),
            nullptr},
        {"editIPhone", QStringLiteral("+49 (30) 12-34/5"), QStringLiteral("+49(30)12-34/5"),
            "+49(30)12-34/5"},
        {"editIPhone", QStringLiteral("030 1234"), QStringLiteral("0301234"), "0301234"},
        {"editIPhone", QStringLiteral("030.1234"), QStringLiteral("0301234"), nullptr},
        {"editIPhone", QStringLiteral("0301234 ext 5"), QStringLiteral("03012345"), nullptr},
        {"editKey1", QStringLiteral("ab1c"), QStringLiteral("AB1C"), "AB1C"},
        {"editKey2", QStringLiteral("x-y"), QStringLiteral("X-Y"), "X-Y"},
        {"editKey3", QStringLiteral("q"), QStringLiteral("Q"), "Q"},
        {"editKey4", QStringLiteral("z9"), QStringLiteral("Z9"), "Z9"},
        {"editKey5", QStringLiteral("k"), QStringLiteral("K"), "K"},
        {"editProxyPort", QStringLiteral("8080"), QStringLiteral("8080"), "8080"},
        {"editProxyPort", QStringLiteral("80 80"), QStringLiteral("8080"), nullptr},
        {"editProxyPort", QStringLiteral(":3128"), QStringLiteral("3128"), nullptr},
        {"editHTMLCode", QStringLiteral("#ff8800"), QStringLiteral("#FF8800"), "#FF8800"},
        {"editHTMLCode", QStringLiteral("ff 88 00"), QStringLiteral("FF8800"), nullptr},
        {"editHTMLCode", QStringLiteral("#ff880g"), QStringLiteral("#FF880"), nullptr},
        {"feditTransferCode", QStringLiteral("albumenhelpme"), QStringLiteral("ALBUMENHELPME"),
            "ALBUMENHELPME"},
        {"feditTransferCode", QStringLiteral("albumen-help"), QStringLiteral("ALBUMENHELP"),
            nullptr},
    };
    QStringList covered;
    for (const auto& c : cases) {
        TFilterEdit* edit = box(c.box);
        ASSERT_NE(edit, nullptr) << c.box;
        covered << edit->objectName();
        for (const char* how : {"type", "paste", "drop"}) {
            SCOPED_TRACE(std::string(c.box) + " " + how + " \"" + c.text.toStdString() + "\"");
            edit->clear();
            // Read back after clearing and not assumed to be empty, so the expectations below hold
            // even if a box keeps some text of its own.
            const QString old = edit->text();
            edit->setFocus();
            // The count is not reset between the rounds, so each check compares it with this
            // starting value.
            const int refused = edit->RefusedCount();
            if (std::string_view(how) == "type") {
                // each character as the platform delivers it (QTest knows ASCII keys only)
                for (const QChar character : c.text) {
                    // The character travels in the event's text and the key code is left unknown,
                    // which also works for letters such as ü and ß.
                    QKeyEvent press(
                        QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
                    QApplication::sendEvent(edit, &press);
                }
                EXPECT_EQ(edit->text().toStdString(), (old + c.typed).toStdString());
                // A refusal is expected when a character was dropped, but not when the box merely
                // changed the case. "ab1c" becoming "AB1C" counts as accepted, while "80 80"
                // becoming "8080" must raise the count. Blanks typed into the phone box count as
                // refused too, although a paste may contain them.
                EXPECT_EQ(edit->RefusedCount() > refused,
                    c.typed != c.text && c.typed != c.text.toUpper());
                continue;
            }
            if (std::string_view(how) == "paste") {
                QApplication::clipboard()->setText(c.text);
                // Pastes with the shortcut, so the box's key handling is part of the test and not
                // just its paste function.
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                // The drag and drop events store a pointer to this object, so it has to live until
                // both have been sent.
                QMimeData data;
                data.setText(c.text);
                // A drop follows a drag that entered the box, so the enter event is sent first,
                // with the same data and position.
                QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(edit, &enter);
                QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(edit, &drop);
            }
            // A null entry in the table means that the whole text is refused; otherwise the entry
            // is the exact text the box must hold, after its own changes of case or blanks.
            if (c.pasted) {
                EXPECT_EQ(
                    edit->text().toStdString(), (old + QString::fromUtf8(c.pasted)).toStdString());
                EXPECT_EQ(edit->RefusedCount(), refused) << "no beep";
            } else {
                // Nothing of the text may remain, not even the part before the first refused
                // character: "#ff880g" must not leave "#FF880" behind.
                EXPECT_EQ(edit->text().toStdString(), old.toStdString()) << "refused whole";
                // One refusal for the whole piece, however many characters are at fault: "0301234
                // ext 5" has three refused letters and still adds just one.
                EXPECT_EQ(edit->RefusedCount(), refused + 1) << "with a beep";
            }
        }
    }
    // Several rows may test the same box, so its name is reduced to one entry here. The list from
    // the windows is not reduced, so two boxes sharing a name would make the comparison fail.
    covered.removeDuplicates();
    covered.sort();
    // Compared as joined text, so that a failure prints both lists and the odd name can be seen.
    EXPECT_EQ(covered.join(u' ').toStdString(), boxes.join(u' ').toStdString());
}

} // namespace
} // namespace albumen::test
