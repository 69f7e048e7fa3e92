#pragma once
// A bounded buffer in arrival order: an append to a full buffer overwrites the oldest element. It is
// bounded in elements (the capacity; room is reserved in growing steps that never pass it, so a buffer
// that never receives anything costs nothing and one that receives a line or two costs little) and in
// bytes: when the elements' bytes (see ringBufferElementBytes) would pass
// `maxBytes`, the oldest elements are dropped first, so a flood of long lines cannot take memory that
// the capacity alone would allow (100000 lines of 64 KiB would be 6.5 GB). The newest element is always
// kept.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace runyard {

// The bytes an element counts for in a RingBuffer; types with memory of their own overload it (found
// by argument-dependent lookup).
template <class T> size_t ringBufferElementBytes(const T&) {
    return sizeof(T);
}

template <class T> class RingBuffer {
  public:
    static constexpr size_t unlimitedBytes = std::numeric_limits<size_t>::max();

    // `capacity` must be 1 or more.
    explicit RingBuffer(int64_t capacity, size_t maxBytes = unlimitedBytes)
        : capacity_(capacity), maxBytes_(maxBytes) {
        if (capacity < 1) throw std::invalid_argument("RingBuffer capacity must be 1 or more");
    }

    void append(T element) {
        const size_t bytes = elementBytes(element);
        while (count_ > 0 && bytes_ + bytes > maxBytes_)
            dropOldest();
        bytes_ += bytes;
        const auto used = static_cast<int64_t>(storage_.size());
        if (count_ < used) {
            // A slot freed by the byte bound.
            storage_[slot(count_)] = std::move(element);
            ++count_;
            return;
        }
        if (used < capacity_) {
            // Still filling. After the byte bound dropped elements the oldest may not be in slot 0: the
            // slots are put back in order first.
            if (headIndex_ != 0) {
                std::rotate(storage_.begin(), storage_.begin() + headIndex_, storage_.end());
                headIndex_ = 0;
            }
            if (storage_.size() == storage_.capacity()) storage_.reserve(nextReservation());
            storage_.push_back(std::move(element));
            count_ = static_cast<int64_t>(storage_.size());
            return;
        }
        T& oldest = storage_[static_cast<size_t>((headIndex_ + count_) % capacity_)];
        bytes_ -= elementBytes(oldest);
        oldest = std::move(element);
        headIndex_ = (headIndex_ + 1) % capacity_;
    }

    int64_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    int64_t capacity() const { return capacity_; }
    size_t maxBytes() const { return maxBytes_; }
    // The bytes the held elements count for.
    size_t bytes() const { return bytes_; }
    int64_t headIndex() const { return headIndex_; }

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
        bytes_ = 0;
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
    static size_t elementBytes(const T& element) { return ringBufferElementBytes(element); }

    // Room for the next appends while filling: doubling from one (a stopped entry holds a line or two),
    // never past the capacity (a plain push_back could grow to nearly twice the capacity).
    size_t nextReservation() const {
        const size_t doubled = std::max<size_t>(1, storage_.size() * 2);
        return std::min(doubled, static_cast<size_t>(capacity_));
    }

    // Drops the oldest element for the byte bound; its slot is reused by the next append.
    void dropOldest() {
        T& oldest = storage_[slot(0)];
        bytes_ -= elementBytes(oldest);
        oldest = T();
        --count_;
        headIndex_ = count_ == 0 ? 0 : (headIndex_ + 1) % static_cast<int64_t>(storage_.size());
    }

    size_t slot(int64_t position) const {
        return static_cast<size_t>((headIndex_ + position) % static_cast<int64_t>(storage_.size()));
    }

    std::vector<T> storage_;
    int64_t headIndex_ = 0;
    int64_t count_ = 0;
    int64_t capacity_;
    size_t maxBytes_;
    size_t bytes_ = 0;
};

} // namespace runyard
