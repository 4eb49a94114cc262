/*
 * Edits the user's program settings in a tabbed dialog. The constructor connects the controls,
 * fills the lists from the language file and the edition's configuration, and then loads the
 * stored values. OK checks the language, writes the values back and closes, while Cancel drops the
 * edits; the cache and message buttons act at once, whatever the dialog's result. DialogChanged
 * recalculates which controls are usable after edits and button clicks, and m_gridUnit remembers
 * the unit in which the grid size currently stands. Messages, help and the colour choice can be
 * redirected through hooks shared by the whole process.
 */
#include "shell/settings/TfrmSettings.h"

#include "ui_TfrmSettings.h"

#include "controls/FilterEdit.h"
#include "controls/TabPages.h"
#include "controls/ZTSpinEdit.h"
#include "controls/colour/ZTColorButton2.h"
#include "controls/colour/ZTColorPick.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

namespace albumen {

namespace {

const QString common = QStringLiteral("common");
const QString settings = QStringLiteral("settings");

// Positions of the captions in "TxtLanguages".
const char* const kLanguageNames[14]
    = {"GERMAN", "ENGLISH", "HEBREW", "DUTCH", "RUSSIAN", "SPANISH", "FRENCH", "ITALIAN",
        "SIMPCHINESE", "TRADCHINESE", "PORTUGUESE", "GREEK", "TURKISH", "ARABIC"};

// Replacements for the windows this dialog would open; an empty function means the real window is
// used.
struct SettingsSeams {
    TSettingsMessageHook message;
    std::function<void(const QString&)> help;
    std::function<bool(quint32&)> color;
};

// One set for the process, created on first use. A hook stays in force for later dialogs until it
// is replaced, and setting an empty function brings back the standard behaviour.
SettingsSeams& settingsSeams()
{
    static SettingsSeams value;
    return value;
}

bool isChinese(const QString& name)
{
    return name.compare(QLatin1String("SIMPCHINESE"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("TRADCHINESE"), Qt::CaseInsensitive) == 0;
}

// Example: 8.268 becomes 826.8, then 827, and the result is 8.27.
double roundTo2(double value)
{
    return std::nearbyint(value * 100) / 100;
}

QString userString(const QString& key)
{
    return ReadUserIniString(settings, key);
}

// Only a key without a value takes the default. Any stored text other than "1" clears the box, so
// writeBox depends on a checked box being stored as "1".
void setBox(QCheckBox* box, const QString& key, bool byDefault)
{
    const QString value = userString(key);
    box->setChecked(value.isEmpty() ? byDefault : value == QLatin1String("1"));
}

// An index outside the list selects nothing instead of a wrong entry. For the proxy type this
// matters, as DialogChanged then treats the proxy data as incomplete.
void setIndex(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void writeBox(const QString& key, const QCheckBox* box)
{
    WriteUserIniValue(settings, key, box->isChecked());
}

// The cache is emptied only where the program keeps it: its own registered folder inside
// the program's user folder, which the protected-folder rule also guards.
bool emptyCacheFolder()
{
    const QString cache = VirtualPathFolder(QStringLiteral("_cache"));
    const QString application = VirtualPathFolder(QStringLiteral("_application"));
    if (cache.isEmpty() || application.isEmpty())
        return false;
    // Cleaned paths have no ".." steps or trailing slash, which the comparison of beginnings below
    // relies on.
    const QString folder = QDir::cleanPath(ToNativePath(cache));
    const QString home = QDir::cleanPath(ToNativePath(application));
    // The added slash keeps a neighbour such as "app2" from passing as a folder inside "app", and
    // it also rules out the user folder itself.
    if (!folder.startsWith(home + QLatin1Char('/')) || IsProtectedFolder(folder)
        || IsProtectedFolder(home))
        return false;
    return DeleteFolderFiles(folder);
}

} // namespace

// The position found here selects the caption in "TxtLanguages", so kLanguageNames must keep the
// order of that text: "Dutch" in any case gives 3. An unknown name gives -1.
int LanguageCaptionIndex(const QString& name)
{
    for (int i = 0; i < 14; ++i)
        if (name.compare(QLatin1String(kLanguageNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Tells StoreSettings whether a choice may replace the language directly or has to wait as a swap.
// It waits when the reading direction differs or when either language is Chinese, even if both are
// the same one. German to English, both left to right, is direct.
TLanguageTarget LanguageTargetFor(const QString& current, const QString& chosen)
{
    if (isChinese(current) || isChinese(chosen))
        return TLanguageTarget::LanguageSwap;
    return FindLanguageInfo(current).RightToLeft == FindLanguageInfo(chosen).RightToLeft
        ? TLanguageTarget::Language
        : TLanguageTarget::LanguageSwap;
}

// The index counts from 0 and the units from 1, so index 1 asks for unit 2. Indexes 1 to 3 get 3
// to 210 millimetres converted to their unit, rounded to the two decimals the field shows. Index 0
// and values outside the list get the range's defaults.
TGridRange GridRangeFor(int measureIndex)
{
    if (measureIndex <= 0 || measureIndex > 3)
        return {};
    const int unit = measureIndex + 1;
    return {roundTo2(MMToLength(unit, 0, 3)), roundTo2(MMToLength(unit, 0, 210)), 0.1, 2};
}

void SetSettingsMessageHook(TSettingsMessageHook hook)
{
    settingsSeams().message = std::move(hook);
}

void SetSettingsHelpHook(std::function<void(const QString&)> hook)
{
    settingsSeams().help = std::move(hook);
}

// The hook receives the present colour by reference and may change it; the change counts only when
// it returns true.
void SetSettingsColorHook(std::function<bool(quint32&)> hook)
{
    settingsSeams().color = std::move(hook);
}

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TfrmSettings>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(size());
    // The widgets belong to the dialog's widget tree; these members are only shorter ways to reach
    // them.
    PageControl = m_ui->PageControl;
    tsCommon = m_ui->tsCommon;
    tsView = m_ui->tsView;
    tsFtp = m_ui->tsFtp;
    tsSpellCheck = m_ui->tsSpellCheck;
    labLanguage = m_ui->labLanguage;
    cbLanguage = m_ui->cbLanguage;
    chkbToolTips = m_ui->chkbToolTips;
    chkbStartAssistant = m_ui->chkbStartAssistant;
    chkbSaveSettings = m_ui->chkbSaveSettings;
    btCache = m_ui->btCache;
    btMsgDlg = m_ui->btMsgDlg;
    seditGridSize = m_ui->seditGridSize;
    seditRotationSnap = m_ui->seditRotationSnap;
    cbGridStyle = m_ui->cbGridStyle;
    cbWorkspace = m_ui->cbWorkspace;
    cbMeasure = m_ui->cbMeasure;
    sbtGridColor = m_ui->sbtGridColor;
    chkbProxyUse = m_ui->chkbProxyUse;
    editProxyHost = m_ui->editProxyHost;
    editProxyUsername = m_ui->editProxyUsername;
    editProxyPassword = m_ui->editProxyPassword;
    editProxyPort = m_ui->editProxyPort;
    cbProxyType = m_ui->cbProxyType;
    chkbFtpPassive = m_ui->chkbFtpPassive;
    btOK = m_ui->btOK;
    btCancel = m_ui->btCancel;
    btHelp = m_ui->btHelp;

    seditRotationSnap->SetValueType(TValueType::vtFloat);
    seditRotationSnap->SetDecimal(1);
    seditRotationSnap->SetMinValue(0);
    seditRotationSnap->SetMaxValue(359);
    seditRotationSnap->SetValue(5);
    editProxyPort->SetFilter(TFilter::fltNumeric);
    chkbFtpPassive->setChecked(true);
    // The grid colour button opens the colour dialog itself rather than the palette.
    disconnect(sbtGridColor, &QToolButton::clicked, sbtGridColor, nullptr);
    connect(sbtGridColor, &QToolButton::clicked, this, [this] { ColorPick(); });

    // These buttons share ButtonClick, which tells them apart by the sender. Cancel closes
    // directly.
    for (QPushButton* button : {btOK, btHelp, btCache, btMsgDlg})
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Connected before FormCreate fills the lists, which is why the filling and loading of
    // cbMeasure block its signals.
    connect(cbMeasure, &QComboBox::currentIndexChanged, this, [this] { cbMeasureChange(); });
    connect(chkbProxyUse, &QCheckBox::toggled, this, [this] { DialogChanged(); });
    connect(chkbFtpPassive, &QCheckBox::toggled, this, [this] { DialogChanged(); });
    connect(cbProxyType, &QComboBox::currentIndexChanged, this, [this] { DialogChanged(); });
    for (QLineEdit* edit : {editProxyHost, editProxyUsername, editProxyPassword,
             static_cast<QLineEdit*>(editProxyPort)})
        connect(edit, &QLineEdit::textChanged, this, [this] { DialogChanged(); });

    // Must come before FormCreate, which takes the captions and the list of languages from
    // LNGSource.
    LNGSource = TLanguageSource::Attach(this);
    FormCreate();
}

// Defined here because the unique_ptr needs the complete Ui::TfrmSettings to delete it, and
// ui_TfrmSettings.h supplies that type.
TfrmSettings::~TfrmSettings() = default;

QString TfrmSettings::Text(const QString& key) const
{
    return LNGSource ? LNGSource->GetText(key) : QString();
}

void TfrmSettings::FormCreate()
{
    // 1. The languages the edition offers and the language file holds.
    const QStringList captions = Text(QStringLiteral("TxtLanguages")).split(u';');
    const QStringList fileLanguages = LNGSource ? LNGSource->Languages() : QStringList();
    for (const QString& name : ReadConfigValue(QStringLiteral("languages")).split(u';')) {
        // The names are put in upper case for this exact search, so the language file's list has
        // to hold them that way. Empty names and languages missing from the file are skipped.
        const int fileIndex = fileLanguages.indexOf(name.trimmed().toUpper());
        if (name.trimmed().isEmpty() || fileIndex < 0)
            continue;
        const int position = LanguageCaptionIndex(name.trimmed());
        const QString caption = position >= 0 ? captions.value(position) : QString();
        // The item carries the language's position in the file, not its row in the box. With
        // ENGLISH, GERMAN, DUTCH in the file and "GERMAN;DUTCH" configured, rows 0 and 1 carry 1
        // and 2. LoadSettings and ChosenLanguage both depend on this number.
        cbLanguage->addItem(caption.isEmpty() ? name.trimmed() : caption, fileIndex);
    }
    // 2. The lists.
    const auto fill = [this](QComboBox* box, const char* key) {
        box->clear();
        box->addItems(Text(QString::fromLatin1(key)).split(u';'));
    };
    {
        // Filling the box changes its index, and cbMeasureChange would then convert a grid size
        // before its unit has been loaded.
        const QSignalBlocker block(cbMeasure);
        fill(cbMeasure, "TxtMeasure");
    }
    fill(cbGridStyle, "TxtGridStyle");
    fill(cbProxyType, "TxtProxy");
    fill(cbWorkspace, "TxtWorkspace");
    // 3. What the edition switches off.
    if (ReadConfigValue(QStringLiteral("multilanguage")) == QLatin1String("0")) {
        // Hiding the box also takes the language out of OK: ButtonClick does not test it and
        // StoreSettings does not write it.
        cbLanguage->hide();
        labLanguage->hide();
    }
    if (ReadConfigValue(QStringLiteral("button_upload"), QStringLiteral("gui"))
        == QLatin1String("0"))
        SetTabPageShown(PageControl, PageControl->indexOf(tsFtp), false);
    SetTabPageShown(PageControl, PageControl->indexOf(tsSpellCheck), false);
    // 4.
    LoadSettings();
}

// A negative tab leaves the pages as FormCreate arranged them. Otherwise only the given page is
// shown, even if the edition's settings had hidden it.
void TfrmSettings::ShowOnlyTab(int tab)
{
    if (tab < 0)
        return;
    for (int i = 0; i < PageControl->count(); ++i)
        SetTabPageShown(PageControl, i, i == tab);
    PageControl->setCurrentIndex(tab);
}

void TfrmSettings::LoadSettings()
{
    // A pending change of language is what the person chose last; it stays pending until
    // the dialog stores a choice.
    QString language = ReadUserIniString(common, QStringLiteral("languageswap"));
    if (language.isEmpty())
        language = ReadUserIniString(common, QStringLiteral("language"));
    if (language.isEmpty() && LNGSource)
        language = LNGSource->Language();
    const int fileIndex
        = LNGSource ? int(LNGSource->Languages().indexOf(language.trimmed().toUpper())) : -1;
    // An unknown language leaves nothing selected, and OK then refuses to close until one is
    // chosen, unless the box is hidden.
    cbLanguage->setCurrentIndex(fileIndex < 0 ? -1 : cbLanguage->findData(fileIndex));

    setBox(chkbToolTips, QStringLiteral("tooltips"), false);
    setBox(chkbStartAssistant, QStringLiteral("startassistant"), false);
    setBox(chkbSaveSettings, QStringLiteral("savedialogs"), false);
    // The unit is stored counting from 1, so a stored 2 selects index 1. A value outside the list
    // falls back to the first unit.
    int measure = ReadUserIniInteger(settings, QStringLiteral("measure")) - 1;
    if (measure < 0 || measure >= cbMeasure->count())
        measure = 0;
    {
        const QSignalBlocker block(cbMeasure);
        cbMeasure->setCurrentIndex(measure);
    }
    // Has to match the unit of the size loaded next, since cbMeasureChange converts from it.
    m_gridUnit = measure;
    double gridSize = ReadUserIniFloat(settings, QStringLiteral("grid_size"));
    // Without a usable stored size the grid starts at 5 millimetres, expressed in the selected
    // unit.
    if (gridSize <= 0)
        gridSize = MMToLength(measure + 1, 0, 5);
    seditGridSize->SetMeasure(measure + 1);
    const TGridRange range = GridRangeFor(measure);
    seditGridSize->SetDecimal(range.Decimals);
    seditGridSize->SetMinValue(range.Minimum);
    seditGridSize->SetMaxValue(range.Maximum);
    seditGridSize->SetIncrement(range.Increment);
    seditGridSize->SetValue(gridSize);
    const QString snap = userString(QStringLiteral("grid_rotationsnap"));
    // Read as text so that a stored 0 stays 0 and only a missing value becomes 5.
    seditRotationSnap->SetValue(snap.isEmpty() ? 5 : TextToFloat(snap));
    setIndex(cbGridStyle, ReadUserIniInteger(settings, QStringLiteral("grid_style")));
    sbtGridColor->SetColorWin(HexToColor(userString(QStringLiteral("grid_color")), 0xC0C0C0));
    setIndex(cbWorkspace, ReadUserIniInteger(settings, QStringLiteral("workspace")));

    setBox(chkbFtpPassive, QStringLiteral("ftp_passive"), true);
    setBox(chkbProxyUse, QStringLiteral("ftp_proxy_use"), false);
    editProxyHost->setText(userString(QStringLiteral("ftp_proxy_host")));
    const QString port = userString(QStringLiteral("ftp_proxy_port"));
    // A missing port is shown as 21 and is written as such by the next OK.
    editProxyPort->setText(port.isEmpty() ? QStringLiteral("21") : port);
    editProxyUsername->setText(userString(QStringLiteral("ftp_proxy_username")));
    // Undoes the steps of StoreSettings in reverse order; the key and both text conversions must
    // stay the same in the two places.
    editProxyPassword->setText(FromAnsi(
        PC1Decrypt(userString(QStringLiteral("ftp_proxy_password")).toLatin1(), SettingsKey)));
    const QString type = userString(QStringLiteral("ftp_proxy_type"));
    setIndex(cbProxyType, type.isEmpty() ? -1 : IniTextToInteger(type, -1));

    // Called by hand because the signal was blocked above. The unit is unchanged here, so the size
    // goes to millimetres and back to the same unit.
    cbMeasureChange();
    DialogChanged();
}

// Keeps the grid's physical size when the unit changes. The number is read in the old unit, taken
// through millimetres and written in the new one: from index 0 to index 2 it is converted from
// unit 1 to unit 3. With no unit selected nothing happens.
void TfrmSettings::cbMeasureChange()
{
    const int unit = cbMeasure->currentIndex();
    if (unit < 0)
        return;
    const double millimetres = ConvertToMM(m_gridUnit + 1, 0, seditGridSize->Value());
    const double converted = MMToLength(unit + 1, 0, millimetres);
    const TGridRange range = GridRangeFor(unit);
    // Widen first, so that neither the old nor the new value is clamped on the way.
    seditGridSize->SetMinValue(0);
    seditGridSize->SetMaxValue(1e6);
    seditGridSize->SetMeasure(unit + 1);
    seditGridSize->SetDecimal(range.Decimals);
    seditGridSize->SetIncrement(range.Increment);
    seditGridSize->SetMinValue(range.Minimum);
    seditGridSize->SetMaxValue(range.Maximum);
    seditGridSize->SetValue(converted);
    // Set only after the conversion, which needed the old unit; the next change starts from this
    // one.
    m_gridUnit = unit;
}

void TfrmSettings::DialogChanged()
{
    // The button follows the album list in the cache folder. ButtonClick ends by calling this
    // method, so the state is renewed after the cache has been emptied.
    btCache->setEnabled(
        QFileInfo::exists(ExpandToNativePath(QStringLiteral("{_cache}\\albumlist.txt"))));
    const bool proxy = chkbProxyUse->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui->labProxyType, cbProxyType,
             m_ui->labProxyHost, editProxyHost, m_ui->labProxyPort, editProxyPort,
             m_ui->labProxyUsername, editProxyUsername, m_ui->labProxyPassword, editProxyPassword})
        control->setEnabled(proxy);
    // A proxy needs all five entries, including user name and password. If it is switched off,
    // gaps do not hold back OK.
    const bool incomplete = editProxyHost->text().isEmpty() || editProxyPort->text().isEmpty()
        || editProxyUsername->text().isEmpty() || editProxyPassword->text().isEmpty()
        || cbProxyType->currentIndex() < 0;
    btOK->setEnabled(!(proxy && incomplete));
}

// Goes from the selected row through its stored number to the name in the language file. No
// selection, or a number outside the list, gives an empty text.
QString TfrmSettings::ChosenLanguage() const
{
    if (cbLanguage->currentIndex() < 0 || !LNGSource)
        return {};
    return LNGSource->Languages().value(cbLanguage->currentData().toInt());
}

bool TfrmSettings::LanguageTestPassed() const
{
    const QString chosen = ChosenLanguage();
    return !chosen.isEmpty() && LNGSource && LNGSource->IsLanguageAvailable(chosen, false);
}

void TfrmSettings::Message(const QString& key, int type)
{
    // The hook receives the key and not the translated text, so it does not depend on the language
    // in use.
    if (settingsSeams().message)
        settingsSeams().message(key, type);
    else
        MessageDlgW(Text(key), type, mbOK);
}

void TfrmSettings::ButtonClick(QObject* sender)
{
    if (sender == btOK) {
        // Tests isHidden and not isVisible, because the box is also invisible while another tab is
        // in front, and its choice must still be checked then.
        if (!cbLanguage->isHidden() && !LanguageTestPassed()) {
            Message(QStringLiteral("MsgLanguageNotSupported"), mtError);
            // Leaves the dialog open with nothing stored.
            return;
        }
        StoreSettings();
        done(mrOk);
    } else if (sender == btHelp) {
        if (settingsSeams().help)
            settingsSeams().help(QStringLiteral("settings"));
        else
            ShowHelp(QStringLiteral("settings"));
    } else if (sender == btCache) {
        emptyCacheFolder();
        Message(QStringLiteral("MsgCache"), mtInformation);
    } else if (sender == btMsgDlg) {
        UpdateIniFile(UserIniFileName(), [](ini::IniFile& file) {
            const QString messages = QStringLiteral("messages");
            // Only keys already in the section are set to "1"; none are added, and "creativemode"
            // keeps its value.
            for (const QString& key : file.keyNames(messages))
                if (key.compare(QLatin1String("creativemode"), Qt::CaseInsensitive) != 0)
                    file.setText(messages, key, QStringLiteral("1"));
            file.setText(
                QStringLiteral("autofill"), QStringLiteral("autoask"), QStringLiteral("1"));
            return true;
        });
        Message(QStringLiteral("MsgMsgDlg"), mtInformation);
    }
    DialogChanged();
}

// Writes the controls back under the keys LoadSettings reads; the two methods must keep the same
// keys and number bases. The language comes first and is left alone when its box is hidden or
// nothing is selected.
void TfrmSettings::StoreSettings()
{
    if (!cbLanguage->isHidden()) {
        const QString chosen = ChosenLanguage().toUpper();
        if (!chosen.isEmpty()) {
            const QString current = LNGSource
                ? LNGSource->Language()
                : ReadUserIniString(common, QStringLiteral("language"));
            // With German running, English is written to "language" at once, while a language read
            // right to left is written to "languageswap" and "language" stays as it is.
            if (LanguageTargetFor(current, chosen) == TLanguageTarget::Language) {
                WriteUserIniValue(common, QStringLiteral("language"), chosen);
                // A swap left from an earlier choice has to go, because LoadSettings prefers it to
                // "language".
                DeleteUserIniKey(common, QStringLiteral("languageswap"));
            } else if (chosen.compare(current, Qt::CaseInsensitive) == 0) {
                // Reached when Chinese is running and chosen again: LanguageTargetFor still
                // answers swap, but there is nothing to change, so only an earlier pending choice
                // is withdrawn.
                DeleteUserIniKey(common, QStringLiteral("languageswap"));
            } else {
                WriteUserIniValue(common, QStringLiteral("languageswap"), chosen);
            }
        }
    }
    writeBox(QStringLiteral("tooltips"), chkbToolTips);
    writeBox(QStringLiteral("startassistant"), chkbStartAssistant);
    writeBox(QStringLiteral("savedialogs"), chkbSaveSettings);
    // Counts from 1, unlike the other lists. No selection is stored as 0, which loads as the first
    // unit.
    WriteUserIniValue(settings, QStringLiteral("measure"), cbMeasure->currentIndex() + 1);
    WriteUserIniValue(settings, QStringLiteral("grid_size"),
        FloatToStrRound(seditGridSize->Decimal(), seditGridSize->Value()));
    WriteUserIniValue(settings, QStringLiteral("grid_rotationsnap"),
        FloatToStrRound(seditRotationSnap->Decimal(), seditRotationSnap->Value()));
    WriteUserIniValue(settings, QStringLiteral("grid_style"), cbGridStyle->currentIndex());
    WriteUserIniValue(settings, QStringLiteral("grid_color"),
        ColorToHex(sbtGridColor->ColorWin(), QStringLiteral("#")));
    // The page preview reads this value as well: 1 selects its second view mode.
    WriteUserIniValue(settings, QStringLiteral("workspace"), cbWorkspace->currentIndex());
    writeBox(QStringLiteral("ftp_passive"), chkbFtpPassive);
    writeBox(QStringLiteral("ftp_proxy_use"), chkbProxyUse);
    WriteUserIniValue(settings, QStringLiteral("ftp_proxy_host"), editProxyHost->text());
    WriteUserIniValue(settings, QStringLiteral("ftp_proxy_port"), editProxyPort->text());
    WriteUserIniValue(settings, QStringLiteral("ftp_proxy_username"), editProxyUsername->text());
    // An empty password is stored as an empty value and is not passed through the encryption.
    const QByteArray password = editProxyPassword->text().isEmpty()
        ? QByteArray()
        : PC1Encrypt(ToAnsi(editProxyPassword->text()), SettingsKey);
    WriteUserIniValue(
        settings, QStringLiteral("ftp_proxy_password"), QString::fromLatin1(password));
    WriteUserIniValue(settings, QStringLiteral("ftp_proxy_type"), cbProxyType->currentIndex());
}

void TfrmSettings::ColorPick()
{
    // The choice works on a copy, so a cancelled one leaves the button's colour untouched.
    TColor color = sbtGridColor->ColorWin();
    const bool chosen
        = settingsSeams().color ? settingsSeams().color(color) : ExecuteColorPick(color, this);
    if (chosen)
        sbtGridColor->SetColorWin(color);
}

void TfrmSettings::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_F1) {
        // Goes through the button, so the key takes the same path as a click, including the help
        // hook.
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns true only after OK. False does not mean that nothing changed, since emptying the cache
// and resetting the messages take effect immediately.
bool ExecuteSettingsDialog(int tab)
{
    TfrmSettings dialog;
    dialog.ShowOnlyTab(tab);
    return dialog.exec() == mrOk;
}

} // namespace albumen
