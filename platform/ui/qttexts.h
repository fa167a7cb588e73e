#pragma once
// Qt's own texts (standard buttons, the edit fields' context menu, the file and folder
// choosers) in Romanian. Qt's translation catalogue is used when the system carries a
// Romanian one; the texts below stand in for it (Debian's package has none for Romanian).
class QCoreApplication;

namespace qttexts {

// Installs the translations into the application; call once, before any window is made.
void Install(QCoreApplication& App);

} // namespace qttexts
