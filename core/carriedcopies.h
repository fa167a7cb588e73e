#pragma once
// The program's own templates copied into a folder (the data folder, the program folder) for the
// clerk to edit. A copy the clerk has not touched follows the template this build carries; an
// edited one is kept. What was copied is recorded per folder as a digest of the bytes written.
#include <QString>

namespace carried {

enum class CopyResult { Written, Current, Kept, Failed };

// Writes resource ResType / ResName to FileName when the file is missing, or when it holds an
// unmodified copy of a template the program carried before (recorded as written by this or an
// earlier build) and is not open in an office program. Failed when a missing file could not be
// written or the resource does not exist.
CopyResult RefreshCopy(const QString& ResType, const QString& ResName, const QString& FileName);

// The record beside the copies: one "<file name>=<sha-256>" per copy the program wrote.
QString RecordFile(const QString& Folder);

} // namespace carried
