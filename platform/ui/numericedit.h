// TNumericBase, TNumericF, TNumeric: single-line edits that accept only a decimal number of a given shape.
#pragma once
// Single-line edits that accept only a signed decimal number within a count of integer
// digits and decimals. Every keystroke is filtered; a refused one sounds the system beep.
// Text written by code (setText) is shown as written.
#include <QLineEdit>
#include <QString>

// What a keystroke does to the edit: the text, caret and selection before it.
struct TNumericState {
    QString text;
    int caret = 0;     // selection start when a selection exists
    int selLength = 0;
};

// Shared behaviour of TNumericF and TNumeric; the two differ only in the rules that
// DeleteSelectionFirst() and the bounds below switch.
class TNumericBase : public QLineEdit {
    Q_OBJECT
public:
    static constexpr QChar Sep = QLatin1Char('.');  // the program-wide decimal separator

    // The text read as a number: ".5" is 0.5, "-.5" is -0.5, "", "-" and anything that does
    // not convert completely give 0.
    double Value() const;
    static double ValueOf(const QString& text);

    // Whether a candidate text respects the digit bounds.
    bool Validate(const QString& candidate) const;

    // Runs one typed character (Backspace is '\b') through the keystroke filter on a state.
    // Returns false when the character is refused (the beep); state holds the result either way.
    bool Filter(TNumericState& state, QChar key) const;

signals:
    void beeped();

protected:
    explicit TNumericBase(QWidget* parent);

    virtual int IntDigits() const = 0;   // most integer digits (0 with no bound)
    virtual int Decimals() const = 0;    // most decimals
    virtual bool Unbounded() const = 0;
    virtual bool MinusForbidden() const = 0;
    virtual bool DeleteSelectionFirst() const = 0;
    virtual bool SepNeedsDecimals() const = 0;

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    void TypeChar(QChar key);
    void PasteFiltered(const QString& pasted);
    void Apply(const TNumericState& state);
    void Beep();
};

class TNumericF : public TNumericBase {
    Q_OBJECT
public:
    explicit TNumericF(QWidget* parent = nullptr);

    // |MaskInt| is the most integer digits; a positive value also forbids the minus sign.
    int MaskInt = 0;
    // Most decimals; 0 forbids the separator. Both 0: no bound.
    int MaskZec = 0;

protected:
    int IntDigits() const override { return MaskInt < 0 ? -MaskInt : MaskInt; }
    int Decimals() const override { return MaskZec; }
    bool Unbounded() const override { return MaskInt == 0 && MaskZec == 0; }
    bool MinusForbidden() const override { return MaskInt > 0; }
    bool DeleteSelectionFirst() const override { return true; }
    bool SepNeedsDecimals() const override { return true; }
};

// The older twin used by the SIRUTA code fields: one bound, Mask, written as a fixed-point
// number with four decimals (7.3 gives 7 integer digits and 3 decimals; 6.04 gives 6 and 4).
class TNumeric : public TNumericBase {
    Q_OBJECT
public:
    explicit TNumeric(QWidget* parent = nullptr);

    void SetMask(double mask);
    double Mask() const { return static_cast<double>(m_mask) / 10000.0; }

protected:
    int IntDigits() const override;
    int Decimals() const override;
    bool Unbounded() const override { return m_mask == 0; }
    bool MinusForbidden() const override { return m_mask > 0; }
    bool DeleteSelectionFirst() const override { return false; }
    bool SepNeedsDecimals() const override { return false; }

private:
    qint64 m_mask = 0;  // ten-thousandths
};
