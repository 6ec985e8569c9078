#pragma once
// A folder that does not answer, as one on a share whose server has gone: a look
// into it is left stuck while a StuckFolder lives, so any look at it or below it
// gets no answer. And a question that answers only when the test lets it.
#include "startup/folderprobe.h"
#include "tests/support/waitfor.h"

#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace lumo::test {

class StuckFolder {
public:
    explicit StuckFolder(const QString& path) {
        EXPECT_FALSE(AnswersInTime(path, [f = released_] { f.wait(); }, std::chrono::milliseconds(1)));
    }
    ~StuckFolder() { release_.set_value(); }
    StuckFolder(const StuckFolder&) = delete;
    StuckFolder& operator=(const StuckFolder&) = delete;

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

// A question (`ask()`, asked once) that tells when it is asked and answers only
// once `release` is set.
struct HeldQuestion {
    std::shared_ptr<std::promise<void>> asked = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_future<void> wasAsked = asked->get_future().share();
    std::function<void()> ask() const {
        return [asked = asked, released = release->get_future().share()] {
            asked->set_value();
            released.wait();
        };
    }
};

// Waits until the folder is asked again, which it is once its stuck question has
// returned; false where it was not within `ms`.
inline bool AnswersAgain(const QString& folder, int ms = 20000) {
    return waitFor([&] { return AnswersInTime(folder, [] {}, std::chrono::seconds(2)); }, ms);
}

} // namespace lumo::test
