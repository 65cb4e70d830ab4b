// SPDX-License-Identifier: BSD-3-Clause
// An owned run of text bytes whose storage can shrink to its length in
// place once an encoder is done with it. Its memory comes from, and goes
// back to, what the thread keeps for its next texts (text_reuse.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "arrays/text_reuse.h"

namespace gridquill::arrays {

class TextBuffer {
public:
    TextBuffer() noexcept = default;
    // At least capacity bytes, or a kept block that held a text of the
    // same key (which names the values the text is made of, so that the
    // next text of the same values gets this one's memory).
    TextBuffer(std::size_t capacity, std::uint64_t key) : key_(key) {
        const KeptText kept = takeKeptText(capacity, key);
        data_ = kept.data != nullptr ? kept.data : static_cast<char*>(std::malloc(capacity));
        if (data_ == nullptr) throw std::bad_alloc();
        capacity_ = kept.data != nullptr ? kept.capacity : capacity;
    }
    ~TextBuffer() { keepText(data_, capacity_, key_); }
    TextBuffer(TextBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          key_(other.key_) {}
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(key_, other.key_);
        return *this;
    }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    char* data() noexcept { return data_; }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    void setSize(std::size_t size) noexcept { size_ = size; }

    // Keeps the first size() bytes.
    void reserve(std::size_t capacity) {
        void* grown = std::realloc(data_, capacity);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }
    // Gives the tail beyond capacity back; a failure to shrink keeps the
    // larger block.
    void shrinkTo(std::size_t capacity) noexcept {
        if (capacity == 0 || capacity >= capacity_) return;
        if (void* shrunk = std::realloc(data_, capacity)) {
            data_ = static_cast<char*>(shrunk);
            capacity_ = capacity;
        }
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::uint64_t key_ = 0;
};

}  // namespace gridquill::arrays
