// Makers of hostile input files, built at test time so that nothing large is committed:
// images that declare huge sizes, truncated and degenerate files, many-frame GIFs, broken
// WAV files. Each returns the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A valid 8-bit gray PNG of the given size with a simple pattern (dark bars on white).
std::string makePng(std::uint32_t width, std::uint32_t height);
// A PNG whose header declares the size but whose pixel data covers only its first rows,
// as a decompression bomb's header does before the decoder commits memory.
std::string makePngDeclaring(std::uint32_t width, std::uint32_t height);
// A valid baseline JPEG (gray) of the given size.
std::string makeJpeg(std::uint32_t width, std::uint32_t height);
// A progressive gray JPEG of `pixels` (one byte a pixel, row by row; white when empty),
// whose last scan is then repeated `repeats` more times: a decoder that takes every scan
// makes that many more passes over the whole image.
std::string makeProgressiveJpeg(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                                std::uint32_t repeats = 0);
// A valid JPEG whose frame header is rewritten to declare the given size (at most 65535).
std::string makeJpegDeclaring(std::uint16_t width, std::uint16_t height);
// A GIF of a small screen with `frames` one-pixel frames.
std::string makeGifWithFrames(std::uint32_t frames);
// A two-colour GIF: its first image from `pixels` (one byte a pixel, row by row, dark
// below 128), then `extraFrames` frames of extraWidth x extraHeight pixels of one colour,
// a few kilobytes each: the pixels of all frames together are what a decoder that reads
// every frame must hold. The logical screen is the first image's size.
std::string makeGif(std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& pixels,
                    std::uint32_t extraFrames = 0, std::uint16_t extraWidth = 0, std::uint16_t extraHeight = 0);
// A GIF whose screen and first frame declare the given size, with one pixel of data.
std::string makeGifDeclaring(std::uint16_t width, std::uint16_t height);
// A 24-bit BMP header declaring the given size, followed by a few bytes of pixels.
std::string makeBmpDeclaring(std::int32_t width, std::int32_t height);
// A binary PGM header declaring the given size, followed by a few bytes of pixels.
std::string makePgmDeclaring(std::uint32_t width, std::uint32_t height);
// A little-endian TIFF (8-bit gray, one strip) declaring the given size, a few bytes of data.
std::string makeTiffDeclaring(std::uint32_t width, std::uint32_t height);

// A 16-bit PCM WAV file of `seconds` of a quiet tone at `rate` Hz, mono.
std::string makeWav(double seconds, std::uint32_t rate = 16000);
// A WAV whose header is valid (16 kHz mono 16-bit PCM, declaring `dataBytes`) followed by
// `actualBytes` of pseudo-random bytes.
std::string makeWavHeaderWithGarbage(std::uint32_t dataBytes, std::uint32_t actualBytes);
// A WAV whose format chunk is nonsense: no channels, no rate, 0 bits per sample.
std::string makeWavWithNonsenseFormat();
// A FLAC file at `rate` Hz of `frames` (at most 128) frames of `blockSize` samples, each
// one constant value (a few bytes a frame): a resampler that converts a whole frame at
// once from 1 Hz needs gigabytes for one.
std::string makeConstantFlac(std::uint32_t rate, std::uint32_t frames, std::uint16_t blockSize);

}  // namespace support
