// Every window the program can show, built and shown in every language of the edition and
// judged by the window check (tests/e2e/window_report_check.py), which the tour under X runs
// over the windows on its way. The tour reaches the windows a walk reaches; this sweep reaches
// the rest: each window that reads its texts from the language file, every message the
// language file holds as a message box, and the windows of the platform layers (scanner,
// file dialogs, progress and transfer windows, the web page window).
//
// The list of windows is read from the sources (every class or function that attaches a
// form to the language file or builds a dialog), so a new window the sweep does not build
// fails WindowSweep.EveryWindowOfTheSourcesIsSwept.

#include "controls/WindowReport.h"
#include "controls/colour/ZTColorPick.h"
#include "controls/colour/ZTColorPopup.h"
#include "controls/dialogs/ZTImageOpenDialog.h"
#include "controls/dialogs/ZTOpenDialog.h"
#include "controls/dialogs/ZTSaveDialog.h"
#include "controls/templates/TemplateCategories.h"
#include "document/objects/FBObjectKinds.h"
#include "editors/dates/TfrmDateEdit.h"
#include "editors/image/Magnifier.h"
#include "editors/image/TfrmImageEdit.h"
#include "editors/style/StyleEdit.h"
#include "editors/text/TfrmFormatTemplatesEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/QtTranslations.h"
#include "imaging/vector/SVGImage.h"
#include "ordering/FtpTransferThread.h"
#include "ordering/FtpTransferWindow.h"
#include "ordering/OrderCreate.h"
#include "ordering/cdburn/CDBurnDialog.h"
#include "ordering/support/EmergencyDialog.h"
#include "ordering/web/Browser.h"
#include "ordering/wizard/OrderWizard.h"
#include "ordering/wizard/UploadDialog.h"
#include "platform/scan/SaneScanner.h"
#include "shell/autofill/AutoFill.h"
#include "shell/check/PreOrderCheck.h"
#include "shell/folders/SelectDirectory.h"
#include "shell/library/TemplateManager.h"
#include "shell/main/Assistant.h"
#include "shell/main/MainWindow.h"
#include "shell/main/Tips.h"
#include "shell/ordering/DocumentOrderBook.h"
#include "shell/panels/TemplateInsert.h"
#include "shell/panels/TemplateSaveForm.h"
#include "shell/preview/Preview.h"
#include "shell/settings/TfrmSettings.h"
#include "shell/startup/Splash.h"
#include "shell/update/TfrmUpdate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "TestSupport.h"

namespace albumen::test {
namespace {

class Sweep;

// One window of the program, opened as a person meets it. `name` is the class (or the
// function, for a dialog a function builds) the sources name it by.
struct SweepEntry {
    const char* name;
    const char* part;
    std::function<void(Sweep&)> open;
};

const std::vector<SweepEntry>& SweepEntries();

class Sweep {
public:
    explicit Sweep(QString language) : m_language(std::move(language)) {}

    QString Language() const { return m_language; }
    TfrmMain& Main() { return *m_main; }
    TFBEdit& Book() { return *m_main->Document(); }
    const QString& Folder() const { return m_folder; }

    void SetUp(const QTemporaryDir& temp)
    {
        m_folder = temp.path();
        ClearVirtualPaths();
        const QString source = sourceDir() + QStringLiteral("/data/edition");
        RegisterVirtualPath(QStringLiteral("libroot"), source + QStringLiteral("/lib"));
        RegisterVirtualPath(QStringLiteral("data"), source + QStringLiteral("/data"));
        RegisterVirtualPath(QStringLiteral("_libroot"), temp.filePath(QStringLiteral("userlib")));
        RegisterVirtualPath(QStringLiteral("_data"), temp.filePath(QStringLiteral("userdata")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("_tmp"), temp.filePath(QStringLiteral("work")), VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("wtmp"), temp.filePath(QStringLiteral("wtmp")), VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_projects"), temp.filePath(QStringLiteral("projects")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_orders"), temp.filePath(QStringLiteral("orders")),
            VirtualPathCreateFolder);
        RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
        const QString edition = temp.filePath(QStringLiteral("edition"));
        QDir().mkpath(edition);
        // The edition's own settings too (its format templates' names per language, ...):
        // the language is written into them, as the settings dialog writes it.
        for (const char* name : {"albumen.lng", "albumen.albumen-sample.lng", "albumen.ini"})
            QFile::copy(
                source + u'/' + QLatin1String(name), QDir(edition).filePath(QLatin1String(name)));
        SetProgramFile(QDir(edition).filePath(QStringLiteral("albumen")));
        RegisterVirtualPath(QStringLiteral("ini_"), ProgramFile() + QStringLiteral(".ini"));
        RegisterVirtualPath(QStringLiteral("customlng"),
            QDir(edition).filePath(QStringLiteral("albumen.albumen-sample.lng")));
        // The edition's configuration beside the program, as the installed program has it:
        // its list of languages says which of the names the edition's data gives per
        // language (cover styles, format templates) a window shows.
        QDir().mkpath(edition + QStringLiteral("/data"));
        QFile::copy(QStringLiteral(ALBUMEN_EDITION_DIR "/data/license.dat"),
            edition + QStringLiteral("/data/license.dat"));
        ResetConfiguration();
        RegisterObjectKinds();
    }

