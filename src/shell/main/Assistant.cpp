/*
 * Builds the new-project dialog in code and turns the user's choices into a TZTNewData request. A
 * stack of three pages holds the start choice, the product list and the format list; both lists,
 * the pictures and the buttons other than Help and Cancel report to sbtClick, which changes the
 * page, refreshes its content or closes the dialog with a result code. The current rows of the two
 * lists are the shared state: they index kAssistantProducts and the semicolon-separated language
 * texts alike, so table and texts must keep the same order. ExecuteAssistant runs the dialog
 * modally and translates its result code for the caller.
 */
#include "shell/main/Assistant.h"

#include "controls/SpeedButtonEx.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "imaging/photo/PictureLoaders.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace albumen {

// A list row is used directly as an index here, so reordering entries means reordering the
// language texts too. Each product fills four slots, and an Id of -1 marks an unused one that
// cannot be confirmed with OK. Folders begin and end with a backslash because ShowPicture joins
// them without adding one: "{libroot}" + "\00\35\" + "format.png".
const TAssistantProduct kAssistantProducts[2] = {
    {"00", "\\00\\",
        {{35, "\\00\\35\\"}, {0, "\\00\\0\\"}, {52, "\\00\\52\\"}, {24, "\\00\\24\\"}}},
    {"01", "\\01\\", {{0, "\\01\\0\\"}, {2, "\\01\\2\\"}, {37, "\\01\\37\\"}, {-1, ""}}},
};

namespace {

QLabel* label(QWidget* parent, const char* name, bool wrap = true)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(wrap);
    return l;
}

// Empty fields are kept so that later ones hold their position: field 2 of "a;;c" is "c". An index
// past the end gives an empty string, not an error.
QString fieldOf(const QString& text, int index)
{
    return text.split(u';').value(index);
}

} // namespace

