#pragma once
// Questions about a folder that may lie on a network share that stopped
// answering. Each question runs in a thread of its own that nobody waits for at
// exit; the asker waits for its answer up to a deadline and goes on without it.
// A thread stuck in the kernel keeps its folder marked until it returns, and any
// question about that folder or a path below it gets no answer at once, so a
// dead share costs one deadline, not one per step, and no pile of threads.
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

// Long enough for a slow share, short enough that a start whose remembered
// folder lies on a dead share still shows its window within a second.
inline constexpr std::chrono::milliseconds kFolderDeadline{800};

// How long a folder's listing that came after its deadline is kept for the next
// look at that folder: a share slower than the deadline then shows when it is
// picked again, rather than never.
inline constexpr std::chrono::seconds kLateListingKept{60};

enum class Asked {
    Answered,
    Late,     // asked, and no answer by the deadline
    NotAsked, // at or below a folder whose question is still stuck, or no thread
              // that holds none of the program's files
};
// Runs `question` about `path` in a thread of its own and waits for it up to the
// deadline; a late answer is the question's own affair. The thread holds none of
// the program's open files (LetGoOfProgramFiles), so a question opens what it
// needs itself and is handed no descriptor.
Asked AskWithin(const QString& path, std::function<void()> question,
                std::chrono::milliseconds deadline = kFolderDeadline);
// Whether the question answered in time; its late answer is dropped.
inline bool AnswersInTime(const QString& path, std::function<void()> question,
                          std::chrono::milliseconds deadline = kFolderDeadline) {
    return AskWithin(path, std::move(question), deadline) == Asked::Answered;
}

// The question's result, or nothing when it did not answer in time.
template <class T>
std::optional<T> AskInTime(const QString& path, std::function<T()> question,
                           std::chrono::milliseconds deadline = kFolderDeadline) {
    // The result lives as long as the thread that may still write it.
    auto result = std::make_shared<std::optional<T>>();
    if (!AnswersInTime(path, [result, q = std::move(question)] { *result = q(); }, deadline))
        return std::nullopt;
    return std::move(*result);
}

// What one look into a folder found: its subfolders and data files.
struct FolderListing {
    bool opened = false; // false: missing, not a folder or not readable
    QStringList folders;   // not hidden, sorted without regard to case
    QStringList dataFiles; // as ListDataFiles says
};

// Looks into the folder itself and nothing else: entries are judged from the
// folder's own record of their kind, symbolic links are neither followed nor
// listed, and a mount point is taken as a folder without looking at it.
FolderListing ListFolder(const QString& folder);
// `look` (ListFolder) in a thread of its own; nothing when the folder does not
// answer in time. A listing that comes late is given to the next look at the same
// folder within kLateListingKept instead of asking again.
std::optional<FolderListing>
ListFolderInTime(const QString& folder, std::chrono::milliseconds deadline = kFolderDeadline,
                 const std::function<FolderListing(const QString&)>& look = ListFolder);

// Names of the *.csv files (either case) of a folder that are neither read-only,
// hidden nor anything but an ordinary file, sorted without regard to case.
QStringList ListDataFiles(const QString& folder);

// FileExists, asked in a thread of its own: a file that does not answer in time
// does not exist.
bool FileExistsInTime(const QString& fileName);

// Whether a folder answers a look at itself in time, whatever the answer.
bool FolderAnswers(const QString& folder);

// The message line's words for a folder that does not answer.
QString FolderNotAnsweringText(const QString& folder);

} // namespace lumo