    // The interface language from now on, as the settings and the program's start set it.
    void UseLanguage(const QString& language)
    {
        QFile(ProgramFile() + QStringLiteral(".ini"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        IniWriteString(ProgramFile() + QStringLiteral(".ini"), QStringLiteral("common"),
            QStringLiteral("language"), language);
        WriteUserIniValue(QStringLiteral("common"), QStringLiteral("language"), language);
        InstallQtTranslations(language);
        m_language = language;
    }

    void OpenMain()
    {
        m_main = std::make_unique<TfrmMain>();
        // Questions and tips the new book would ask are windows of their own in this sweep.
        m_main->AskUser = [](const QString&, int, int) { return int(mrCancel); };
        m_main->AskUserDontShowAgain
            = [](const QString&, int, int, const QString&, const QString&) { return int(mrOk); };
        m_main->ShowTips = [](int, const QString&, bool&) { return true; };
        m_main->TipOnce
            = [](int, const QString&, const QString&, int, const QString&) { return true; };
        m_main->resize(1280, 1000);
        ASSERT_TRUE(m_main->NewProject(TfrmMain::DefaultNewRequest()));
        m_main->show();
        Settle();
    }
    void CloseMain() { m_main.reset(); }

    // Lets layouts settle and late texts arrive, as the program's own report waits.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(15);
        }
    }

    // The window of the sweep's list being looked at now.
    void SetCurrent(const QString& name) { m_current = name; }

    // Looks at a window shown without a modal loop, and at each page of its tabs.
    void Look(QWidget* window)
    {
        if (!window->isVisible())
            window->show();
        Settle();
        Inspect(window);
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            if (!tabs->isVisibleTo(window))
                continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == was || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                    continue;
                tabs->setCurrentIndex(i);
                Settle();
                Inspect(window);
            }
            tabs->setCurrentIndex(was);
        }
    }

    // Runs `open`, which shows a modal window (an entry function's, a message box), looks at
    // each modal window it shows once `fill` has filled it, and closes it.
    void Modal(const std::function<void()>& open, const std::function<void(QWidget*)>& fill = {})
    {
        QSet<QWidget*> seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || seen.contains(window) || !window->isVisible())
                return;
            seen.insert(window);
            poll.stop();
            if (fill)
                fill(window);
            Look(window);
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
            poll.start();
        });
        poll.start();
        open();
        poll.stop();
        if (seen.isEmpty())
            ADD_FAILURE() << m_current.toStdString() << ": no modal window came";
    }

    void Inspect(QWidget* window)
    {
        m_opened.insert(m_current);
        const QStringList lines = InspectWindow(window);
        bool fresh = false;
        for (const QString& line : lines)
            if (!m_written.contains(line)) {
                m_written.insert(line);
                m_lines << line;
                fresh = fresh || !line.startsWith(QLatin1String("{\"kind\":\"window\""));
            }
        if (lines.size() > 0)
            m_forms.insert(QJsonDocument::fromJson(lines.first().toUtf8())
                               .object()
                               .value(QStringLiteral("form"))
                               .toString());
        if (fresh && !m_shots.isEmpty())
            window->grab().save(QStringLiteral("%1/%2-%3.png")
                                    .arg(m_shots)
                                    .arg(++m_shot, 3, 10, QLatin1Char('0'))
                                    .arg(window->objectName().isEmpty()
                                            ? QString::fromLatin1(window->metaObject()->className())
                                            : window->objectName()));
    }

    void SetShots(const QString& folder)
    {
        m_shots = folder;
        QDir(m_shots).removeRecursively();
        QDir().mkpath(m_shots);
    }
    bool Write(const QString& file) const
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        out.write(m_lines.join(u'\n').toUtf8() + '\n');
        return out.flush();
    }
    const QSet<QString>& Opened() const { return m_opened; }
    QStringList Forms() const
    {
        QStringList forms(m_forms.begin(), m_forms.end());
        forms.removeAll(QString());
        forms.sort();
        return forms;
    }

