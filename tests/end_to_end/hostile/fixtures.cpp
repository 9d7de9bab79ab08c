/*
 * Builds image and audio files as byte strings in memory. Small append helpers write integers in
 * the byte order each format wants, and chunk, header and frame builders on top of them give the
 * public makers their parts. Most formats are laid out by hand so that a declared size can differ
 * from the data behind it; zlib, libjpeg and giflib do the compression where real pixels are
 * needed. Nothing is shared between calls, and even the pseudo-random bytes start from a fixed
 * seed, so equal arguments give equal files.
 */
#include "fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace support {
namespace {

// Shifts run from 24 down to 0, so the most significant byte goes first, as PNG stores its
// integers: 320 becomes 00 00 01 40.
void put32be(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}
// Keeps only the low 16 bits of `v`; put32le relies on this when it passes the upper half
// separately.
void put16le(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, then the high half. A negative number cast to unsigned comes out in two's
// complement, which is how makeBmpDeclaring writes a negative height.
void put32le(std::string& s, std::uint32_t v) {
  put16le(s, v & 0xFFFF);
  put16le(s, v >> 16);
}

// A chunk is length, type, data, CRC. The length counts the data alone, while the CRC covers type
// and data, which is why those two are joined in `body` first. Empty data is fine and gives length
// 0, as for IEND.
void pngChunk(std::string& png, const char type[4], const std::string& data) {
  put32be(png, static_cast<std::uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  png += body;
  put32be(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Produces a zlib stream, the form IDAT requires. `size` goes in as the buffer's capacity and
// comes back as the bytes written, so the final resize cuts off the unused rest of the worst-case
// buffer.
std::string deflate(const std::string& raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// Rows of filter byte 0 and 8-bit gray pixels: white with a dark bar every 16 rows.
std::string pngRows(std::uint32_t width, std::uint32_t rows) {
  std::string raw;
  // One extra byte a row for the filter type.
  raw.reserve(static_cast<std::size_t>(rows) * (width + 1));
  for (std::uint32_t y = 0; y < rows; ++y) {
    raw.push_back('\0');
    // Rows 0 to 3 of each 16 are dark and rows 4 to 15 light, so an image of four rows or fewer is
    // dark throughout.
    char value = (y % 16) < 4 ? static_cast<char>(0x20) : static_cast<char>(0xF0);
    raw.append(width, value);
  }
  return raw;
}

// The header takes `height`, the pixel data `rowsOfData`. When they differ, each chunk still has a
// correct length and CRC, and only the amount of pixel data disagrees with the header.
std::string pngWith(std::uint32_t width, std::uint32_t height, std::uint32_t rowsOfData) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32be(header, width);
  put32be(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit gray, deflate, no filter, no interlace
  pngChunk(png, "IHDR", header);
  pngChunk(png, "IDAT", deflate(pngRows(width, rowsOfData)));
  pngChunk(png, "IEND", "");
  return png;
}

}  // namespace

std::string makePng(std::uint32_t width, std::uint32_t height) { return pngWith(width, height, height); }

std::string makePngDeclaring(std::uint32_t width, std::uint32_t height) {
  // At most four rows are generated, so the cost here grows with the width only: 1 x 100000000
  // needs 4 rows of 2 bytes, 8 bytes before compression.
  return pngWith(width, height, std::min<std::uint32_t>(height, 4));
}

namespace {

// A gray JPEG of the given size, progressive or baseline; row(y) gives the pixels of row y.
template <typename Row>
std::string encodeGrayJpeg(std::uint32_t width, std::uint32_t height, bool progressive, Row row) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard handler ends the process on a fatal libjpeg error, so a size libjpeg rejects,
  // such as a width of 0, stops the whole test program instead of throwing.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output and may replace it as it grows. `buffer` and `size` are final
  // only after jpeg_finish_compress, and freeing the buffer is left to the caller.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // Must follow the choice of input colour space, from which the defaults are derived, and precede
  // the progression and quality calls, which adjust them.
  jpeg_set_defaults(&info);
  if (progressive) {
    jpeg_simple_progression(&info);
  } else {
    jpeg_set_quality(&info, 90, TRUE);
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The row needs to stay valid only until jpeg_write_scanlines returns, so `row` may hand out
    // the same buffer each time, as makeJpeg does.
    JSAMPROW rows[1] = {row(info.next_scanline)};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace

std::string makeJpeg(std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> pixels(width);
  return encodeGrayJpeg(width, height, false, [&](std::uint32_t y) {
    // A checkerboard of 8 x 8 squares, light at the top left: x = 8, y = 0 gives 1 + 0, odd, so
    // dark.
    for (std::uint32_t x = 0; x < width; ++x) pixels[x] = ((x / 8 + y / 8) % 2) ? 0x20 : 0xF0;
    return pixels.data();
  });
}

// When `pixels` is not empty it must hold at least width * height bytes, since rows are read
// straight out of it without a check.
std::string makeProgressiveJpeg(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                                std::uint32_t repeats) {
  std::vector<unsigned char> white(width, 0xFF);
  std::string jpeg = encodeGrayJpeg(width, height, true, [&](std::uint32_t y) {
    return pixels.empty() ? white.data()
                          : const_cast<unsigned char*>(pixels.data()) + static_cast<std::size_t>(y) * width;
  });
  // The last scan: its header (FF DA) up to the end-of-image marker.
  std::size_t last = jpeg.rfind("\xFF\xDA");
  // The end-of-image marker is the last two bytes. It is left off here and added again after the
  // copies, so with `repeats` 0 the encoder's output comes back unchanged.
  std::size_t end = jpeg.size() - 2;
  std::string scan = jpeg.substr(last, end - last);
  std::string out = jpeg.substr(0, end);
  out.reserve(out.size() + scan.size() * repeats + 2);
  for (std::uint32_t i = 0; i < repeats; ++i) out += scan;
  out += "\xFF\xD9";
  return out;
}

// Only the four size bytes change; the compressed data stays that of a 64 x 64 image. For a height
// of 20000 (0x4E20) the bytes at offsets 5 and 6 become 4E 20.
std::string makeJpegDeclaring(std::uint16_t width, std::uint16_t height) {
  std::string jpeg = makeJpeg(64, 64);
  // The baseline frame header: FF C0, length, precision, height, width.
  std::size_t at = jpeg.find("\xFF\xC0", 0, 2);
  if (at == std::string::npos) throw std::runtime_error("no frame header");
  jpeg[at + 5] = static_cast<char>(height >> 8);
  jpeg[at + 6] = static_cast<char>(height & 0xFF);
  jpeg[at + 7] = static_cast<char>(width >> 8);
  jpeg[at + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

namespace {

// Writes 19 bytes: signature 6, screen descriptor 7, colour table 6. The explicit string lengths
// matter, because the literals contain zero bytes that would otherwise end them.
std::string gifStart(std::uint16_t width, std::uint16_t height) {
  std::string gif = "GIF89a";
  put16le(gif, width);
  put16le(gif, height);
  gif += std::string("\x80\x00\x00", 3);                // global table of 2 colours
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);    // black, white
  return gif;
}

// One frame of one pixel of colour 0 at (x, y); `width` x `height` as declared.
void gifFrame(std::string& gif, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
  gif += std::string("\x21\xF9\x04\x00\x01\x00\x00\x00", 8);  // graphic control: 1/100 s delay
  gif.push_back(',');
  put16le(gif, x);
  put16le(gif, y);
  put16le(gif, width);
  put16le(gif, height);
  gif.push_back('\0');
  // LZW minimum code size 2; codes clear, 0, end (3 bits each) packed into 2 bytes.
  gif += std::string("\x02\x02\x44\x01\x00", 5);
}

}  // namespace

std::string makeGifWithFrames(std::uint32_t frames) {
  std::string gif = gifStart(64, 64);
  gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop forever
  // Frames walk the 64 x 64 screen row by row: frame 65 lands on (1, 1), and frame 4096 starts
  // again at (0, 0), so the position never leaves the screen.
  for (std::uint32_t i = 0; i < frames; ++i) gifFrame(gif, i % 64, (i / 64) % 64, 1, 1);
  gif.push_back(';');
  return gif;
}

namespace {

// A GIF file of one image, encoded by giflib: screen descriptor and colour table (19
// bytes), the image block, the trailer.
std::string encodeGif(std::uint16_t width, std::uint16_t height, const std::vector<GifPixelType>& pixels) {
  std::string out;
  // giflib calls this for each piece of output, with the string given to EGifOpen as UserData.
  // Returning the full length reports success.
  auto write = [](GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (std::uint16_t y = 0; y < height; ++y) {
    EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data()) + static_cast<std::size_t>(y) * width, width);
  }
  // Closing writes the trailer, so `out` is a complete file only after this call.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Where the image block starts in encodeGif's output. It holds only for a two-colour table with no
// extension before the image; a change to either there must be matched here.
constexpr std::size_t kGifHeadSize = 13 + 6;  // header, screen, two-colour table

}  // namespace

std::string makeGif(std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& pixels,
                    std::uint32_t extraFrames, std::uint16_t extraWidth, std::uint16_t extraHeight) {
  std::vector<GifPixelType> indices(pixels.size());
  // Turns gray into palette indices, 0 black and 1 white: 127 becomes 0, 128 becomes 1.
  for (std::size_t i = 0; i < pixels.size(); ++i) indices[i] = pixels[i] < 128 ? 0 : 1;
  std::string gif = encodeGif(width, height, indices);
  gif.pop_back();  // the trailer
  if (extraFrames > 0) {
    std::string blank = encodeGif(extraWidth, extraHeight,
                                  std::vector<GifPixelType>(static_cast<std::size_t>(extraWidth) * extraHeight, 1));
    // Cuts the bare image block out of a complete file, dropping the head and the one-byte
    // trailer. The blank image is thus compressed once and its block appended `extraFrames` times.
    std::string frame = blank.substr(kGifHeadSize, blank.size() - kGifHeadSize - 1);
    gif.reserve(gif.size() + frame.size() * extraFrames + 1);
    for (std::uint32_t i = 0; i < extraFrames; ++i) gif += frame;
  }
  gif.push_back(';');
  return gif;
}

std::string makeGifDeclaring(std::uint16_t width, std::uint16_t height) {
  std::string gif = gifStart(width, height);
  gifFrame(gif, 0, 0, width, height);
  gif.push_back(';');
  return gif;
}

std::string makeBmpDeclaring(std::int32_t width, std::int32_t height) {
  std::string bmp = "BM";
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
  // arithmetic is 64-bit because 100000 x 100000 gives 30,000,000,000 bytes, which the 32-bit size
  // fields below then hold as 0xFFFFFFFF.
  std::uint64_t rowBytes = ((static_cast<std::uint64_t>(std::abs(width)) * 3 + 3) / 4) * 4;
  std::uint64_t pixelBytes = rowBytes * static_cast<std::uint64_t>(std::abs(height));
  put32le(bmp, static_cast<std::uint32_t>(std::min<std::uint64_t>(54 + pixelBytes, 0xFFFFFFFF)));
  put32le(bmp, 0);
  // Pixels start after the 14-byte file header and the 40-byte info header.
  put32le(bmp, 54);
  put32le(bmp, 40);
  put32le(bmp, static_cast<std::uint32_t>(width));
  put32le(bmp, static_cast<std::uint32_t>(height));
  put16le(bmp, 1);
  put16le(bmp, 24);
  put32le(bmp, 0);
  put32le(bmp, static_cast<std::uint32_t>(std::min<std::uint64_t>(pixelBytes, 0xFFFFFFFF)));
  put32le(bmp, 2835);
  put32le(bmp, 2835);
  put32le(bmp, 0);
  put32le(bmp, 0);
  bmp.append(64, '\x7f');
  return bmp;
}

std::string makePgmDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  pgm.append(64, '\x7f');
  return pgm;
}

std::string makeTiffDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string tiff("II*\0", 4);
  put32le(tiff, 8);  // first directory right after the header
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  // Offset of the pixels: header 8, entry count 2, nine entries of 12, next-directory offset 4,
  // together 122. Adding an entry means changing the 9 here and in the count written below.
  const std::uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
  // TIFF wants entries in ascending tag order. RowsPerStrip equals the height, so the single strip
  // stands for the whole image.
  const Entry entries[] = {
      {256, 4, 1, width},      // ImageWidth
      {257, 4, 1, height},     // ImageLength
      {258, 3, 1, 8},          // BitsPerSample
      {259, 3, 1, 1},          // Compression: none
      {262, 3, 1, 1},          // Photometric: black is zero
      {273, 4, 1, dataAt},     // StripOffsets
      {277, 3, 1, 1},          // SamplesPerPixel
      {278, 4, 1, height},     // RowsPerStrip
      {279, 4, 1, 64},         // StripByteCounts (a lie for a large image)
  };
  put16le(tiff, 9);
  for (const Entry& e : entries) {
    put16le(tiff, e.tag);
    put16le(tiff, e.type);
    put32le(tiff, e.count);
    // Type 3 is a 16-bit value, which sits in the first two bytes of the four-byte field, with the
    // rest padded; type 4 fills the field.
    if (e.type == 3) {
      put16le(tiff, e.value);
      put16le(tiff, 0);
    } else {
      put32le(tiff, e.value);
    }
  }
  put32le(tiff, 0);  // no further directory
  tiff.append(64, '\x7f');
  return tiff;
}

namespace {

std::string wavHeader(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      std::uint32_t dataBytes) {
  std::string wav = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header, then the data.
  put32le(wav, 36 + dataBytes);
  wav += "WAVEfmt ";
  put32le(wav, 16);
  put16le(wav, format);
  put16le(wav, channels);
  put32le(wav, rate);
  // Bytes a second, then bytes a sample frame: 16000 Hz mono at 16 bits gives 32000 and 2.
  put32le(wav, rate * channels * bits / 8);
  put16le(wav, static_cast<std::uint16_t>(channels * bits / 8));
  put16le(wav, bits);
  wav += "data";
  put32le(wav, dataBytes);
  return wav;
}

}  // namespace

std::string makeWav(double seconds, std::uint32_t rate) {
  // A fraction of a sample is dropped. Half a second at 16000 Hz is 8000 samples, 16000 bytes of
  // data.
  auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string wav = wavHeader(1, 1, rate, 16, samples * 2);
  wav.reserve(wav.size() + samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    auto value = static_cast<std::int16_t>(300 * std::sin(2 * M_PI * 440.0 * i / rate));
    put16le(wav, static_cast<std::uint16_t>(value));
  }
  return wav;
}

std::string makeWavHeaderWithGarbage(std::uint32_t dataBytes, std::uint32_t actualBytes) {
  std::string wav = wavHeader(1, 1, 16000, 16, dataBytes);
  std::uint32_t state = 0x12345678;
  for (std::uint32_t i = 0; i < actualBytes; ++i) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte of the state, since the low bits of such a generator repeat after short
    // periods.
    wav.push_back(static_cast<char>(state >> 24));
  }
  return wav;
}

std::string makeWavWithNonsenseFormat() {
  // With no channels, rate or bits, the derived byte rate and block size are 0 too, while the
  // declared 4000 data bytes are really there.
  std::string wav = wavHeader(1, 0, 0, 0, 4000);
  wav.append(4000, '\x55');
  return wav;
}

}  // namespace support

namespace support {
namespace {

// CRC with polynomial 0x07, start value 0, highest bit first: the single byte 01 shifts up to 80
// and then yields 07. It guards the frame header.
std::uint8_t flacCrc8(const std::string& bytes) {
  std::uint8_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// The same scheme in 16 bits with polynomial 0x8005, each byte entering at the top: the single
// byte 01 yields 8005. It guards the whole frame.
std::uint16_t flacCrc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

// Writes the low `bytes` bytes of `value`, highest first; anything above them is dropped.
void putBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string makeConstantFlac(std::uint32_t rate, std::uint32_t frames, std::uint16_t blockSize) {
  std::string flac = "fLaC";
  std::string info;
  putBigEndian(info, blockSize, 2);
  putBigEndian(info, blockSize, 2);
  putBigEndian(info, 0, 3);  // frame sizes unknown
  putBigEndian(info, 0, 3);
  // Has to fit 36 bits, or it would run into the bits-per-sample field packed above it.
  const std::uint64_t total = std::uint64_t{frames} * blockSize;
  // 20 bits of rate, 3 of channels - 1 (mono), 5 of bits - 1 (16), 36 of samples.
  putBigEndian(info, (std::uint64_t{rate} << 44) | (std::uint64_t{15} << 36) | total, 8);
  info.append(16, '\0');  // no MD5
  flac.push_back(static_cast<char>(0x80));  // the last metadata block: STREAMINFO
  putBigEndian(flac, info.size(), 3);
  flac += info;
  // Stops at 128 because larger frame numbers take more than one byte in FLAC's coding.
  for (std::uint32_t i = 0; i < frames && i < 128; ++i) {
    std::string frame;
    frame.push_back(static_cast<char>(0xFF));
    frame.push_back(static_cast<char>(0xF8));  // fixed block size
    frame.push_back(static_cast<char>(0x70));  // block size in 16 bits at the end; rate from STREAMINFO
    frame.push_back(static_cast<char>(0x08));  // mono, 16 bits
    frame.push_back(static_cast<char>(i));     // frame number (one byte below 128)
    // Stored as size minus one: 4096 is written 0F FF.
    putBigEndian(frame, blockSize - 1u, 2);
    // The checksum is computed over the header bytes so far, before it is appended itself, so all
    // header fields must be in place by now.
    frame.push_back(static_cast<char>(flacCrc8(frame)));
    frame.push_back('\0');  // a constant subframe
    // The one sample that stands for the entire block, which keeps a frame at 13 bytes whatever
    // `blockSize` is. Even frames hold -1000 (FC 18), odd ones 1000 (03 E8).
    putBigEndian(frame, static_cast<std::uint16_t>(i % 2 ? 1000 : -1000), 2);
    // Comes last, as it covers everything before it, the header's checksum included.
    putBigEndian(frame, flacCrc16(frame), 2);
    flac += frame;
  }
  return flac;
}

}  // namespace support