// The order matters: LNGSource must be set before the lists are filled, because a row change runs
// through sbtClick to UpdateButtons, which reads its captions from there. The widgets are children
// of the dialog or its pages, so Qt deletes them with it.
TfrmAssistant::TfrmAssistant(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAssistant"));
    setFixedSize(470, 285);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    Image = label(this, "Image", false);
    Image->setFixedWidth(130);
    Image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    body->addWidget(Image);
    body->addWidget(Notebook, 1);
    outer->addLayout(body, 1);

    // Page 0: start.
    auto* start = new QWidget(Notebook);
    auto* startLayout = new QGridLayout(start);
    labText = label(start, "labText");
    labText2 = label(start, "labText2");
    startLayout->addWidget(labText, 0, 0, 1, 2);
    startLayout->addWidget(labText2, 1, 0, 1, 2);
    const auto choice = [&](TTntSpeedButtonEx*& button, const char* name, QLabel*& caption,
                            const char* captionName, int row) {
        button = new TTntSpeedButtonEx(start);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(32, 32);
        caption = label(start, captionName);
        startLayout->addWidget(button, row, 0);
        startLayout->addWidget(caption, row, 1);
        // The lambda copies the pointer's present value, so the button has to be created before
        // this line. sbtClick later compares that pointer with the members to tell the buttons
        // apart.
        connect(button, &QToolButton::clicked, this, [this, button] { sbtClick(button); });
    };
    choice(sbtNew, "sbtNew", labNewProject, "labNewProject", 2);
    choice(sbtOpenOld, "sbtOpenOld", labLastProject, "labLastProject", 3);
    choice(sbtOpen, "sbtOpen", labOpenProject, "labOpenProject", 4);
    sbtNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    sbtOpenOld->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    sbtOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    chkbShowAtStartup = new QCheckBox(start);
    chkbShowAtStartup->setObjectName(QStringLiteral("chkbShowAtStartup"));
    chkbShowAtStartup->setChecked(true);
    startLayout->setRowStretch(5, 1);
    startLayout->addWidget(chkbShowAtStartup, 6, 0, 1, 2);
    startLayout->setColumnStretch(1, 1);
    Notebook->addWidget(start);

    // Pages 1 and 2: product and format.
    const auto choicePage = [&](QLabel*& text, const char* textName, QLabel*& caption,
                                const char* captionName, QLabel*& description,
                                const char* descriptionName, QLabel*& picture,
                                const char* pictureName, QListWidget*& list, const char* listName) {
        auto* page = new QWidget(Notebook);
        auto* grid = new QGridLayout(page);
        text = label(page, textName);
        caption = label(page, captionName);
        description = label(page, descriptionName);
        picture = label(page, pictureName, false);
        picture->setFixedSize(320, 120);
        picture->setAlignment(Qt::AlignCenter);
        picture->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal; eventFilter passes the mouse release on to sbtClick
        // instead.
        picture->installEventFilter(this);
        list = new QListWidget(page);
        list->setObjectName(QString::fromLatin1(listName));
        list->setFixedHeight(64);
        grid->addWidget(text, 0, 0, 1, 2);
        grid->addWidget(picture, 1, 0, 1, 2);
        grid->addWidget(caption, 2, 0);
        grid->addWidget(list, 2, 1);
        grid->addWidget(description, 3, 0, 1, 2);
        grid->setRowStretch(4, 1);
        Notebook->addWidget(page);
        QListWidget* target = list;
        // The signal's row number is dropped because sbtClick reads the rows of both lists itself.
        // Row changes made by code arrive here too, unless the list's signals are blocked.
        connect(list, &QListWidget::currentRowChanged, this, [this, target] { sbtClick(target); });
    };
    choicePage(labText3, "labText3", labProduct, "labProduct", labProductDescription,
        "labProductDescription", imgProduct, "imgProduct", cbProduct, "cbProduct");
    choicePage(labText4, "labText4", labFormat, "labFormat", labFormatDescription,
        "labFormatDescription", imgFormat, "imgFormat", cbFormat, "cbFormat");

    // The buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 8);
    buttons->setSpacing(4);
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btHelp = button("btHelp", QStringLiteral("&Help"));
    btNextPrev = button("btNextPrev", QString());
    btOK = button("btOK", QStringLiteral("OK"));
    btCancel = button("btCancel", QStringLiteral("Cancel"));
    btNextPrev->hide();
    btNextPrev->setEnabled(false);
    btOK->hide();
    btOK->setEnabled(false);
    btOK->setDefault(true);
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btNextPrev);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    outer->addLayout(buttons);
    connect(btCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("assistant")); });
    connect(btOK, &QPushButton::clicked, this, [this] { sbtClick(btOK); });
    connect(btNextPrev, &QPushButton::clicked, this, [this] { sbtClick(btNextPrev); });

    // FormCreate: the edition's own texts.
    LNGSource = TLanguageSource::Attach(this);
    LNGSource->SetDefaultLanguageFile(false);
    LNGSource->SetLanguageFile(ExpandToNativePath(QStringLiteral("{customlng}")));
    LNGSource->ReloadLanguage();
    // The label was created without a text, so it can be read only after ReloadLanguage has run.
    const QString intro = FormatTitle(labText->text());
    labText->setText(intro);
    labText3->setText(FormatTitle(intro));
    labText4->setText(FormatTitle(intro));
    Image->setPixmap(QPixmap::fromImage(
        LoadPictureOrNone(ExpandToNativePath(QStringLiteral("{data}\\assistant.jpg")))
            .scaledToWidth(130, Qt::SmoothTransformation)));
    // No product is chosen yet, so the empty folder selects the picture in the library root
    // itself.
    ShowPicture(imgProduct, QString());
    // Blank names are dropped, so a closing semicolon adds no row: "A;B;" gives two products.
    const QStringList products = Text(QStringLiteral("TxtProduct")).split(u';', Qt::SkipEmptyParts);
    // The table knows two products; names beyond it have nothing to start.
    cbProduct->addItems(products.mid(0, 2));
    cbProduct->setCurrentRow(-1);
    const QString last = ReadUserIniString(QStringLiteral("common"), QStringLiteral("lastproject"));
    // A path whose file has since been deleted, or that names a folder, leaves the button and its
    // caption disabled.
    sbtOpenOld->setEnabled(!last.isEmpty() && QFileInfo(last).isFile());
    labLastProject->setEnabled(sbtOpenOld->isEnabled());
    Notebook->setCurrentIndex(0);
    sbtNew->setFocus();
    // Comes last because it works from the page and rows set above; it also gives btNextPrev its
    // first caption.
    UpdateButtons();
}

QString TfrmAssistant::Text(const QString& key) const
{
    return LNGSource->GetText(key);
}

