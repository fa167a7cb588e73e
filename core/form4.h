#pragma once
// The settings window "Administrare program": the town hall's identity, the per-machine
// folders and the change of the administrator password. For now it carries the password
// scrambling of the earlier program, needed to recognise a password it stored.
#include <QByteArray>
#include <QDialog>
#include <QString>

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // The earlier program's one-way scrambled form of a password (Windows-1250 text):
    // deterministic, seeded from the password's byte sum. Only for checking a stored legacy
    // form; new passwords are stored as digests (core/password.h).
    static QString CodeazaStr(const QString& Password);
    static QByteArray CodeazaBytes(const QByteArray& password);
};
