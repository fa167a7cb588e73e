// httpdownload: the program's one HTTP GET of a URL into a local file, and the web server's address.
#pragma once
// Used by the suggestion form and by the remote backup protocol (the service's address file).
// The web server's base URL is the machine setting 68/ServerWeb (docs/REMOTE_TRANSPORT.md).
#include "maintenance/transferpace.h"

#include <QString>

class TForm1Settings;

namespace httpdownload {

enum Result : int {
    Downloaded = 0,   // the whole body, after a 2xx status, is in the file
    NoLocalFile = 1,  // the local file cannot be created or written
    Failed = 2,       // no connection, a status other than 2xx, a transfer cut short, too long,
                      // silent too long, past its deadline or too slow
};

// The bounds of a download: what the program fetches is a few lines of text.
inline constexpr qint64 MaxBody = 1 << 20;
// The time a download may go without receiving anything (ms); tests make it short.
void SetTransferTimeout(int Ms);
// The deadline of a whole download and the least it must bring in every window once the
// server's answer began (2 minutes; 4 KB in 15 seconds); tests make them small.
inline constexpr TransferLimits DefaultLimits{120000, 4096, 15000};
void SetLimits(const TransferLimits& Limits);

// HTTP(S) GET of Url into FileName; called on the GUI thread, it runs on a thread of its own
// while that thread waits through the progress window (TContor::RunAside). The file is
// replaced only by a complete download: a failed one leaves what was there before. A body
// above MaxBody, a server silent for the transfer time-out, and one that breaks the limits fail
// the download (Failed); Why, when given, then says so for the operator (else it is emptied).
int DownloadFile(const QString& Url, const QString& FileName, QString* Why = nullptr);

// "<ServerWeb>" + Path, the web server's base URL taken from the machine settings.
QString WebUrl(const TForm1Settings& Settings, const QString& Path);

} // namespace httpdownload
