/*
 * Keeps the test seam's state in one process-wide object behind one mutex: the test-mode flag,
 * queues of box and file answers, and records of each box and file dialog answered. Tests queue
 * answers and read records, and the toolkit calls AnswerBox and AnswerFileDialog, which take an
 * answer and append a record under the same lock. Records are returned as copies, so a reader's
 * vector does not change afterwards.
 */
#include "platform/toolkit/modal_seam.h"

#include <deque>
#include <mutex>

#include "platform/toolkit/messages.h"

namespace platform::toolkit::modal_seam {

namespace {

struct Seam {
    std::mutex mutex;
    bool testMode = false;
    int defaultAnswer = IDOK;
    std::deque<int> boxAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<BoxRecord> boxes;
    std::vector<FileDialogRecord> fileDialogs;
};

// A function-local static, so it is built on first use whatever the static initialisation order.
Seam& TheSeam() {
    static Seam seam;
    return seam;
}

}  // namespace

// Switching on or off alike resets the queues, the records and the default answer.
void EnableTestMode(bool on) {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    s.testMode = on;
    s.defaultAnswer = IDOK;
    s.boxAnswers.clear();
    s.fileAnswers.clear();
    s.boxes.clear();
    s.fileDialogs.clear();
}

bool IsTestMode() {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    return s.testMode;
}

void QueueBoxAnswer(int answer) {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    s.boxAnswers.push_back(answer);
}

void SetDefaultBoxAnswer(int answer) {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    s.defaultAnswer = answer;
}

void QueueFileAnswer(std::optional<std::string> path) {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    s.fileAnswers.push_back(std::move(path));
}

std::vector<BoxRecord> Boxes() {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    return s.boxes;
}

std::vector<FileDialogRecord> FileDialogs() {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    return s.fileDialogs;
}

void ClearRecords() {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    s.boxes.clear();
    s.fileDialogs.clear();
}

int AnswerBox(const std::string& text, const std::string& caption, unsigned type) {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    int answer = IDOK;
    if (!s.boxAnswers.empty()) {
        answer = s.boxAnswers.front();
        s.boxAnswers.pop_front();
    } else if ((type & 0x0F) == MB_OKCANCEL) {
        answer = s.defaultAnswer;
    }
    s.boxes.push_back({text, caption, type, answer});
    return answer;
}

std::optional<std::string> AnswerFileDialog(const FileDialogRecord& record) {
    Seam& s = TheSeam();
    std::scoped_lock lock(s.mutex);
    // Recorded before the queue is checked, so a dialog cancelled for lack of an answer still
    // appears in FileDialogs().
    s.fileDialogs.push_back(record);
    if (s.fileAnswers.empty()) return std::nullopt;
    auto answer = std::move(s.fileAnswers.front());
    s.fileAnswers.pop_front();
    return answer;
}

}  // namespace platform::toolkit::modal_seam
