// The extraction worker: unpacks the downloaded archive into the install
// directory and then hands over to the completion.
#pragma once

// Thread entry of the extraction worker: unpacks the task's downloaded file
// (DownloadTask::FinalFilePath). Does nothing but clear its marker when there
// is no main window. Sets the display's phase to extracting after
// counting the archive, and to extracted when the pass is over, whatever its
// outcome, which it records in the display's m_extractSucceeded first; clears
// g_extractThread as its last step.
void ExtractThreadProc();

// The progress sink of the extraction: records the path being written and adds
// the byte count to the display's counters. Extraction worker.
void OnExtractProgress(const char* outputPath, int bytes);
