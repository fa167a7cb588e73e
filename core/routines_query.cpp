// The shared routines that read tables (kept apart so the others need no database engine).
#include "core/routines.h"

#include "platform/sql/sql.h"


void TForm1Routines::ResetQuery(sql::Query& Query)
{
    Query.Close();
    Query.SQL.clear();
    Query.Params.clear();
}