private:
    QString m_language;
    QString m_folder;
    QString m_shots;
    int m_shot = 0;
    std::unique_ptr<TfrmMain> m_main;
    QStringList m_lines;
    QSet<QString> m_written;
    QSet<QString> m_opened;
    QSet<QString> m_forms;
    QString m_current;
};

// A message box as the helpers build it, for each message of the language file.
void LookAtMessages(Sweep& sweep)
{
    const QString file = ProgramFile() + QStringLiteral(".lng");
    QFile lng(file);
    ASSERT_TRUE(lng.open(QIODevice::ReadOnly));
    // The keys of the English block name every message; the language's own text is shown.
    QStringList keys;
    QString section;
    for (const QByteArray& raw : lng.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('$') && !keys.isEmpty())
            break;
        if (line.startsWith('[') && line.endsWith(']'))
            section = QString::fromLatin1(line.mid(1, line.size() - 2));
        else if (line.startsWith("Msg") && line.contains('='))
            keys << section + u'/' + QString::fromLatin1(line.left(line.indexOf('=')));
    }
    ASSERT_GT(keys.size(), 100);
    // The sets of buttons the program's messages have.
    const TMsgDlgButtons buttonSets[] = {
        mbOK, mbYes | mbNo, mbYes | mbNo | mbCancel, mbOK | mbCancel, mbOK | mbCancel | mbIgnore};
    int n = 0;
    for (const QString& key : keys) {
        const QString text
            = LoadLngTextW(file, sweep.Language(), key.section(u'/', 0, 0), key.section(u'/', 1));
        // The values a message names, as a word and a number (a path reaches a message
        // through the program's own left-to-right marks, which the tour checks).
        QString shown = text;
        shown.replace(QStringLiteral("%s"), QStringLiteral("Anna"))
            .replace(QStringLiteral("%d"), QStringLiteral("12"))
            .replace(QStringLiteral("#13"), QStringLiteral("\n"));
        auto form
            = CreateMessageDialogW(shown, n % 4, buttonSets[n % 5], {}, {}, TMessageExtra::None);
        ++n;
        sweep.Look(form.get());
    }
}

QString SweepPhoto(const QString& folder)
{
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 200));
    const QString file = folder + QStringLiteral("/photo.jpg");
    photo.save(file, "JPG");
    return file;
}

const char* const SweepTransferKinds[2][2] = {
    {"frmFtpTransfer", ":/ordering/PB_FTPDOWNLOAD"}, {"frmFtpUpload", ":/ordering/PB_FTPUPLOAD"}};

class SweepTransferWindow : public TFtpTransferWindow {
public:
    SweepTransferWindow(const QString& name, const QString& animation)
        : TFtpTransferWindow(name, animation)
    {
    }

protected:
    std::unique_ptr<TFtpTransferThread> CreateThread() override { return nullptr; }
};

