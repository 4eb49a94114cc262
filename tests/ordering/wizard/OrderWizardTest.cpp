/*
 * Drives the order wizard through its own widgets: a test opens it, fills boxes, clicks Next or
 * Back and then looks at the current page, the focus and the messages reported. The pages are
 * known by name and run "0", "2", "3", "4", "5"; Next checks a page before leaving it, so a test
 * has to satisfy each one on the way to a later one. The fixture's message list keeps growing,
 * which is why it is cleared before a step whose messages matter. Tests that switch the language
 * in a loop put English back at the end.
 */
#include "WizardFixture.h"
#include "controls/ComponentTag.h"
#include "controls/FilterEdit.h"
#include "controls/WindowReport.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/QtTranslations.h"
#include "ordering/OrderingEntryPoints.h"
#include "ordering/cdburn/CDBurnDialog.h"
#include "ordering/support/EmergencyDialog.h"
#include "ordering/wizard/OrderRules.h"
#include "ordering/wizard/UploadDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>

#include <map>

using namespace albumen;
using namespace albumen::test;

namespace {

using OrderWizard = WizardFixture;

TEST_F(OrderWizard, OpensOnTheInvoicePageWithTheEditionsListsAndLimits)
{
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready()) << messages.join(u',').toStdString();
    // The window size, the opening page and the hidden Back button describe the wizard before any
    // input; later tests rely on it starting on page "0".
    EXPECT_EQ(w->size(), QSize(580, 413));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Order your photo book"));
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("0"));
    EXPECT_FALSE(w->btBack->isVisible());
    EXPECT_EQ(w->btNext->text(), QStringLiteral("&Next >"));
    EXPECT_EQ(w->cbITitle->count(), 3);
    EXPECT_EQ(w->cbICountry->count(), 8);
    EXPECT_EQ(w->cbICountry->itemText(7), QStringLiteral("R\u00e9union"));
    // Format 1 loses the binding at position 2 of the four.
    ASSERT_EQ(w->cb00Binding->count(), 3);
    EXPECT_EQ(w->cb00Binding->itemText(2), QStringLiteral("Lay-flat hardcover"));
    // The item data hold the binding's base position, since list positions shift when an entry is
    // left out: entries 0, 1 and 2 stand for bindings 0, 1 and 3. Code that needs the binding has
    // to read the data, not the list index.
    EXPECT_EQ(w->cb00Binding->itemData(2).toInt(), 3);
    // Product pages are found by a two-digit object name: "00" here for the photo book, "01" for
    // product code 1.
    EXPECT_EQ(w->nbProduct->currentWidget()->objectName(), QStringLiteral("00"));
    EXPECT_EQ(w->nbProduct->height(), 104);
    EXPECT_EQ(w->labStep4->y(), 104 + 6); // the gaps below stay as they were
    EXPECT_FALSE(w->Image->pixmap().isNull());
    EXPECT_TRUE(w->memAGB->isReadOnly());
    EXPECT_TRUE(w->memAGB->toPlainText().contains(QStringLiteral("Terms and conditions")));
    // The instructions still hold their placeholder when the wizard opens, before any order has
    // been priced.
    EXPECT_TRUE(w->memInfo->toPlainText().contains(QStringLiteral("{ORDERVALUE}")));

    const struct {
        QLineEdit* edit;
        int maxLength;
    } limits[] = {{w->editICompany, 64}, {w->editILastName, 32}, {w->editIFirstName, 32},
        {w->editIStreet, 64}, {w->editIZipCode, 16}, {w->editICity, 64}, {w->editIEmail, 64},
        {w->editIPhone, 32}, {w->editKeys[0], 5}, {w->editKeys[4], 5}};
    for (const auto& l : limits)
        EXPECT_EQ(l.edit->maxLength(), l.maxLength) << l.edit->objectName().toStdString();
    // What the filters let through when typed.
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* kept;
    } typing[] = {{w->editILastName, "O'Ne1ll-Smith", "ONell-Smith"},
        {w->editIZipCode, "D-10115", "10115"}, {w->editIEmail, "a b+c@x.de", "abc@x.de"},
        {w->editIPhone, "+49 (30) 12-34/5", "+49(30)12-34/5"}, {w->editKeys[1], "ab1c", "AB1C"}};
    // Typed characters are filtered one at a time, so an unwanted one is dropped and the rest
    // stays: "D-10115" leaves "10115". The coupon box also turns letters to upper case. A paste
    // follows other rules, tested below.
    for (const auto& t : typing) {
        t.edit->clear();
        QTest::keyClicks(t.edit, QString::fromLatin1(t.typed));
        EXPECT_EQ(t.edit->text(), QString::fromLatin1(t.kept)) << t.typed;
    }
    EXPECT_EQ(w->sedit00Quantity->MinValue(), 1);
    EXPECT_EQ(w->sedit00Quantity->MaxValue(), 99);
    EXPECT_EQ(w->sedit00Quantity->Value(), 1);
}