int TfrmAssistant::Page() const
{
    return Notebook->currentIndex();
}

// Enters page 1 as a click on sbtNew would. UpdateButtons must follow the page change, since it
// decides from the current page which buttons show.
void TfrmAssistant::StartAtProductPage()
{
    Notebook->setCurrentIndex(1);
    btOK->show();
    cbProduct->setFocus();
    UpdateButtons();
}

// An empty folder becomes a single backslash, giving "{libroot}\format.png". The picture is fitted
// into the label without distortion: 640 x 480 in a 320 x 120 label becomes 160 x 120. A picture
// that is null clears the label, so the previous choice's picture does not linger.
void TfrmAssistant::ShowPicture(QLabel* target, const QString& folder)
{
    const QString path = ExpandToNativePath(QStringLiteral("{libroot}")
        + (folder.isEmpty() ? QStringLiteral("\\") : folder) + QStringLiteral("format.png"));
    const QPixmap picture = QPixmap::fromImage(LoadPictureOrNone(path));
    target->setPixmap(picture.isNull()
            ? QPixmap()
            : picture.scaled(target->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The sender's identity picks the branch, and both rows are read once beforehand, with -1 meaning
// no current row. A list that reports row -1 matches no branch and just refreshes the buttons.
// Branches that close the dialog return at once; the others go on to UpdateButtons.
void TfrmAssistant::sbtClick(QObject* sender)
{
    const int product = cbProduct->currentRow();
    const int format = cbFormat->currentRow();
    // The list of each page takes the keyboard, so the assistant works without a mouse.
    if (sender == sbtNew) {
        Notebook->setCurrentIndex(1);
        cbProduct->setFocus();
    } else if (sender == btNextPrev) {
        // On the format page this button means back, and the product row stays as it was. Going
        // forward again rebuilds the format list even for the same product, so the earlier format
        // choice is not kept.
        if (Notebook->currentIndex() == 2) {
            Notebook->setCurrentIndex(1);
            cbProduct->setFocus();
        } else if (product >= 0) {
            // The format page shows the product's picture until a format with a picture of
            // its own is chosen: its picture area never stands empty.
            ShowPicture(imgFormat, QString::fromLatin1(kAssistantProducts[product].Folder));
            // Clearing and refilling the list can change its current row, which would call
            // sbtClick again in the middle of the rebuild. The blocker lasts to the end of this
            // branch, and UpdateButtons then catches up with the final state.
            QSignalBlocker block(cbFormat);
            cbFormat->clear();
            // The table has four formats per product; further names are not offered.
            cbFormat->addItems(Text(QStringLiteral("TxtFormat") + QString::number(product))
                                   .split(u';', Qt::SkipEmptyParts)
                                   .mid(0, 4));
            cbFormat->setCurrentRow(-1);
            // In the product's own words: a calendar is no book.
            const QString perProduct = fieldOf(Text(QStringLiteral("TxtChooseFormat")), product);
            // The general caption steps in when the product has no field of its own. For product
            // 1, an "$ERROR:" text without a semicolon has no field 1 and comes out empty; for
            // product 0 the same text is field 0 itself, hence the test for the prefix.
            labFormatDescription->setText(
                perProduct.isEmpty() || perProduct.startsWith(QLatin1String("$ERROR:"))
                    ? Text(QStringLiteral("labFormatDescription-Caption"))
                    : perProduct);
            Notebook->setCurrentIndex(2);
            cbFormat->setFocus();
        }
    } else if (sender == sbtOpen) {
        done(3);
        return;
    } else if (sender == sbtOpenOld) {
        done(4);
        return;
    } else if (sender == cbProduct && product >= 0) {
        const QString folder = QString::fromLatin1(kAssistantProducts[product].Folder);
        ShowPicture(imgProduct, folder);
        labProductDescription->setText(
            fieldOf(Text(QStringLiteral("TxtProductDescription")), product));
    } else if (sender == cbFormat && product >= 0 && format >= 0) {
        // The row fits the table because the list was given at most four names.
        const QString folder
            = QString::fromLatin1(kAssistantProducts[product].Formats[format].Folder);
        // A format without a folder has no picture of its own: the product's stands there.
        ShowPicture(imgFormat,
            folder.isEmpty() ? QString::fromLatin1(kAssistantProducts[product].Folder) : folder);
        // The descriptions form one flat list with four fields per product: product 1, format 2
        // reads field 1 * 4 + 2 = 6. A product with fewer formats still needs its four fields, or
        // those of the next product would shift.
        labFormatDescription->setText(
            fieldOf(Text(QStringLiteral("TxtFormatDescription")), product * 4 + format));
    } else if (sender == imgProduct || sender == imgFormat) {
        OpenURL(ReadConfigValue(QStringLiteral("homepage")));
    } else if (sender == btOK && product >= 0 && format >= 0) {
        const TAssistantFormat& chosen = kAssistantProducts[product].Formats[format];
        // Repeats the condition by which UpdateButtons disables OK, because sbtClick is public and
        // can be called without the button. Row 3 of product 1 ends here, and the dialog stays
        // open.
        if (chosen.Id < 0)
            return;
        // Starts from a fresh request, so fields not set below keep the defaults of TZTNewData.
        request_ = TZTNewData();
        request_.Product = QString::fromLatin1(kAssistantProducts[product].Code);
        request_.Format = chosen.Id;
        request_.PageCount = 0;
        request_.Style = QStringLiteral("default");
        const QString entry = cbFormat->item(format)->text();
        // Everything after the first blank becomes the details: "Large 30 x 20" gives "30 x 20". A
        // name without a blank gives empty details.
        const int blank = entry.indexOf(u' ');
        request_.Details = blank < 0 ? QString() : entry.mid(blank + 1);
        request_.ProductDetails = request_.Details;
        done(1);
        return;
    }
    UpdateButtons();
}

// Works out the buttons from the page and the two rows alone and remembers nothing, so it can be
// called at any time and must be called after either changes.
void TfrmAssistant::UpdateButtons()
{
    const int page = Notebook->currentIndex();
    const int product = cbProduct->currentRow();
    const int format = cbFormat->currentRow();
    btNextPrev->setVisible(page == 1 || page == 2);
    // This holds for both directions, as the format page is reached only with a product chosen.
    btNextPrev->setEnabled(product >= 0);
    btNextPrev->setText(Text(page == 2 ? QStringLiteral("TxtPrev") : QStringLiteral("TxtNext")));
    // On the product page Next stands left of Cancel, on the format page Prev left of OK.
    btOK->setVisible(page == 2);
    // The upper bound keeps the index inside the four slots. Row 3 of product 0 has Id 24 and
    // enables OK; row 3 of product 1 has Id -1 and leaves it disabled.
    const bool usable = product >= 0 && format >= 0
        && kAssistantProducts[product].Formats[std::min(format, 3)].Id >= 0;
    btOK->setEnabled(usable);
}

void TfrmAssistant::keyPressEvent(QKeyEvent* event)
{
    // Ends with the same code as the Cancel button, where QDialog's own handling would reject with
    // 0. ExecuteAssistant treats both as cancelled.
    if (event->key() == Qt::Key_Escape) {
        done(2);
        return;
    }
    if (event->key() == Qt::Key_F1) {
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmAssistant::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == imgProduct || watched == imgFormat)
        && event->type() == QEvent::MouseButtonRelease) {
        sbtClick(watched);
        // Returning true ends the event here, so the label itself does not see the release.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The caller's request is written only when the dialog ends with OK; any other outcome leaves it
// untouched.
int ExecuteAssistant(TZTNewData& request, bool fromMenu)
{
    TfrmAssistant assistant;
    if (fromMenu)
        assistant.StartAtProductPage();
    // The form's modal results: 1 OK, 2 Cancel, 3 open dialog, 4 last project.
    const int result = assistant.exec();
    // Closing the dialog hides it without destroying it, so the box can still be read after exec.
    WriteUserIniValue(QStringLiteral("settings"), QStringLiteral("startassistant"),
        assistant.chkbShowAtStartup->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Result codes and TAssistantChoice values are different numbers and must not be passed
    // through: code 3 becomes acOpenDialog, which is 2, and code 4 becomes acLastProject, which is
    // 3, while 4 as an answer means acCancelled.
    switch (result) {
    case 1:
        request = assistant.Request();
        return acNewBook;
    case 3:
        return acOpenDialog;
    case 4:
        return acLastProject;
    default: // Cancel, Esc and the close box
        return acCancelled;
    }
}

} // namespace albumen
