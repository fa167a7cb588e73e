// TCNPEdit: edit for the Romanian personal numeric code (13 digits)
#pragma once
// Edit for the Romanian personal numeric code (13 digits): takes digits only, tells whether
// the code obeys the control-digit rule and derives the birth date and the sex from it.
// The edit itself is read-only; every change from the keyboard comes from KeyPress handling
// here, so pasting or typing letters changes nothing. Code may write the text directly and
// it is kept whole: the 13-character limit (MaxLength) applies to typing only, so a longer
// code read from a file stays invalid instead of being cut to 13. Leave QLineEdit's own
// maxLength alone for that reason.
#include <QDate>
#include <QLineEdit>
#include <QString>

class TCNPEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCNPEdit(QWidget* parent = nullptr);

    // Whether an empty text counts as a correct code.
    bool AcceptGol = false;
    static constexpr int MaxLength = 13;

    // The text is a valid code (or empty with AcceptGol).
    bool Corect() const;
    // "masculin", "feminin" or "" for an empty text.
    QString Sex() const;
    // Birth date from characters 1-7; an invalid QDate when it cannot be derived.
    QDate NascutLa() const;

    static bool CodeValid(const QString& code);
    // The control digit owed by the first twelve digits of a code (remainder 10 gives 1).
    static int ControlDigit(const QString& code);
    static QString SexOf(const QString& code);
    static QDate BirthDateOf(const QString& code);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool DeleteSelection();
};