// Every box of the wizard with a maximum length refuses a paste or a drop one character
// too long for it whole, with a beep (an e-mail address of 65 characters would go out
// without its end), and takes one that just fits; the message to the service refuses a
// paste that would make it longer than the service takes.
TEST_F(OrderWizard, APasteTooLongForABoxIsRefusedWhole)
{
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready()) << messages.join(u',').toStdString();
    w->show();
    QList<TFilterEdit*> limited;
    // A new QLineEdit tells Qt's default limit, so the search finds each box that has a smaller
    // limit of its own, without a list of names to keep up to date. Such a box must be a
    // TFilterEdit, because that class counts the refusals.
    for (QLineEdit* edit : w->findChildren<QLineEdit*>())
        if (edit->maxLength() < QLineEdit().maxLength()) {
            auto* filtered = qobject_cast<TFilterEdit*>(edit);
            EXPECT_NE(filtered, nullptr) << edit->objectName().toStdString();
            if (filtered)
                limited << filtered;
        }
    // Eight address boxes and five coupon boxes make 13. The count keeps the loop below from
    // passing merely because the search found too little.
    EXPECT_GE(limited.size(), 13);
    for (TFilterEdit* edit : limited) {
        // The filler has to be a character the box takes, so that the length alone can cause a
        // refusal: digits for the zip code and the phone, a capital letter for the others.
        const QChar accepted = edit == w->editIZipCode || edit == w->editIPhone ? u'1' : u'A';
        for (const char* how : {"paste", "drop"}) {
            // The text that is one too long comes first, then the one that just fits; a coupon box
            // gets 6 characters and then 5.
            for (const int length : {edit->maxLength() + 1, edit->maxLength()}) {
                SCOPED_TRACE(
                    edit->objectName().toStdString() + " " + how + " " + std::to_string(length));
                edit->clear();
                edit->setFocus();
                // The counter runs on over all rounds, so each round compares it with its value
                // just before the paste or drop.
                const int refused = edit->RefusedCount();
                const QString text(length, accepted);
                if (std::string_view(how) == "paste") {
                    QApplication::clipboard()->setText(text);
                    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                } else {
                    QMimeData data;
                    data.setText(text);
                    // The enter event has to go first: QApplication passes a drop on to the widget
                    // that accepted the drag, so a drop sent alone would not reach the box. The
                    // mime data live on the stack until both events are done.
                    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
                    QApplication::sendEvent(edit, &enter);
                    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
                    QApplication::sendEvent(edit, &drop);
                }
                // The box was emptied before, so a refused text must leave it empty and add one to
                // the counter, while a fitting one arrives complete and adds nothing.
                const bool fits = length <= edit->maxLength();
                EXPECT_EQ(edit->text().toStdString(), (fits ? text : QString()).toStdString());
                EXPECT_EQ(edit->RefusedCount(), refused + (fits ? 0 : 1));
            }
        }
    }

    QPlainTextEdit* message = w->memMessage;
    message->setPlainText(QStringLiteral("Hi "));
    message->moveCursor(QTextCursor::End);
    // With "Hi " already there, this is three characters over the limit. The insert is dropped as
    // a whole; a cut would have left the first part behind.
    message->insertPlainText(QString(OrderMessageMaxLength, u'x'));
    EXPECT_EQ(message->toPlainText(), QStringLiteral("Hi ")) << "refused whole";
    const QString address = QStringLiteral("Anna Berg\nHauptstraße 12a\n60311 Frankfurt");
    // Each line break turns into one blank, so the address keeps its length, and it is added
    // behind the "Hi " that the refused insert left in place.
    message->insertPlainText(address);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("Hi ") + QString(address).replace(u'\n', u' '))
        << "its line breaks become blanks";
    message->setPlainText(QString(OrderMessageMaxLength, u'y'));
    EXPECT_EQ(message->toPlainText().size(), OrderMessageMaxLength) << "one that just fits";
}

