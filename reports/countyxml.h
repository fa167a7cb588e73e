// countyxml: the county council's XML files (TStatistica::ExportCountyXml)
#pragma once
// "REGISTRU.xml" lists the volumes holding a household that is not cancelled, with their count
// of such households; "MEMBRI_GOSPODARIE.xml" the working year's member rows of those
// households. Both go into "<chosen folder>/Export_CJ", which is replaced whole only after the
// operator agreed. The documents carry no XML declaration (UTF-8 without one).
//
// What stops the export (the folder cannot be replaced or made, an engine error, a file that
// cannot be written) is shown under "Export CJ" and closes the progress window.

// Makes the main window's hidden button Button2 run the export.
void ConnectCountyXml();