const std::vector<SweepEntry>& SweepEntries()
{
    static const std::vector<SweepEntry> entries = {
        // The main window with a new book holds the panels that read their own sections.
        {"TfrmMain TfmLibrary TfmImageView TfmExplorer TfmTools TfmNavigation TfmWorkspaceTools",
            "shell", [](Sweep& s) { s.Look(&s.Main()); }},
        {"TfrmAssistant", "shell",
            [](Sweep& s) {
                TfrmAssistant assistant;
                s.Look(&assistant);
                assistant.StartAtProductPage();
                s.Look(&assistant);
                assistant.btNextPrev->click();
                s.Look(&assistant);
            }},
        {"TfrmTips", "shell",
            [](Sweep& s) {
                TfrmTips tips;
                s.Look(&tips);
            }},
        {"TfrmSettings", "shell",
            [](Sweep& s) {
                TfrmSettings dialog;
                s.Look(&dialog);
            }},
        {"TfrmSelectDirectory", "shell",
            [](Sweep& s) {
                TfrmSelectDirectory dialog;
                s.Look(&dialog);
            }},
        {"TfrmUpdate", "shell",
            [](Sweep& s) {
                TfrmUpdate window;
                window.RemoveIdleHandler();
                s.Look(&window);
            }},
        {"TfrmSplash", "shell",
            [](Sweep& s) {
                // The edition's picture is drawn at build time; the about box's texts and
                // links stand on one of the test's own, in the edition's data.
                const QString data = s.Folder() + QStringLiteral("/splashdata");
                QDir().mkpath(data);
                QImage picture(500, 320, QImage::Format_RGB32);
                picture.fill(QColor(40, 60, 90));
                ASSERT_TRUE(picture.save(data + QStringLiteral("/splash.jpg"), "JPEG"));
                const QString edition = ExpandToNativePath(QStringLiteral("{data}"));
                RegisterVirtualPath(QStringLiteral("data"), data);
                {
                    TfrmSplash splash;
                    splash.EnableLinks();
                    s.Look(&splash);
                }
                RegisterVirtualPath(QStringLiteral("data"), edition);
            }},
        {"TfrmAutoFill", "shell",
            [](Sweep& s) {
                TfrmAutoFill wizard(s.Main().Document());
                s.Look(&wizard);
            }},
        {"TfrmCheck", "shell",
            [](Sweep& s) {
                // The check command on a new book: its empty pages are problems.
                TfrmCheck dialog(s.Book());
                dialog.BuildErrorTree(2, nullptr);
                dialog.resize(1000, 700);
                s.Look(&dialog);
            }},
        {"TfrmPreview", "shell",
            [](Sweep& s) {
                TfrmPreview dialog(s.Book());
                s.Look(&dialog);
            }},
        {"TfrmTemplateManager", "shell",
            [](Sweep& s) {
                TfrmTemplateManager manager(s.Book());
                s.Look(&manager);
            }},
        {"TfrmTemplateSave", "shell",
            [](Sweep& s) {
                TfrmTemplateSave dialog(s.Book());
                s.Look(&dialog);
            }},
        {"TfrmTemplateInsert", "shell",
            [](Sweep& s) {
                TZTTemplate entry;
                entry.SinglePage = true;
                entry.TemplateType = QStringLiteral("background");
                // Titled as the library's category reads in the language.
                TfrmTemplateInsert dialog(nullptr,
                    LanguageText(QStringLiteral("fmLibrary"), QStringLiteral("TxtBackground")),
                    entry, 0, dpMiddle, 24, 10, 11);
                dialog.cbType->setCurrentIndex(2);
                s.Look(&dialog);
            }},
        {"TfrmImageEdit", "editors",
            [](Sweep& s) {
                TfrmImageEdit form;
                s.Look(&form);
            }},
        {"TfrmMagnifier", "editors",
            [](Sweep& s) {
                // Its screen is a picture of the test's own.
                const auto grab = TfrmMagnifier::GrabHook();
                TfrmMagnifier::GrabHook() = [](const QRect& square) {
                    QImage screen(square.size(), QImage::Format_RGB32);
                    screen.fill(QColor(200, 120, 60));
                    return screen;
                };
                s.Look(TfrmMagnifier::ShowInstance());
                TfrmMagnifier::FreeInstance();
                TfrmMagnifier::GrabHook() = grab;
            }},
        {"TfrmTextEditor", "editors",
            [](Sweep& s) {
                // As large as the program opens it.
                TfrmTextEditor form;
                form.resize(1000, 720);
                s.Look(&form);
            }},
        {"AskTextTitle", "editors",
            [](Sweep& s) {
                QString title = QStringLiteral("Greeting");
                s.Modal([&] {
                    AskTextTitle(nullptr, {QStringLiteral("Greeting")}, title,
                        [](const QString&, int, int) { return int(mrCancel); });
                });
            }},
        {"TSearchDialog", "editors",
            [](Sweep& s) {
                TfrmTextEditor form;
                form.show();
                auto* replace = form.findChild<QAction*>(QStringLiteral("mnuEditReplace"));
                ASSERT_TRUE(replace);
                // A person reaches it once the text has something to search.
                replace->setEnabled(true);
                s.Modal([&] { replace->trigger(); });
            }},
        {"TfrmFormatTemplatesEdit", "editors",
            [](Sweep& s) {
                // The user's templates, one of each alignment.
                const char* const rows[] = {"0;Heading;DejaVu Sans;16;1;#000000;0",
                    "0;Quote;DejaVu Sans;11;2;#204080;1", "0;Body;DejaVu Sans;11;0;#000000;2"};
                for (int i = 0; i < 3; ++i)
                    WriteUserIniValue(QStringLiteral("texteditor"), QString::number(i),
                        QString::fromLatin1(rows[i]));
                WriteUserIniValue(
                    QStringLiteral("texteditor"), QStringLiteral("count"), QStringLiteral("3"));
                TfrmFormatTemplatesEdit form;
                form.LoadFormatTemplates();
                s.Look(&form);
            }},
        // The style editor holds the tree of styles.
        {"TfrmStyleEditor TZTStyleEditor", "editors",
            [](Sweep& s) {
                TfrmStyleEditor form;
                s.Look(&form);
            }},
        {"TfrmDateEdit", "editors",
            [](Sweep& s) {
                TfrmDateEdit form;
                form.LoadDates();
                s.Look(&form);
            }},
        {"TZTColorPick", "controls",
            [](Sweep& s) {
                TZTColorPick dialog;
                s.Look(&dialog);
            }},
        {"TZTColorPopup", "controls",
            [](Sweep& s) {
                TZTColorPopup popup;
                s.Look(&popup);
            }},
        {"ChooseFileName TZTFileDialog", "controls",
            [](Sweep& s) {
                s.Modal([&] {
                    ChooseFileName(nullptr, QFileDialog::AcceptOpen,
                        QStringLiteral("Pictures (*.jpg)"), s.Folder());
                });
            }},
        {"TZTOpenDialog", "controls",
            [](Sweep& s) {
                TZTOpenDialog dialog;
                dialog.setDirectory(s.Folder());
                // as the program opens it: at its own size, the size it was left at
                s.Modal([&] { dialog.Execute(); });
            }},
        {"TZTSaveDialog", "controls",
            [](Sweep& s) {
                TZTSaveDialog dialog;
                dialog.setDirectory(s.Folder());
                // as the program opens it: at its own size, the size it was left at
                s.Modal([&] { dialog.Execute(); });
            }},
        {"TZTImageOpenDialog", "controls",
            [](Sweep& s) {
                TZTImageOpenDialog dialog;
                SweepPhoto(s.Folder());
                dialog.setDirectory(s.Folder());
                // as the program opens it: at its own size, the size it was left at
                s.Modal([&] { dialog.Execute(); });
            }},
        {"TMessageForm", "messages", [](Sweep& s) { LookAtMessages(s); }},
        // The progress window with the texts the program waits with.
        {"TProgressWindow", "ordering",
            [](Sweep& s) {
                const char* const waits[][3] = {{"frmUpdate", "MsgUpdateCheck", "MsgUpdateCheck2"},
                    {"frmEmergency", "TxtTransferFile", "TxtTransferFile2"},
                    {"frmMain", "MsgResample1", "MsgResample2"}};
                for (const auto& wait : waits) {
                    const QString section = QString::fromLatin1(wait[0]);
                    TProgressWindow window(LanguageText(section, QString::fromLatin1(wait[1])),
                        LanguageText(section, QString::fromLatin1(wait[2])), QImage(),
                        TCancelButton::Shown);
                    s.Look(&window);
                }
            }},
        // The download and the upload window as they open, before a transfer has begun
        // (no thread: nothing reaches a network).
        {"TFtpTransferWindow", "ordering",
            [](Sweep& s) {
                for (const char* const* kind : {SweepTransferKinds[0], SweepTransferKinds[1]}) {
                    SweepTransferWindow window(
                        QString::fromLatin1(kind[0]), QString::fromLatin1(kind[1]));
                    window.show();
                    window.Timer->stop();
                    s.Look(&window);
                }
            }},
        // The order wizard on the new book, page by page.
        {"TfrmOrder", "ordering",
            [](Sweep& s) {
                TDocumentOrderBook book(s.Book());
                TfrmOrder wizard(book);
                ASSERT_TRUE(wizard.Ready());
                s.Look(&wizard);
                for (int page = 1; page < wizard.Notebook->count(); ++page) {
                    wizard.ShowPage(QString::number(page));
                    s.Look(&wizard);
                }
            }},
        // The order build's texts show in the progress window it runs under.
        {"TfrmOrderCreate", "ordering",
            [](Sweep& s) {
                TfrmOrderCreate texts;
                for (const char* step : {"TxtCreateOrder2", "TxtCreateOrder3", "TxtCreateOrder4"}) {
                    TProgressWindow window(
                        texts.LNGSource->GetText(QStringLiteral("TxtCreateOrder")),
                        texts.LNGSource->GetText(QString::fromLatin1(step)), QImage(),
                        TCancelButton::Shown);
                    s.Look(&window);
                }
            }},
        {"TfrmUpload", "ordering",
            [](Sweep& s) {
                TfrmUpload dialog;
                s.Look(&dialog);
            }},
        {"TfrmEmergency", "ordering",
            [](Sweep& s) {
                TfrmEmergency dialog;
                s.Look(&dialog);
            }},
        {"TfrmCDBurn", "ordering",
            [](Sweep& s) {
                TfrmCDBurn dialog;
                s.Look(&dialog);
            }},
        {"TfrmBrowser", "ordering",
            [](Sweep& s) {
                TfrmBrowser dialog;
                s.Look(&dialog);
            }},
        {"SelectSource", "ordering",
            [](Sweep& s) {
                SaneScanner::StartEnumeration();
                SaneScanner::WaitForDevices(30000);
                // As a person meets it: the image editor's Scan.
                TfrmImageEdit form;
                s.Modal([&] { form.Scan(); });
            }},
    };
    return entries;
}