TEST_F(OrderWizard, RequiredFieldsFollowTitleAndCoupon)
{
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready());
    // One row for each rule of the first page: what is changed after a valid address was filled
    // in, the message expected, and the box that must get the focus.
    const struct {
        const char* what;
        std::function<void(TfrmOrder&)> change;
        const char* message; // empty: the page passes
        // Null for the rows that pass. It is called only when a message is expected, so a new row
        // with a message has to name its box.
        std::function<QWidget*(TfrmOrder&)> focus;
    } cases[] = {
        {"last name blank", [](TfrmOrder& o) { o.editILastName->setText(QStringLiteral("  ")); },
            "MsgFillOut", [](TfrmOrder& o) -> QWidget* { return o.editILastName; }},
        {"company for title 2", [](TfrmOrder& o) { o.cbITitle->setCurrentIndex(2); }, "MsgFillOut",
            [](TfrmOrder& o) -> QWidget* { return o.editICompany; }},
        {"hidden company", [](TfrmOrder& o) { o.cbITitle->setCurrentIndex(0); }, "", nullptr},
        {"company given",
            [](TfrmOrder& o) {
                // The same title as in the failing row, now with a company, shows that the missing
                // name was the reason for the message.
                o.cbITitle->setCurrentIndex(2);
                o.editICompany->setText(QStringLiteral("Lumen GmbH"));
            },
            "", nullptr},
        {"e-mail refused", [](TfrmOrder& o) { o.editIEmail->setText(QStringLiteral("anna@")); },
            "MsgWrongEmail", [](TfrmOrder& o) -> QWidget* { return o.editIEmail; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A passing row leaves the wizard on page "2", so each round returns to the first page.
        // The company is emptied again, or the text of an earlier row could satisfy the rule.
        w->ShowPage(QStringLiteral("0"));
        FillAddress(*w);
        w->editICompany->clear();
        c.change(*w);
        messages.clear();
        w->btNext->click();
        if (*c.message) {
            EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)});
            EXPECT_EQ(w->CurrentPage(), QStringLiteral("0"));
            EXPECT_EQ(w->focusWidget(), c.focus(*w));
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
            // Next goes from "0" straight to "2"; no page "1" comes up on the way.
            EXPECT_EQ(w->CurrentPage(), QStringLiteral("2"));
        }
    }

    // One character in any coupon box makes all five required and tints them.
    w->ShowPage(QStringLiteral("2"));
    // The letter goes into the third box on purpose: the tags and the tint must reach the boxes on
    // both sides of it too.
    QTest::keyClicks(w->editKeys[2], QStringLiteral("a"));
    for (TFilterEdit* key : w->editKeys) {
        // Tag 1 marks a box as required and the pale yellow ground shows it to the user; after the
        // coupon is cleared the tag is 0 again.
        EXPECT_EQ(ComponentTag(key), 1);
        EXPECT_EQ(key->palette().color(QPalette::Base), QColor(255, 255, 225));
    }
    messages.clear();
    w->btNext->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgFillOut")});
    // The focus goes to the first empty box in order, not to the one after the typed letter.
    EXPECT_EQ(w->focusWidget(), w->editKeys[0]);
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("2"));
    // Clearing has to lift the requirement as well as the text. If the tags stayed at 1, five
    // empty boxes would hold the user on this page.
    w->sbtCouponClear->click();
    for (TFilterEdit* key : w->editKeys) {
        EXPECT_EQ(ComponentTag(key), 0);
        EXPECT_TRUE(key->text().isEmpty());
    }
    messages.clear();
    w->btNext->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("3"));
}

TEST_F(OrderWizard, BackSkipsThePageNeverShownAndUnconfirmedPagesStay)
{
    auto w = OpenWizard();
    FillAddress(*w);
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("2"));
    EXPECT_TRUE(w->btBack->isVisible());
    // Back follows the same path as Next: from "2" it returns to "0" without stopping at the page
    // that was skipped.
    w->btBack->click();
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("0"));
    // The address is still in its boxes after going back, so two clicks are enough to get from "0"
    // over "2" to "3".
    w->btNext->click();
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("3"));
    w->btBack->click();
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("2"));
    w->btNext->click();

    messages.clear();
    w->btNext->click(); // data not confirmed
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgConfirmData")});
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("3"));
    w->chkbChecked->setChecked(true);
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("4"));
    messages.clear();
    w->btNext->click(); // terms not accepted
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgConfirmAGB")});
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("4"));
    EXPECT_TRUE(w->btNext->isVisible());
    // True when the folder is missing and also when it exists but is empty: going back and forth,
    // or being stopped at a page, must not write an order.
    EXPECT_FALSE(QFileInfo::exists(path("orders")) && !QDir(path("orders")).isEmpty());
}

TEST_F(OrderWizard, SummaryShowsTheAddressAndThePricedOrder)
{
    auto w = OpenWizard();
    FillAddress(*w);
    w->cbITitle->setCurrentIndex(2);
    w->editICompany->setText(QStringLiteral("Lumen GmbH"));
    w->btNext->click();
    // List position 1 is also base position 1, since the binding left out for this format comes
    // later in the list.
    w->cb00Binding->setCurrentIndex(1); // Hardcover: 24.90 for 24 pages
    w->sedit00Quantity->SetValue(5);
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("3"));
    EXPECT_EQ(w->labSInvoiceData->text(),
        QStringLiteral(
            "Company Lumen GmbH / Anna Berg\r\nHauptstr. 1\r\n10115 Berlin\r\nAustria\r\n"
            "anna.berg@example.com\r\n+49 (30) 1234"));
    // 5 x 24.90 = 124.50; 5 % of it is 6.225, to the even cent 6.22; + 1.95 handling.
    EXPECT_EQ(w->labSUnitPrice2->text(), QStringLiteral("124.50 \u20ac"));
    // taken off the price, so shown with its minus sign; the service reads the amount as ever
    EXPECT_EQ(w->labSDiscount2->text(), QStringLiteral("-6.22 \u20ac"));
    // The same discount appears in two forms: with a minus sign on the page and without it in the
    // text input for the service. A change to the label must not reach the second.
    EXPECT_EQ(w->DescriptionInput().DiscountShown, QStringLiteral("6.22 \u20ac"));
    EXPECT_EQ(w->labSCoupon2->text(), QStringLiteral("0.00 \u20ac"));
    // The discount is taken from the goods alone and the handling fee is added afterwards: 124.50
    // - 6.22 - 0.00 + 1.95 = 120.23.
    EXPECT_EQ(w->labSBestellwert2->text(), QStringLiteral("120.23 \u20ac"));
    EXPECT_EQ(w->labSHandlingFee2->text(), QStringLiteral("1.95 \u20ac"));
}

