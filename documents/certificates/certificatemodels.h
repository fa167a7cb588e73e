// certificatemodels: the chapter boxes of a certificate type and the making of a type's model.
#pragma once
// A new type's model is the generic model "Adv.rtf" with the town hall's identity, the fee and
// receipt sentences and one "[Continut]" line per chapter written in once; every other marker
// stays for the issue.
#include "core/townhall.h"

#include <QList>
#include <QString>

namespace certificates {

// One chapter box of the new-type dialog: its caption and the line it writes into a model.
struct ChapterBox {
    QString Caption;
    QString Title;
    QString Marker;   // "[Cap2a]" ...
    QString Line() const { return Title + QStringLiteral(": ") + Marker; }
};
// The 22 boxes in box order (box k at index k - 1).
const QList<ChapterBox>& ChapterBoxes();

// The fee as a currency text: at most four decimals, no trailing zeros, the comma ("2", "2,5").
QString FeeText(double Fee);

// Writes Dest from the generic model Source. Boxes are box numbers (1..22), in any order;
// they are written in box order. False, after the template service's message, when the
// model could not be written.
bool MakeTypeModel(const QString& Source, const QString& Dest, const TownHall& Identity, double Fee,
                   QList<int> Boxes);

// Writes the carried model ResType ("ADV", "APIA", "APIAPJ", "HelpMA") to FileName.
bool SaveCarriedModel(const QString& ResType, const QString& FileName);
// The generic model's file, written from the carried one first when missing; "" when it
// could not be written.
QString EnsureGenericModel(const QString& DataDir);

// "<DataDir>/ModAdev<ID>.rtf" and "<DataDir>/Adv.rtf".
QString TypeModelFile(const QString& DataDir, const QString& Id);
QString GenericModelFile(const QString& DataDir);

} // namespace certificates
