#pragma once

// A read-only text field with a button at its right end (the folder and file fields of
// the auto-fill, upload and CD dialogs): the button's click fires OnButtonClick.

#include "controls/NotifyEvent.h"
#include "controls/ZTPanel.h"

class QToolButton;

namespace albumen {

class TZTCustomComboEdit : public TZTPanel {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)

public:
    explicit TZTCustomComboEdit(QWidget* parent = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& text);
    int ButtonWidth() const;
    // 1 or less hides the button.
    void SetButtonWidth(int width);
    QToolButton* Button() const { return m_button; }

    TNotifyEvent OnButtonClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeButton();

    QToolButton* m_button;
    int m_buttonWidth = 21;
    QString m_text;
};

} // namespace albumen