TEST_F(OrderWizard, AddressTypedOnceComesBackNextTime)
{
    {
        // The inner block ends the first wizard before the second one opens, so the values have to
        // come back through what was saved, not from the old widgets.
        auto w = OpenWizard();
        FillAddress(*w);
        w->cbITitle->setCurrentIndex(2);
        w->editICompany->setText(QStringLiteral("Lumen GmbH"));
        // The last entry of the list, so a wrong or missing saved index would show up as another
        // country.
        w->cbICountry->setCurrentIndex(7);
        w->btNext->click();
        w->btNext->click();
        w->btNext->click(); // page "3" saves even when the data are not confirmed
    }
    auto w = OpenWizard();
    EXPECT_EQ(w->cbITitle->currentIndex(), 2);
    // A restored title of 2 must also bring the company box back, not only its text. The question
    // is put relative to the group box, so it does not depend on the window being on screen.
    EXPECT_TRUE(w->editICompany->isVisibleTo(w->gbInvoice));
    EXPECT_EQ(w->editICompany->text(), QStringLiteral("Lumen GmbH"));
    EXPECT_EQ(w->editILastName->text(), QStringLiteral("Berg"));
    EXPECT_EQ(w->editIFirstName->text(), QStringLiteral("Anna"));
    EXPECT_EQ(w->editIStreet->text(), QStringLiteral("Hauptstr. 1"));
    EXPECT_EQ(w->editIZipCode->text(), QStringLiteral("10115"));
    EXPECT_EQ(w->editICity->text(), QStringLiteral("Berlin"));
    EXPECT_EQ(w->cbICountry->currentIndex(), 7);
    EXPECT_EQ(w->editIEmail->text(), QStringLiteral("anna.berg@example.com"));
    EXPECT_EQ(w->editIPhone->text(), QStringLiteral("+49 (30) 1234"));

    // An INI reader from outside the program reads the file too, so a mistake shared by the
    // program's own writing and reading would still be noticed. The script takes UTF-16 when the
    // file starts with the bytes FF FE and cp1252 otherwise; interpolation is off so that a
    // percent sign stays plain text.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import configparser,sys\n"
                           "c=configparser.ConfigParser(interpolation=None)\n"
                           "c.read_string(open(sys.argv[1],'rb').read().decode('utf-16' if "
                           "open(sys.argv[1],'rb').read(2)==b'\\xff\\xfe' else 'cp1252'))\n"
                           "o=c['order']\n"
                           "print(o['title'],o['country'],o['lastname'],o['zipcode'],o['email'])"),
            UserIniFileName()});
    ASSERT_TRUE(python.waitForFinished(10000));
    // Title and country are stored as list positions, 2 and 7, not as words. Changing the order of
    // either list would give saved addresses another meaning.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
        QStringLiteral("2 7 Berg 10115 anna.berg@example.com"))
        << python.readAllStandardError().toStdString();
}

TEST_F(OrderWizard, WithoutACdWriterTheThreeButtonsStandCentred)
{
    SetOrderCDCommandVisible([] { return true; });
    auto four = OpenWizard();
    // The first wizard stays open with its four buttons while the answer changes for the second,
    // so both rows can be compared side by side.
    SetOrderCDCommandVisible([] { return false; });
    auto three = OpenWizard();
    // Returns left plus right, twice the centre, so nothing is lost by halving: a row from 100 to
    // 299 and one from 150 to 249 both give 399.
    const auto centre = [](const QList<QToolButton*>& buttons) {
        int left = INT_MAX;
        int right = INT_MIN;
        for (QToolButton* b : buttons) {
            left = std::min(left, b->geometry().left());
            right = std::max(right, b->geometry().right());
        }
        return left + right;
    };
    // isHidden() asks for the button's own flag. isVisible() would be false for every button here,
    // because the last page is not the one on show.
    EXPECT_FALSE(four->sbtCDBurn->isHidden());
    EXPECT_TRUE(three->sbtCDBurn->isHidden());
    EXPECT_EQ(centre({three->sbtPrint, three->sbtExplorer, three->sbtUpload}),
        centre({four->sbtPrint, four->sbtExplorer, four->sbtCDBurn, four->sbtUpload}));
}

