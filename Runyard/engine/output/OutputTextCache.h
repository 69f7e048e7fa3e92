#pragma once
// The output view's styled text, kept per live entry so that switching entries does not rebuild it.
// The application state holds one cache for its whole life; the view decides what it stores.
#include <memory>
#include <unordered_map>

#include "shared/platform/Uuid.h"

namespace runyard {

// What the output view keeps for one entry; the view derives its own type from this.
class CachedOutputText {
  public:
    virtual ~CachedOutputText() = default;
};

class OutputTextCache {
  public:
    using Entries = std::unordered_map<platform::Uuid, std::shared_ptr<CachedOutputText>>;

    Entries& entries() { return entries_; }
    const Entries& entries() const { return entries_; }

    std::shared_ptr<CachedOutputText> find(const platform::Uuid& id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second;
    }
    void insert(const platform::Uuid& id, std::shared_ptr<CachedOutputText> text) {
        entries_[id] = std::move(text);
    }
    // The view renders this entry afresh the next time it shows it.
    void remove(const platform::Uuid& id) { entries_.erase(id); }

  private:
    Entries entries_;
};

} // namespace runyard