// Where a line of a source file stands: the function (or the class, for a constructor) whose
// body holds it, read from the nearest definition that starts at the line's left edge.
QString SweepEnclosingName(const QStringList& lines, int at)
{
    static const QRegularExpression definition(
        QStringLiteral(R"(^[A-Za-z][\w:<>,*&\s]*?\b(?:(\w+)::)?(\w+)\()"));
    for (int i = at; i >= 0; --i) {
        const QRegularExpressionMatch match = definition.match(lines.at(i));
        if (!match.hasMatch() || lines.at(i).startsWith(QLatin1String("namespace")))
            continue;
        // A member (a constructor too) names its class, a function itself.
        return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    }
    return {};
}

// The windows of the sources: every class whose constructor attaches it to the language
// file, every function that attaches a dialog it builds, every dialog class and every
// dialog a function builds on its stack.
QStringList WindowsOfTheSources()
{
    static const QRegularExpression attach(QStringLiteral(
        R"(TLanguageSource::Attach\((this|&\w+)\)|new TLanguageSource\(this\)|^\s+QDialog \w+\()"));
    static const QRegularExpression dialogClass(QStringLiteral(
        R"(^class (\w+) (?:final )?: public (?:QDialog|QFileDialog|QMainWindow|TZTFileDialog)\b)"));
    QSet<QString> names;
    QDirIterator it(sourceDir() + QStringLiteral("/src"),
        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String("foundation/ui/Language.cpp")))
            continue;
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (const auto match = dialogClass.match(lines.at(i)); match.hasMatch())
                names.insert(match.captured(1));
            else if (attach.match(lines.at(i)).hasMatch())
                names.insert(SweepEnclosingName(lines, i));
        }
    }
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