// In German and Hebrew the wizard speaks the interface language through and through: the
// countries by their names in it, every amount of the summary formatted one way, the terms
// and instructions in it, the long address captions whole, and the last page's buttons on
// the page also when the row stands mirrored.
TEST_F(OrderWizard, GermanAndHebrewWindowsAreWholeAndInOneLanguage)
{
    struct Case {
        const char* language;
        const char* firstCountry;
        const char* termsWord; // a word of the terms in the language
        const char* instructionsWord;
    };
    const Case cases[] = {
        {"German", "Deutschland", "Geltungsbereich", "Bestellwert"},
        {"Hebrew", "\u05D2\u05E8\u05DE\u05E0\u05D9\u05D4", "\u05EA\u05D7\u05D5\u05DC\u05D4",
            "\u05E1\u05DB\u05D5\u05DD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        UseLanguage(c.language);
        auto w = OpenWizard();
        ASSERT_TRUE(w->Ready());

        // A label narrower than its size hint would cut its caption.
        for (const QLabel* label : w->gbInvoice->findChildren<QLabel*>())
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        for (const QWidget* box : std::initializer_list<const QWidget*>{
                 w->editIStreet, w->editIZipCode, w->editICity, w->cbICountry, w->editIPhone})
            EXPECT_TRUE(w->gbInvoice->rect().contains(box->geometry()))
                << box->objectName().toStdString();

        // The page gets its width when it shows; the mirrored row follows its right edge.
        w->ShowPage(QStringLiteral("5"));
        // Lets the event loop run, so that resizing caused by the page change is done before the
        // positions are read.
        QTest::qWait(10);
        const QRect page(QPoint(0, 0), w->Notebook->size());
        for (const QToolButton* button : {w->sbtPrint, w->sbtExplorer, w->sbtUpload})
            EXPECT_TRUE(page.contains(button->geometry()))
                << button->objectName().toStdString() << " at " << button->x();
        w->ShowPage(QStringLiteral("0"));

        EXPECT_EQ(w->cbICountry->itemText(0), QString::fromUtf8(c.firstCountry));
        EXPECT_TRUE(w->memAGB->toPlainText().contains(QString::fromUtf8(c.termsWord)));
        // Finding a word of the language is not enough: an English text left in beside it, or used
        // instead of it, must fail as well.
        EXPECT_FALSE(w->memAGB->toPlainText().contains(QStringLiteral("Terms")));
        EXPECT_TRUE(w->InfoRtf().size() > 0);
        EXPECT_TRUE(w->memInfo->toPlainText().contains(QString::fromUtf8(c.instructionsWord)));
        // The search minds upper and lower case, so a placeholder such as {ORDERVALUE} does not
        // count as English text here.
        EXPECT_FALSE(w->memInfo->toPlainText().contains(QStringLiteral("order")));

        FillAddress(*w);
        w->btNext->click();
        w->sedit00Quantity->SetValue(5);
        w->btNext->click();
        ASSERT_EQ(w->CurrentPage(), QStringLiteral("3"));
        // The default locale supplies the sign, so the amounts must follow the interface language:
        // a comma in German, for example. All five are checked, because a single one formatted
        // another way would make the column inconsistent.
        const QChar point = QLocale().decimalPoint().at(0);
        for (const QLabel* amount : {w->labSUnitPrice2, w->labSHandlingFee2, w->labSCoupon2,
                 w->labSDiscount2, w->labSBestellwert2})
            EXPECT_TRUE(amount->text().contains(point)) << amount->text().toStdString();
        // The service is told the country by the list's own name.
        EXPECT_EQ(w->DescriptionInput().Country, QStringLiteral("Austria"));
        // Shows that the check above means something: the box displays a translated name while the
        // description for the service keeps the English one.
        EXPECT_NE(w->cbICountry->currentText(), QStringLiteral("Austria"));
    }
    // Translators belong to the application, not to the window, so without this the last language
    // would carry over into the tests that follow.
    InstallQtTranslations(QStringLiteral("English"));
}

// The boxes beside the captions of a form start at one place in every language, and every
// caption is whole, also where it is longer in German ("Straße und Hausnummer:",
// "Übertragungscode:") or the form stands mirrored: the wizard's address and product pages,
// the support and send dialogs.
TEST_F(OrderWizard, EveryFormColumnStartsAtOnePlaceAndItsCaptionsAreWhole)
{
    // Keeps only two kinds of finding from the window report, columns that do not line up and
    // captions that are cut. They come back as one text, so an empty string means no fault and a
    // failure prints the faults themselves.
    const auto faults = [](QWidget* window) {
        QStringList found;
        for (const QString& line : InspectWindow(window))
            if (line.contains(QLatin1String("\"kind\":\"column\""))
                || line.contains(QLatin1String("\"kind\":\"cut\"")))
                found << line;
        return found.join(u'\n').toStdString();
    };
    for (const char* language : {"English", "German", "Hebrew"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        // A new wizard for each language, opened after the switch, so that no text or width from
        // the language before remains in it.
        auto w = OpenWizard();
        ASSERT_TRUE(w->Ready());
        EXPECT_EQ(faults(w.get()), "") << "address page";
        FillAddress(*w);
        w->btNext->click();
        ASSERT_EQ(w->CurrentPage(), QStringLiteral("2"));
        EXPECT_EQ(faults(w.get()), "") << "product page";
        // The two dialogs are built inside the loop for the same reason; both are gone before the
        // next language is set.
        TfrmEmergency support;
        support.show();
        EXPECT_EQ(faults(&support), "") << "support";
        TfrmUpload upload;
        upload.show();
        EXPECT_EQ(faults(&upload), "") << "send";
    }
    InstallQtTranslations(QStringLiteral("English"));
}

TEST_F(OrderWizard, MissingPriceListAndUnknownProductOpenNothing)
{
    bool shown = false;
    QTimer watch;
    // Guards against a hang: if ExecuteOrder opened the wizard after all, its modal loop would
    // wait for a user. The timer still fires inside that loop, notes the window and closes it, and
    // the test fails at the check of the flag instead of standing still.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<TfrmOrder*>(QApplication::activeModalWidget())) {
            shown = true;
            w->done(mrCancel);
        }
    });
    watch.start(10);
    SetOrderBookSource([this] { return &book; });

    // A product code without a price list of its own gives the message even though the data folder
    // is in place.
    book.Values.ProductCode = 2;
    EXPECT_FALSE(ExecuteOrder());
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNoPriceList")});
    EXPECT_TRUE(messageTexts.value(0).startsWith(QStringLiteral("There is no price list")));

    book.Values.ProductCode = 1;
    // Now the product is a known one, but the data folder points to an empty place, so its list
    // cannot be found. The message is the same as for the unknown product.
    RegisterVirtualPath(QStringLiteral("data"), path("empty"), VirtualPathCreateFolder);
    messages.clear();
    EXPECT_FALSE(ExecuteOrder());
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNoPriceList")});
    EXPECT_FALSE(shown);

    SetOrderBookSource({}); // no book open: nothing at all
    messages.clear();
    EXPECT_FALSE(ExecuteOrder());
    EXPECT_TRUE(messages.isEmpty());
}

