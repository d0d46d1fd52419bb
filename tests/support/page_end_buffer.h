// A page of memory whose next page cannot be read: a text placed at its end shows that a reader never reaches
// past the page that holds the text's terminator (a read there faults).
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class PageEndBuffer {
 public:
  PageEndBuffer() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    void* memory = VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old = 0;
    if (memory == nullptr || !VirtualProtect(static_cast<char*>(memory) + page_, page_, PAGE_NOACCESS, &old)) {
      throw std::runtime_error("no unreadable page after a readable one");
    }
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED || mprotect(static_cast<char*>(memory) + page_, page_, PROT_NONE) != 0) {
      throw std::runtime_error("no unreadable page after a readable one");
    }
#endif
    memory_ = static_cast<char*>(memory);
  }
  ~PageEndBuffer() {
#if defined(_WIN32)
    VirtualFree(memory_, 0, MEM_RELEASE);
#else
    munmap(memory_, 2 * page_);
#endif
  }
  PageEndBuffer(const PageEndBuffer&) = delete;
  PageEndBuffer& operator=(const PageEndBuffer&) = delete;

  // The text, its terminator on the readable page's last byte.
  char* Place(const std::string& text) {
    if (text.size() + 1 > page_) throw std::length_error("a text longer than a page");
    char* at = memory_ + page_ - (text.size() + 1);
    std::memcpy(at, text.c_str(), text.size() + 1);
    return at;
  }

 private:
  std::size_t page_ = 0;
  char* memory_ = nullptr;
};
