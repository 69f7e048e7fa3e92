#pragma once
// The text of one output line, read like a std::string. A long text is held in an immutable block that
// copies share, so that the output view can keep the lines it shows without a second copy of their
// bytes (a flood of one endless line fills the buffer with thousands of 64 KiB pieces). A short text
// is held in place: sharing it would cost more than copying it.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace runyard {

class LineText {
  public:
    // Texts of at least this many bytes are shared between copies.
    static constexpr size_t sharedBytes = 256;

    // Built and read like a string, so the conversions are implicit.
    LineText() = default;
    LineText(std::string text) {
        if (text.size() >= sharedBytes) shared_ = std::make_shared<const std::string>(std::move(text));
        else inPlace_ = std::move(text);
    }
    LineText(const char* text) : LineText(std::string(text)) {}

    const std::string& str() const { return shared_ ? *shared_ : inPlace_; }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    // The block a long text lives in (null for a short one); it never changes.
    const std::shared_ptr<const std::string>& shared() const { return shared_; }

    size_t size() const { return str().size(); }
    size_t length() const { return str().size(); }
    bool empty() const { return str().empty(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }
    char operator[](size_t index) const { return str()[index]; }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    template <class... A> size_t find(A&&... a) const { return str().find(std::forward<A>(a)...); }
    template <class... A> size_t rfind(A&&... a) const { return str().rfind(std::forward<A>(a)...); }
    template <class... A> size_t find_first_of(A&&... a) const { return str().find_first_of(std::forward<A>(a)...); }
    template <class... A> size_t find_first_not_of(A&&... a) const {
        return str().find_first_not_of(std::forward<A>(a)...);
    }
    std::string substr(size_t position = 0, size_t count = std::string::npos) const {
        return str().substr(position, count);
    }
    bool starts_with(std::string_view prefix) const { return str().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const { return str().ends_with(suffix); }

    friend bool operator==(const LineText& a, const LineText& b) { return a.str() == b.str(); }
    friend bool operator==(const LineText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const LineText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const LineText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const LineText& text) { return out << text.str(); }

  private:
    std::string inPlace_;
    std::shared_ptr<const std::string> shared_;
};

} // namespace runyard