// A book the price list has no price for is never offered at 0: not the format, not the
// binding chosen.
TEST_F(OrderWizard, ABookTheListHasNoPriceForIsNotOffered)
{
    SetOrderBookSource([this] { return &book; });
    // The product has its list, but the list has no entry for this format, so the message differs
    // from the one for a missing list and the wizard does not open.
    book.Values.FormatNumber = 99;
    EXPECT_FALSE(ExecuteOrder());
    EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNoPrice")});
    EXPECT_TRUE(messageTexts.value(0).startsWith(
        QStringLiteral("The price list has no price for this book")));
    EXPECT_FALSE(QFileInfo::exists(path("orders")));

    // The user's copy of the list prices the softcover only (an empty and a zero field).
    ASSERT_TRUE(WriteFileBytes(path("userdata") + QStringLiteral("/prices00.dat"),
        PC1Encrypt("[country]\r\ncount=2\r\n0=Germany;276\r\n1=Austria;40\r\n"
                   "[unitprice1]\r\n24=14.90;;29.90;0.00\r\n",
            SettingsKey)));
    // The row for 24 pages has one field for each base binding: 14.90 for 0, nothing for 1, 29.90
    // for 2 and 0.00 for 3. Format 1 does not offer binding 2, so of the three entries in the box
    // only the first has a usable price. An empty field and a zero both count as no price.
    book.Values.FormatNumber = 1;
    messages.clear();
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready());
    FillAddress(*w);
    w->btNext->click();
    for (int binding : {1, 2}) { // base indexes 1 and 3
        SCOPED_TRACE(binding);
        w->cb00Binding->setCurrentIndex(binding);
        messages.clear();
        // The price is checked on leaving the product page, not when the binding is chosen. The
        // wizard stays there and puts the focus on the box that has to change.
        w->btNext->click();
        EXPECT_EQ(messages, QStringList{QStringLiteral("MsgNoPrice")});
        EXPECT_EQ(w->CurrentPage(), QStringLiteral("2"));
        EXPECT_EQ(w->focusWidget(), w->cb00Binding);
    }
    // Another binding is enough to go on; the earlier refusals leave nothing behind that blocks
    // the page.
    w->cb00Binding->setCurrentIndex(0);
    messages.clear();
    w->btNext->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w->CurrentPage(), QStringLiteral("3"));
    EXPECT_EQ(w->labSUnitPrice2->text(), QStringLiteral("14.90 \u20ac"));
}

