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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumo {

// Long enough for a slow share, short enough that a start whose remembered
// folder lies on a dead share still shows its window within a second.
inline constexpr std::chrono::milliseconds kFolderDeadline{800};

// How long an answer that came after its deadline is kept for the next look that
// is late too: a share slower than the deadline then shows its folder, or runs,
// when asked again, rather than never.
inline constexpr std::chrono::seconds kLateAnswerKept{60};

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

// Answers to one kind of question about folders that came after their deadline,
// kept by what was asked about. A copy keeps with its original, and a question
// still out keeps them alive.
template <class T>
class LateAnswers {
public:
    // Only answers that `worthKeeping` passes stand in for a later look (any, without it).
    explicit LateAnswers(std::function<bool(const T&)> worthKeeping = {}) {
        store_->worthKeeping = std::move(worthKeeping);
    }

    // `question` about the folder `path` within the deadline. An answer in time is
    // given, and what was kept under `key` goes. A late answer is kept under `key`
    // for `keep` when it comes, and stands in for a look that is late too, or not
    // asked while an earlier one is still out: a dead share never answers, so
    // nothing stands in for it.
    std::optional<T> ask(const QString& path, const QString& key, std::function<T()> question,
                         std::chrono::milliseconds deadline = kFolderDeadline,
                         std::chrono::milliseconds keep = kLateAnswerKept) const {
        auto answer = std::make_shared<Answer>();
        const Asked asked = AskWithin(path, [answer, store = store_, key, q = std::move(question)] {
            T value = q();
            std::lock_guard lock(answer->m);
            if (!answer->late)
                answer->value = std::move(value);
            else
                store->keep(key, std::move(value));
        }, deadline);
        std::optional<T> fresh;
        {
            std::lock_guard lock(answer->m);
            if (asked == Asked::Answered)
                fresh = std::move(answer->value);
            else if (answer->value)
                store_->keep(key, *std::move(answer->value)); // it came between the deadline and now
            else
                answer->late = true;
        }
        std::lock_guard lock(store_->m);
        const auto kept = store_->byKey.find(key);
        if (fresh) {
            // Whatever was kept is older than this.
            if (kept != store_->byKey.end()) store_->byKey.erase(kept);
            return fresh;
        }
        // Late again: what it said last time is better than nothing.
        if (kept == store_->byKey.end() || std::chrono::steady_clock::now() - kept->second.at >= keep)
            return std::nullopt;
        return kept->second.value;
    }

private:
    // One question's answer, written by its thread.
    struct Answer {
        std::mutex m;
        std::optional<T> value;
        bool late = false; // the asker has gone on: the answer is kept instead
    };
    struct Kept {
        T value;
        std::chrono::steady_clock::time_point at;
    };
    struct Store {
        std::mutex m;
        std::map<QString, Kept> byKey;
        std::function<bool(const T&)> worthKeeping;
        void keep(const QString& key, T value) {
            if (worthKeeping && !worthKeeping(value)) return;
            std::lock_guard lock(m);
            byKey.insert_or_assign(key, Kept{std::move(value), std::chrono::steady_clock::now()});
        }
    };
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

// What one look into a folder found: its subfolders and data files.
struct FolderListing {
    bool opened = false; // false: missing, not a folder or not readable
    int error = 0;       // why not (an errno value)
    QStringList folders;   // not hidden, sorted without regard to case; links among them
    QStringList dataFiles; // as ListDataFiles says
    QStringList emptyDataFiles; // those of them that hold nothing
};

// Looks into the folder itself and nothing else: entries are judged from the
// folder's own record of their kind, a mount point is taken as a folder without
// looking at it, and a symbolic link is listed with the folders without looking
// at what it leads to (a data file that is a link is not listed).
FolderListing ListFolder(const QString& folder);
// `look` (ListFolder) in a thread of its own; nothing when the folder does not
// answer in time. A listing that came after its deadline is kept for
// kLateAnswerKept and given in place of a look that is late too.
std::optional<FolderListing>
ListFolderInTime(const QString& folder, std::chrono::milliseconds deadline = kFolderDeadline,
                 const std::function<FolderListing(const QString&)>& look = ListFolder);

// Names of the *.csv files (either case) of a folder that are neither read-only,
// hidden nor anything but an ordinary file, sorted without regard to case.
QStringList ListDataFiles(const QString& folder);

// Whether a folder answers a look at itself in time, whatever the answer.
bool FolderAnswers(const QString& folder);

// Runs the looks at once, each in a thread of its own, and returns when all have:
// looks that each wait one deadline at most (AskWithin and what is built on it)
// then cost one deadline together, not one each.
void AllAtOnce(const std::vector<std::function<void()>>& looks);

// The message line's words for a folder that does not answer.
QString FolderNotAnsweringText(const QString& folder);
// The message line's words for a folder that answered with the error `error`.
QString FolderRefusedText(const QString& folder, int error);
// The words for a look into `folder` that gave `answer`: empty when it was listed.
QString FolderTroubleText(const QString& folder, const std::optional<FolderListing>& answer);

} // namespace lumo
