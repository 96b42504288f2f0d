// The start-up workbook task: an empty workbook written at the workbook path as the run starts.
#pragma once

namespace ltm {

// Creates a workbook with its one empty sheet "Sheet1" active and saves it at `file`. A failed
// save prints its text and a newline on standard output (no date) and ends the task; nothing is
// returned.
void CreateXlsx();

// Waits while a start-up save is under way and keeps any from starting afterwards, for the rest
// of the process: the fatal report calls it so that no half-written temporary file is left behind
// when the process ends. Never returns the hold.
void HoldStartupSave();

}  // namespace ltm