TEST_F(OrderWizard, LastPageButtonsHavePicturesAndThePhoneBoxSaysWhatItLeavesOut)
{
    // Set before the wizard opens, so that the CD button is among the four checked.
    SetOrderCDCommandVisible([] { return true; });
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready());
    for (QToolButton* b : {w->sbtPrint, w->sbtExplorer, w->sbtCDBurn, w->sbtUpload}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->iconSize(), QSize(32, 32));
    }
    const QString hint = QStringLiteral(
        "Digits and the signs + - / \\ ( ) only; blanks in a pasted number are left out.");
    EXPECT_EQ(w->editIPhone->toolTip(), hint);
    w->editIPhone->clear();
    w->editIPhone->setFocus();
    // The typed blank is dropped, and the hint comes up at once, without the mouse resting on the
    // box, so the user learns why a key had no effect.
    QTest::keyClicks(w->editIPhone, QStringLiteral("030 1234"));
    EXPECT_EQ(w->editIPhone->text(), QStringLiteral("0301234"));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), hint);
    // A pasted number loses its blanks, as the hint says; a paste with another sign is
    // refused whole, and the hint says why.
    QToolTip::hideText();
    w->editIPhone->clear();
    const int refused = w->editIPhone->RefusedCount();
    QApplication::clipboard()->setText(QStringLiteral("030 1234"));
    QTest::keyClick(w->editIPhone, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->editIPhone->text(), QStringLiteral("0301234"));
    // Leaving out blanks is not a refusal, so the counter must not move.
    EXPECT_EQ(w->editIPhone->RefusedCount(), refused);
    QApplication::clipboard()->setText(QStringLiteral("030.1234"));
    QTest::keyClick(w->editIPhone, Qt::Key_V, Qt::ControlModifier);
    // The dot makes the whole paste fail, and the box keeps the number from the first one. If only
    // the dot had been dropped, the digits would stand there twice.
    EXPECT_EQ(w->editIPhone->text(), QStringLiteral("0301234"));
    EXPECT_EQ(w->editIPhone->RefusedCount(), refused + 1);
    EXPECT_TRUE(QToolTip::isVisible());
    // Writes a picture of the last page for people to look at when the variable names a folder. It
    // checks nothing, so the test's result does not depend on it.
    if (const QString shots = qEnvironmentVariable("ALBUMEN_SCREENSHOT_DIR"); !shots.isEmpty()) {
        WalkToTerms(*w);
        w->btNext->click();
        w->grab().save(shots + QStringLiteral("/order-last-page.png"));
    }
}

TEST_F(OrderWizard, PhotoPageShowsItsOwnProductPage)
{
    book.Values.ProductCode = 1;
    book.Values.FormatNumber = 3;
    book.Values.PageCount = 13;
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready());
    // The product code picks the page, and that page has its own boxes: paper and quantity here
    // instead of the binding.
    EXPECT_EQ(w->nbProduct->currentWidget()->objectName(), QStringLiteral("01"));
    EXPECT_EQ(w->cb01Paper->count(), 3);
    FillAddress(*w);
    w->btNext->click();
    w->cb01Paper->setCurrentIndex(1); // 0.99 a sheet, 6 sheets; no cover template
    w->sedit01Quantity->SetValue(2);
    w->btNext->click();
    // 2 copies x 6 sheets x 0.99 = 11.88. As with the photo book, the label shows the price of all
    // copies.
    EXPECT_EQ(w->labSUnitPrice2->text(), QStringLiteral("11.88 \u20ac"));
}

// The letter a caption underlines, lower case; none without one.
QChar AccessKey(const QString& caption)
{
    // A doubled ampersand is a plain "&" in a Qt caption, so the search jumps over both
    // characters: in "A && &Back" it passes the pair at 2 and finds "b" behind the one at 5. An
    // ampersand at the very end has no letter and ends the search.
    for (qsizetype i = caption.indexOf(u'&'); i >= 0 && i + 1 < caption.size();
         i = caption.indexOf(u'&', i + 2))
        if (caption[i + 1] != u'&')
            return caption[i + 1].toLower();
    return {};
}

// Every captioned button the window shows has a letter of its own; Cancel and Close have
// Esc instead, as in every other window, and the "..." button of a file box belongs to the
// box (it takes no focus).
void ExpectOwnAccessKeys(QWidget& window, const std::string& where)
{
    // Maps each letter to the buttons that claim it. Letters are compared in lower case, as
    // AccessKey returns them, so "&Next" and "&next" would collide.
    std::map<QChar, QStringList> owners;
    // The search also finds buttons on pages not on show; they are passed over, so two pages may
    // use the same letter. The check therefore has to be repeated on each page.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()
            || button->objectName() == QLatin1String("btCancel")
            || button->focusPolicy() == Qt::NoFocus)
            continue;
        const QChar key = AccessKey(button->text());
        EXPECT_FALSE(key.isNull()) << where << ": " << button->objectName().toStdString();
        owners[key] << button->objectName();
    }
    for (const auto& [key, names] : owners)
        EXPECT_EQ(names.size(), 1) << where << ": " << names.join(u',').toStdString();
}

