// The test seam for modal boxes and file dialogs.
//
// In test mode no message box or file dialog is shown. Each one is recorded
// (text and caption of a box with its type; title, filter and default
// extension of a file dialog) and takes its answer from a queue: a box takes
// the next queued box answer, a file dialog the next queued file answer (a
// path, or cancel). When the box queue is empty a box answers IDOK if it has
// one button, else the configurable default (IDOK at first); an empty file
// queue cancels. Nothing in test mode ever blocks.
//
// Threads: any thread (one lock); boxes themselves run on the window thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::toolkit::modal_seam {

struct BoxRecord {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
};

struct FileDialogRecord {
    bool open = true;
    std::string title;
    std::string filter;
    std::string defaultExt;
    std::string fileName;
};

void EnableTestMode(bool on);  // on: clears queues and records
bool IsTestMode();

void QueueBoxAnswer(int answer);                        // IDOK or IDCANCEL
void SetDefaultBoxAnswer(int answer);                   // for an empty queue
void QueueFileAnswer(std::optional<std::string> path);  // nullopt: cancel

std::vector<BoxRecord> Boxes();
std::vector<FileDialogRecord> FileDialogs();
void ClearRecords();

// For the toolkit: the answer to one box or file dialog, recorded.
int AnswerBox(const std::string& text, const std::string& caption, unsigned type);
std::optional<std::string> AnswerFileDialog(const FileDialogRecord& record);

}  // namespace platform::toolkit::modal_seam
