#pragma once
// File dialogs that answer from a script and remember what they were asked.
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_dialogs.h"

namespace korvane::test {

class FakeFileDialogs : public FileDialogs {
 public:
  // The next dialogs' answers, in order; none is a cancel.
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<SaveDialogRequest> save_requests;
  std::vector<OpenDialogRequest> open_requests;
  std::vector<FolderDialogRequest> folder_requests;

  std::optional<std::filesystem::path> save_file(const SaveDialogRequest& request) override {
    save_requests.push_back(request);
    return next();
  }
  std::optional<std::filesystem::path> open_file(const OpenDialogRequest& request) override {
    open_requests.push_back(request);
    return next();
  }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& request) override {
    folder_requests.push_back(request);
    return next();
  }
  // The next dialog cannot be shown, for this reason.
  std::optional<std::string> fail_next;
  std::optional<std::string> take_failure() override { return std::exchange(failed_, std::nullopt); }

 private:
  std::optional<std::string> failed_;

  std::optional<std::filesystem::path> next() {
    if (fail_next) {
      failed_ = std::exchange(fail_next, std::nullopt);
      return std::nullopt;
    }
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace korvane::test
