// The start-up workbook task: an empty workbook written at the workbook path as the run starts,
// in the background, with the wait of the inventory pass and the hold of the fatal report on it.
#pragma once

#include "error.hpp"

namespace ltm {

// Creates a workbook with its one empty sheet "Sheet1" active and saves it at the workbook path of
// the setting `ltm::file`. A failed save prints its text and a newline on standard output (no
// date) and ends the task; nothing is returned. Saves nothing once HoldStartupSave has been called.
void SaveStartupWorkbook();

// Starts SaveStartupWorkbook on a background thread that the process never joins. Error: "cannot
// start the start-up workbook: <system message>" when the thread cannot be created.
Result<void> StartStartupWorkbook();

// Blocks until the start-up workbook task has ended, its save done with or without success.
// Returns at once when the task was never started. Callable from any number of threads and times.
void WaitForStartupWorkbook();

// Waits while a start-up save is under way and keeps any from starting afterwards, for the rest
// of the process: the fatal report calls it so that no half-written temporary file is left behind
// when the process ends. Never releases the hold.
void HoldStartupSave();

}  // namespace ltm
