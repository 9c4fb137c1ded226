#pragma once
// The import of another library database of 80,000 tracks: the time of the job, and of the
// job as it was before its duplicate test became one map look-up a row, in one run.

// Prints the figures; runs in a temporary user folder of its own.
void importFigures();
