// SPDX-License-Identifier: BSD-3-Clause
// An owned run of text bytes whose storage can shrink to its length in
// place once an encoder is done with it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace gridquill::arrays {

class TextBuffer {
public:
    TextBuffer() noexcept = default;
    explicit TextBuffer(std::size_t capacity) : data_(static_cast<char*>(std::malloc(capacity))) {
        if (data_ == nullptr) throw std::bad_alloc();
        capacity_ = capacity;
    }
    ~TextBuffer() { std::free(data_); }
    TextBuffer(TextBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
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
    // Gives the unused tail back; a failure to shrink keeps the larger block.
    void shrinkToFit() noexcept {
        if (size_ == 0 || size_ == capacity_) return;
        if (void* shrunk = std::realloc(data_, size_)) {
            data_ = static_cast<char*>(shrunk);
            capacity_ = size_;
        }
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace gridquill::arrays
