#pragma once
// Recording fakes of the outside services. Install one with `FakeUiServices fakes;` at the top of a
// test: it installs itself and puts the system services back when it goes.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>
#include <vector>

#include "Runyard/services/UiServices.h"

namespace runyard::testing {

class FakeClipboard final : public ui::Clipboard {
  public:
    void setText(const QString& text) override { text_ = text; ++writes; }
    QString text() const override { return text_; }
    void setSelectionText(const QString& text) override { selectionText = text; }
    int writes = 0;
    QString selectionText; // the primary selection

  private:
    QString text_;
};

class FakeLauncher final : public ui::ExternalLauncher {
  public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    bool openUrl(const QUrl& url) override { openedUrls.push_back(url); return succeed; }
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override {
        starts.push_back({program, arguments, workingDirectory});
        return succeed;
    }
    std::vector<QUrl> openedUrls;
    std::vector<Start> starts;
    bool succeed = true;
};

// Records every request. Answers come from the queues (first in, first out) at once; with nothing
// queued the request stays pending in `pendingAlerts` / `pendingFiles` until the test answers it.
class FakeDialogs final : public ui::DialogService {
  public:
    struct PendingAlert {
        ui::Alert alert;
        std::function<void(int)> done;
    };
    struct PendingFile {
        enum class Kind { Open, Save, Directory } kind;
        ui::FileChoice choice;
        std::function<void(std::optional<QString>)> done;
    };

    void showAlert(QWidget*, const ui::Alert& alert, std::function<void(int)> done) override;
    void chooseExistingFile(QWidget*, const ui::FileChoice& choice,
                            std::function<void(std::optional<QString>)> done) override;
    void chooseSaveFile(QWidget*, const ui::FileChoice& choice,
                        std::function<void(std::optional<QString>)> done) override;
    void chooseDirectory(QWidget*, const ui::FileChoice& choice,
                         std::function<void(std::optional<QString>)> done) override;

    // Answers the oldest pending request.
    void answerAlert(int button);
    void answerFile(std::optional<QString> path);

    std::deque<int> alertAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    std::vector<ui::Alert> alerts;           // every alert shown, in order
    std::vector<ui::FileChoice> fileChoices; // every chooser opened, in order
    std::deque<PendingAlert> pendingAlerts;
    std::deque<PendingFile> pendingFiles;

  private:
    void file(PendingFile::Kind kind, const ui::FileChoice& choice, std::function<void(std::optional<QString>)> done);
};

struct FakeUiServices {
    FakeUiServices();
    ~FakeUiServices();
    FakeUiServices(const FakeUiServices&) = delete;
    FakeUiServices& operator=(const FakeUiServices&) = delete;

    FakeClipboard clipboard;
    FakeDialogs dialogs;
    FakeLauncher launcher;
};

} // namespace runyard::testing