TEST(WindowSweep, EveryWindowOfTheSourcesIsSwept)
{
    QSet<QString> swept;
    for (const SweepEntry& entry : SweepEntries())
        for (const QString& name : QString::fromLatin1(entry.name).split(u' '))
            swept.insert(name);
    QStringList missing;
    const QStringList windows = WindowsOfTheSources();
    for (const QString& window : windows)
        if (!swept.contains(window))
            missing << window;
    EXPECT_GT(windows.size(), 30);
    EXPECT_EQ(missing.join(QStringLiteral(", ")).toStdString(), "")
        << "windows the sources build that the sweep does not";
}

struct SweepCase {
    const char* part;
    const char* language;
};

void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << c.part << " in " << c.language;
}

class WindowSweepOf : public ::testing::TestWithParam<SweepCase> {};

// The check's findings: one line each, after its summary line.
QStringList SweepCheck(const QString& report, const QString& language, const QStringList& forms,
    const QString& reference, QString* summary)
{
    // The language files of the built edition: the check reads the names of the edition's
    // data (its lib and albumen.ini) from their folder.
    QStringList arguments{sourceDir() + QStringLiteral("/tests/e2e/window_report_check.py"), report,
        QStringLiteral(
            ALBUMEN_EDITION_DIR "/albumen.lng," ALBUMEN_EDITION_DIR "/albumen.albumen-sample.lng"),
        language};
    if (!reference.isEmpty())
        arguments << QStringLiteral("--reference") << reference;
    arguments << QStringLiteral("--expect") << forms;
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"), arguments);
    check.waitForFinished(300000);
    QStringList lines = QString::fromUtf8(check.readAllStandardOutput()).split(u'\n');
    lines.removeAll(QString());
    const QString errors = QString::fromUtf8(check.readAllStandardError());
    if (!errors.isEmpty())
        ADD_FAILURE() << errors.toStdString();
    *summary = lines.isEmpty() ? QString() : lines.takeFirst();
    return lines;
}

