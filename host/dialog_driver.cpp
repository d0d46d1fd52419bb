/*
 * Reads dialogs' controls, writes a dialog's picture as a PNG file, and keeps count of the dialogs
 * a handler dealt with. SavePng builds the whole file in memory: the PNG signature, then IHDR,
 * IDAT and IEND chunks, each framed by PutChunk with its length and CRC, and the IDAT data in
 * stored zlib blocks from StoredZlib. Handle runs the handler outside the lock and then records
 * the count and any error under mutex_, the same mutex that Handled and Errors take.
 */
#include "host/dialog_driver.h"

#include <array>
#include <fstream>

#include "host/host_error.h"

// Returns the first control of that name, or null when there is none.
const DialogControl* DialogSnapshot::Find(std::string_view controlName) const {
  for (const DialogControl& control : controls) {
    if (control.name == controlName) return &control;
  }
  return nullptr;
}

std::uint32_t DialogPicture::Pixel(int x, int y) const {
  // Three bytes per pixel, rows of width pixels: in a picture 10 wide, (2, 1) starts at byte (1 *
  // 10 + 2) * 3 = 36.
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return static_cast<std::uint32_t>(rgb.at(at)) << 16 | static_cast<std::uint32_t>(rgb.at(at + 1)) << 8 |
         rgb.at(at + 2);
}

namespace {

// The CRC-32 that PNG uses; the table is built once, on the first call. Because of the inversions,
// passing a previous result as crc continues that checksum.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC covers the chunk type and data but not the length, which is why typeAt is kept.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc32(out.data() + typeAt, 4 + data.size()));
}

// A zlib stream of stored (uncompressed) blocks: pictures of dialogs are small, and tools that publish them
// recompress them anyway.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t at = 0;
  // A do-while, so that empty input still gives one final, empty block. Each block is at most
  // 65535 bytes, led by a final flag and then LEN and its complement, low byte first.
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  // The Adler-32 of the uncompressed data, which the zlib stream ends with, high byte first.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(out, b << 16 | a);
  return out;
}

}  // namespace

void SavePng(const DialogPicture& picture, const std::string& path) {
  const auto width = static_cast<std::size_t>(picture.width);
  const auto height = static_cast<std::size_t>(picture.height);
  // Checked before anything is built, so a mismatched picture writes no file.
  if (picture.rgb.size() != width * height * 3) throw HostError("a picture's pixels do not match its size");
  std::vector<std::uint8_t> raw;
  raw.reserve((width * 3 + 1) * height);
  for (std::size_t y = 0; y < height; ++y) {
    // Every row is led by its filter byte, so 2 by 2 pixels give (2 * 3 + 1) * 2 = 14 bytes.
    raw.push_back(0);  // no filter
    const auto row = picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * width * 3);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width * 3));
  }
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits per sample, RGB, deflate, no filter, no interlace

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", StoredZlib(raw));
  PutChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // One check covers both a file that did not open and a write that failed.
  if (!out) throw HostError("cannot write " + path);
}

int DialogDriver::Handled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handled_;
}

std::vector<std::string> DialogDriver::Errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

void DialogDriver::Handle(ShownDialog& dialog) {
  std::string error;
  try {
    // The handler runs without the lock, so Handled and Errors can be asked while it works.
    handler_(dialog);
  } catch (const std::exception& thrown) {
    error = thrown.what();
  } catch (...) {
    // Nothing escapes to the caller; a throw of any kind becomes a recorded message.
    error = "the dialog handler threw something that is not an exception";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted whether or not the handler threw.
  ++handled_;
  if (!error.empty()) errors_.push_back(error);
}
