#pragma once

// The edit field both spin edits are made of: the value lives in the text and goes
// through TSpinValueModel; typing is filtered by the value type; Up and Down step; the
// value is re-shown (clamped and formatted) when the field is entered and left. The
// descendants add their buttons and their own step rule.

#include "controls/NotifyEvent.h"
#include "controls/SpinValueModel.h"

#include <QLineEdit>

namespace albumen {

class TCustomSpinEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TCustomSpinEdit(QWidget* parent = nullptr);

    double Value() const;
    // Clamps and shows the value (OnChange fires when the text changes, unless a step is
    // running).
    virtual void SetValue(double value);

    double MinValue() const { return m_model.MinValue; }
    double MaxValue() const { return m_model.MaxValue; }
    void SetMinValue(double value) { m_model.MinValue = value; }
    void SetMaxValue(double value) { m_model.MaxValue = value; }
    double Increment() const { return m_model.Increment; }
    void SetIncrement(double increment) { m_model.Increment = increment; }
    TValueType ValueType() const { return m_model.ValueType; }
    // Keeps the value: the text is read as the old type and written as the new one.
    void SetValueType(TValueType type);
    QString ValueAdd() const { return m_model.ValueAdd; }
    void SetValueAdd(const QString& suffix);
    const TSpinValueModel& Model() const { return m_model; }

    bool EditorEnabled() const { return m_editorEnabled; }
    void SetEditorEnabled(bool enabled) { m_editorEnabled = enabled; }
    bool ArrowKeys() const { return m_arrowKeys; }
    void SetArrowKeys(bool on) { m_arrowKeys = on; }
    bool CanFocus() const { return m_canFocus; }
    void SetCanFocus(bool on) { m_canFocus = on; }
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }

    // A step up (direction 1) or down (-1), as the buttons and arrow keys do it.
    virtual void Step(int direction) = 0;

    TNotifyEvent OnChange;
    TNotifyEvent OnSpin;
    TNotifyEvent OnTopClick;
    TNotifyEvent OnBottomClick;

    // How many typed characters were refused (each with a beep).
    int RefusedCount() const { return m_refused; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Re-shows the value after a change of the model (type, unit, decimals).
    void Reshow(double value);
    // Runs `change` with OnChange held back, then fires it once when the text differs
    // (ignoring case) from before, marking the field modified.
    void ChangeQuietly(const std::function<void()>& change);
    // Enter after the parent form had its chance (default button).
    virtual void EnterPressed() {}
    void Refuse();

    TSpinValueModel m_model;
    bool m_updating = false;

private:
    bool m_editorEnabled = true;
    bool m_arrowKeys = true;
    bool m_canFocus = true;
    bool m_autoSelect = true;
    int m_refused = 0;
};

} // namespace albumen
