#pragma once
// A fixed-capacity buffer in arrival order: an append to a full buffer overwrites the oldest element.
// The full capacity of slots is reserved up front, so appends never reallocate.
#include <cassert>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace runyard {

template <class T> class RingBuffer {
  public:
    // `capacity` must be 1 or more.
    explicit RingBuffer(int64_t capacity) : capacity_(capacity) {
        if (capacity < 1) throw std::invalid_argument("RingBuffer capacity must be 1 or more");
        storage_.reserve(static_cast<size_t>(capacity));
    }

    void append(T element) {
        if (static_cast<int64_t>(storage_.size()) < capacity_) {
            storage_.push_back(std::move(element));
            count_ = static_cast<int64_t>(storage_.size());
            return;
        }
        storage_[static_cast<size_t>((headIndex_ + count_) % capacity_)] = std::move(element);
        headIndex_ = (headIndex_ + 1) % capacity_;
    }

    int64_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    int64_t capacity() const { return capacity_; }
    int64_t headIndex() const { return headIndex_; }
    int64_t startIndex() const { return 0; }
    int64_t endIndex() const { return count_; }
    int64_t indexAfter(int64_t position) const { return position + 1; }
    int64_t indexBefore(int64_t position) const { return position - 1; }

    // The position-th oldest element; 0 <= position < count().
    const T& operator[](int64_t position) const {
        assert(position >= 0 && position < count_);
        return storage_[slot(position)];
    }
    const T& at(int64_t position) const {
        if (position < 0 || position >= count_) throw std::out_of_range("RingBuffer position out of range");
        return storage_[slot(position)];
    }

    // A copy of positions [start, end), oldest first; 0 <= start <= end <= count().
    std::vector<T> toArray(int64_t start, int64_t end) const {
        if (start < 0 || end > count_ || start > end)
            throw std::out_of_range("RingBuffer range out of range");
        std::vector<T> result;
        result.reserve(static_cast<size_t>(end - start));
        for (int64_t p = start; p < end; ++p)
            result.push_back(storage_[slot(p)]);
        return result;
    }
    std::vector<T> toArray() const { return toArray(0, count_); }

    // Empties the buffer, keeping its reserved room.
    void removeAll() {
        storage_.clear();
        headIndex_ = 0;
        count_ = 0;
    }

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const RingBuffer* buffer, int64_t position) : buffer_(buffer), position_(position) {}
        reference operator*() const { return (*buffer_)[position_]; }
        pointer operator->() const { return &(*buffer_)[position_]; }
        reference operator[](difference_type n) const { return (*buffer_)[position_ + n]; }
        const_iterator& operator++() { return ++position_, *this; }
        const_iterator operator++(int) { return const_iterator(buffer_, position_++); }
        const_iterator& operator--() { return --position_, *this; }
        const_iterator operator--(int) { return const_iterator(buffer_, position_--); }
        const_iterator& operator+=(difference_type n) { return position_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return position_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.position_ - b.position_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.position_ <=> b.position_;
        }

      private:
        const RingBuffer* buffer_ = nullptr;
        int64_t position_ = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

  private:
    size_t slot(int64_t position) const {
        return static_cast<size_t>((headIndex_ + position) % static_cast<int64_t>(storage_.size()));
    }

    std::vector<T> storage_;
    int64_t headIndex_ = 0;
    int64_t count_ = 0;
    int64_t capacity_;
};

} // namespace runyard