// Alt with the letter, as the keyboard of the language sends it.
void PressAccessKey(QWidget* widget, QChar letter)
{
    // Qt numbers the Latin letter keys by their capital's code, so "n" is sent as 0x4E, Qt::Key_N.
    // A Hebrew letter has no capital and goes out with its own code. The text of the event carries
    // the letter as it is.
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()), QString(letter),
        Qt::AltModifier);
}

// Runs the wizard in the language given as the test's parameter. The language comes from the
// program's own settings file here, not from a switch while the program runs.
class OrderWizardLanguages : public WizardFixture,
                             public ::testing::WithParamInterface<const char*> {
protected:
    // The fixture is set up first, then the file is written, and the cache is cleared last: a
    // language index kept from an earlier test would otherwise hide the new setting.
    void SetUp() override
    {
        WizardFixture::SetUp();
        WriteFileBytes(ProgramFile() + QStringLiteral(".ini"),
            QByteArray("[common]\r\nlanguage=") + GetParam() + "\r\n");
        TLanguageFileIndex::ClearCache();
    }
    // Clears the cache once more after the fixture is gone, so that the next test does not start
    // with this language.
    void TearDown() override
    {
        WizardFixture::TearDown();
        TLanguageFileIndex::ClearCache();
    }
};

TEST_P(OrderWizardLanguages, EveryButtonHasItsOwnAccessKeyAndNextTakesItFromTheCountryBox)
{
    SetOrderCDCommandVisible([] { return true; });
    auto w = OpenWizard();
    ASSERT_TRUE(w->Ready());
    // Access keys work only in the active window, so the test waits until the window really has
    // become active before it sends any.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    FillAddress(*w);
    // A known choice is set and its text kept for comparison, because a combo box with the focus
    // normally takes a typed letter as a search in its list and could change the country.
    w->cbICountry->setCurrentIndex(0);
    const QString country = w->cbICountry->currentText();
    ExpectOwnAccessKeys(*w, "page 0");
    // Alt with Next's letter, the focus in the country box: Next is clicked and the country
    // stays what it was.
    w->cbICountry->setFocus();
    const QChar next = AccessKey(w->btNext->text());
    ASSERT_FALSE(next.isNull());
    PressAccessKey(w->cbICountry, next);
    // A button clicked by its letter shows itself pressed for a moment first.
    const auto reaches = [&w](const char* page) {
        // Checks the page again and again while events are handled and returns as soon as it fits;
        // the 20 seconds are spent only when the page never comes.
        return QTest::qWaitFor(
            [&w, page] { return w->CurrentPage() == QLatin1String(page); }, 20000);
    };
    EXPECT_TRUE(reaches("2"));
    EXPECT_EQ(w->cbICountry->currentText(), country);
    ExpectOwnAccessKeys(*w, "page 2, photo book");
    // Turns to the other product's page by hand, so that its buttons are checked without opening a
    // second book. The photo book page is put back afterwards, because the steps that follow order
    // the book.
    w->nbProduct->setCurrentIndex(1);
    ExpectOwnAccessKeys(*w, "page 2, photo pages");
    w->nbProduct->setCurrentIndex(0);
    // And Back's letter goes back.
    PressAccessKey(w.get(), AccessKey(w->btBack->text()));
    EXPECT_TRUE(reaches("0"));
    w->btNext->click();
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("3"));
    ExpectOwnAccessKeys(*w, "page 3");
    // The confirmation box is ticked by its letter.
    PressAccessKey(w.get(), AccessKey(w->chkbChecked->text()));
    // The box is ticked through its letter alone; the click on Next below passes page "3" only if
    // that worked.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w->chkbChecked->isChecked(); }, 20000));
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("4"));
    ExpectOwnAccessKeys(*w, "page 4");
    // Set directly, since the letter of a check box was already tried on the page before.
    w->chkbAGB->setChecked(true);
    w->btNext->click();
    ASSERT_EQ(w->CurrentPage(), QStringLiteral("5"));
    ExpectOwnAccessKeys(*w, "page 5");
    // The wizard is closed first, so that the dialogs below are looked at on their own.
    w->close();

    // The dialogs the last page opens.
    TfrmUpload upload;
    upload.show();
    ExpectOwnAccessKeys(upload, "upload");
    TfrmCDBurn burn;
    burn.show();
    ExpectOwnAccessKeys(burn, "CD");
}

// One run for each language, with the language as the end of the test's name, so that a failure
// tells at once which one it concerns.
INSTANTIATE_TEST_SUITE_P(EditionLanguages, OrderWizardLanguages,
    ::testing::Values("English", "German", "Hebrew"),
    [](const auto& info) { return std::string(info.param); });

} // namespace