TEST_P(WindowSweepOf, EveryWindowShowsWholeAndInItsLanguage)
{
    const SweepCase c = GetParam();
    const QString part = QString::fromLatin1(c.part);
    const QString language = QString::fromLatin1(c.language);
    // The English windows are built by every case of a part: each case keeps its reports and
    // screenshots in a folder of its own, where no case running beside it rewrites them.
    const QString folder = OwnTestFolder(QStringLiteral("window-sweep"));
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    qputenv("SANE_CONFIG_DIR", temp.filePath(QStringLiteral("sane")).toLocal8Bit());
    QDir().mkpath(temp.filePath(QStringLiteral("sane")));
    {
        QFile conf(temp.filePath(QStringLiteral("sane/dll.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("test\n");
    }

    // Each window is built in English as well: the check compares the language's windows
    // with their English texts and pictures.
    QStringList languages{QStringLiteral("English")};
    if (language != languages.first())
        languages << language;
    QString reference;
    QStringList forms;
    QString report;
    for (const QString& shown : languages) {
        // A person of each language meets the windows with settings and data of their own:
        // the user's tables are seeded from the edition's in the language of their first
        // use, and the English run's would stand in the other's windows.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        Sweep sweep(shown);
        sweep.SetUp(home);
        sweep.UseLanguage(shown);
        sweep.SetShots(QStringLiteral("%1/%2").arg(folder, shown.toLower()));
        sweep.OpenMain();
        for (const SweepEntry& entry : SweepEntries()) {
            if (part != QLatin1String(entry.part))
                continue;
            SCOPED_TRACE(entry.name);
            sweep.SetCurrent(QString::fromLatin1(entry.name));
            entry.open(sweep);
            EXPECT_TRUE(sweep.Opened().contains(QString::fromLatin1(entry.name)))
                << entry.name << " was not looked at";
        }
        sweep.CloseMain();
        report = QStringLiteral("%1/%2.jsonl").arg(folder, shown.toLower());
        ASSERT_TRUE(sweep.Write(report));
        forms = sweep.Forms();
        if (shown != language)
            reference = report;
        std::cout << part.toStdString() << " " << shown.toStdString() << ": "
                  << forms.join(u' ').toStdString() << "\n";
    }
    InstallQtTranslations(QStringLiteral("English"));

    QString summary;
    const QStringList findings = SweepCheck(report, language, forms, reference, &summary);
    std::cout << summary.toStdString() << "\n";
    // Faults whose mend is under way are listed in window_faults_being_mended.txt: the check
    // shows them apart and they do not fail the sweep.
    QStringList unexpected;
    for (const QString& finding : findings) {
        std::cout << finding.toStdString() << "\n";
        if (!finding.startsWith(QLatin1String("being mended: "))
            && !finding.startsWith(QLatin1String("findings by rule: ")))
            unexpected << finding;
    }
    EXPECT_EQ(unexpected.join(u'\n').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Parts, WindowSweepOf,
    ::testing::Values(SweepCase{"shell", "English"}, SweepCase{"shell", "German"},
        SweepCase{"shell", "Hebrew"}, SweepCase{"editors", "English"},
        SweepCase{"editors", "German"}, SweepCase{"editors", "Hebrew"},
        SweepCase{"controls", "English"}, SweepCase{"controls", "German"},
        SweepCase{"controls", "Hebrew"}, SweepCase{"ordering", "English"},
        SweepCase{"ordering", "German"}, SweepCase{"ordering", "Hebrew"},
        SweepCase{"messages", "English"}, SweepCase{"messages", "German"},
        SweepCase{"messages", "Hebrew"}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
        return std::string(info.param.part) + "_" + info.param.language;
    });

} // namespace
} // namespace albumen::test
