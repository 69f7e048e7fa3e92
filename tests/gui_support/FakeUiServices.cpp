/*
 * Logs each dialog request, then either answers it inside the call from a scripted queue or parks
 * it with its callback until the test answers. The three file choosers funnel into one helper, so
 * they share one answer queue and one pending queue in call order. Constructing the bundle
 * registers its members as the UI services; destroying it registers an empty set.
 */
#include "tests/gui_support/FakeUiServices.h"

namespace runyard::testing {

void FakeDialogs::showAlert(QWidget*, const ui::Alert& alert, std::function<void(int)> done) {
    alerts.push_back(alert);
    if (!alertAnswers.empty()) {
        // Popped before the callback runs, so an alert opened from inside it takes the next
        // answer, not this one again.
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        done(answer);
        return;
    }
    pendingAlerts.push_back({alert, std::move(done)});
}

void FakeDialogs::file(PendingFile::Kind kind, const ui::FileChoice& choice,
                       std::function<void(std::optional<QString>)> done) {
    fileChoices.push_back(choice);
    if (!fileAnswers.empty()) {
        // A queued nullopt counts as an answer and reaches the callback; only an empty queue
        // leaves the request pending.
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        done(answer);
        return;
    }
    pendingFiles.push_back({kind, choice, std::move(done)});
}

void FakeDialogs::chooseExistingFile(QWidget*, const ui::FileChoice& choice,
                                     std::function<void(std::optional<QString>)> done) {
    file(PendingFile::Kind::Open, choice, std::move(done));
}

void FakeDialogs::chooseSaveFile(QWidget*, const ui::FileChoice& choice,
                                 std::function<void(std::optional<QString>)> done) {
    file(PendingFile::Kind::Save, choice, std::move(done));
}

void FakeDialogs::chooseDirectory(QWidget*, const ui::FileChoice& choice,
                                  std::function<void(std::optional<QString>)> done) {
    file(PendingFile::Kind::Directory, choice, std::move(done));
}

void FakeDialogs::answerAlert(int button) {
    if (pendingAlerts.empty()) return;
    // Moved out and removed first, because the callback may itself open or answer an alert and so
    // change this queue.
    auto pending = std::move(pendingAlerts.front());
    pendingAlerts.pop_front();
    pending.done(button);
}

void FakeDialogs::answerFile(std::optional<QString> path) {
    if (pendingFiles.empty()) return;
    auto pending = std::move(pendingFiles.front());
    pendingFiles.pop_front();
    pending.done(std::move(path));
}

FakeUiServices::FakeUiServices() { ui::setUiServices({&clipboard, &dialogs, &launcher}); }

// Runs before the members are destroyed, so the registered pointers are replaced while still
// valid.
FakeUiServices::~FakeUiServices() { ui::setUiServices({}); }

} // namespace runyard::testing
