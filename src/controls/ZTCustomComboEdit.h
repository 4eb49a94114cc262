#pragma once

// A read-only text field with a button at its right end (the folder and file fields of
// the auto-fill, upload and CD dialogs): the button's click fires OnButtonClick. Made
// editable, it takes typed and pasted text (the auto-fill wizard's folder box).

#include "controls/NotifyEvent.h"
#include "controls/ZTPanel.h"

class QLineEdit;
class QToolButton;

namespace albumen {

class TZTCustomComboEdit : public TZTPanel {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)

public:
    explicit TZTCustomComboEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    // The text as the read-only box draws it: a path or a file name, which reads from left
    // to right in every language.
    QString ShownText() const;
    int ButtonWidth() const;
    // 1 or less hides the button.
    void SetButtonWidth(int width);
    QToolButton* Button() const { return m_button; }

    // Editable, the text is typed in an edit left of the button; OnEditDone fires when the
    // user has changed it and leaves the box or presses Enter (which then goes no further,
    // so that it takes the text rather than pressing the dialog's default button).
    void SetEditable(bool editable);
    bool Editable() const { return m_edit != nullptr; }
    QLineEdit* Editor() const { return m_edit; }

    TNotifyEvent OnButtonClick;
    TNotifyEvent OnEditDone;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButton();
    void editDone();

    QToolButton* m_button;
    QLineEdit* m_edit = nullptr;
    int m_buttonWidth = 21;
    QString m_text; // read-only: the shown text; editable: the text last handed on
};

} // namespace albumen
