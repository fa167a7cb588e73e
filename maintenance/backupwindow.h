// TForm21: the backup window, over the archive operations of core/archiveservice.h.
#pragma once
// The operations and their members (MakeArchive, UnpackArchive, OpenArchive, RestoreArchive ...)
// are the service's; the window only shows them.
#include "core/archiveservice.h"

#include <QDialog>

class TForm21 : public QDialog, public ArchiveService {
    Q_OBJECT
public:
    explicit TForm21(TForm1Routines& form1, QWidget* parent = nullptr)
        : QDialog(parent), ArchiveService(form1)
    {
        setObjectName(QStringLiteral("Form21"));
        Window = this;
    }

    using QDialog::setCursor;
    using QDialog::setEnabled;
    using QDialog::unsetCursor;
};
