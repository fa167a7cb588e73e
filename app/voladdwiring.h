// ConnectVolAdd: the imports of reports/ create volumes and households through the volume dialog.
#pragma once

// Sets TStatistica::VolAdd: a volume dialog (TVolAdd) made per run and filled as the operator
// would fill it.
void ConnectVolAdd();
