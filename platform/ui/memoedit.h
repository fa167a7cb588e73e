// MemoEdit: the multi-line text field of every dialog
#pragma once
// A memo of a dialog (mentions, holders, remarks): Tab and Shift+Tab go to the next and the
// previous field as in every other field, and a tab that comes in by a paste or a drop becomes
// a blank, so that no text field ever stores a tab character.
#include <QPlainTextEdit>

namespace ui {

class MemoEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoEdit(QWidget* parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace ui
