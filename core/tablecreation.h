// TForm1Tables: the register tables of the data folder
#pragma once
// The register tables of the data folder: their layouts and the routines that create them.
// Tables are dBase files created through the SQL engine; no index and no key is made.
#include "core/sessionstate.h"

#include <QString>
#include <QStringList>

// Has the equality indexes of IDID, ANUL and IDVOL of the register tables of dataDir (all but
// the action log) built on other threads, so that the first household opened does not wait.
void PrepareRegisterIndexes(const QString& dataDir);

class TForm1Tables : public virtual TForm1Base {
public:
    // Creates in DataDir every register table whose file is missing, and the locality table.
    // An existing file is left as it is, whatever its layout. Engine errors propagate.
    void CreateTables();

    // When no file exists at Path, starts a CREATE TABLE statement for it in CreateSql and
    // returns true; otherwise returns false and touches nothing.
    bool BeginCreateTable(const QString& Path);

    // Each creates an empty table with the layout of its table at Path (a full file name),
    // unless a file exists there already.
    void CreateCap1Table(const QString& Path);
    void CreateCap2ATable(const QString& Path);
    void CreateCap4ATable(const QString& Path);
    void CreateCap4A1Table(const QString& Path);
    void CreateCap4B1Table(const QString& Path);
    void CreateCap4B2Table(const QString& Path);
    void CreateCap4CTable(const QString& Path);
    void CreateCap12Table(const QString& Path);
    void CreateCap13Table(const QString& Path);
    void CreateCap14Table(const QString& Path);
    void CreateCap15ATable(const QString& Path);
    void CreateCap15BTable(const QString& Path);
    void CreateCap2BTable(const QString& Path);
    void CreateFisiereTable(const QString& Path);
    void CreateCap11Table(const QString& Path);
    void CreateAdeverinteTable(const QString& Path);
    void CreateAdevElibTable(const QString& Path);

    // The statement being built, one part a line.
    QStringList CreateSql;

private:
    // Creates the table at Path from its column lines ("NAME TYPE"), unless the file exists.
    void createWithColumns(const QString& Path, const QStringList& columns);
    // Ends the statement that BeginCreateTable started and runs it.
    void finishCreateTable(const QStringList& columns);
    void runCreateSql();
};
