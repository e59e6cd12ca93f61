/*
 * Supplies the encoder tests with input pictures and with ways to inspect what the encoders wrote.
 * Pictures come from PAM fixtures or from one repeated pixel. Output is examined by walking chunk
 * headers in memory, or by saving it and running exiftool or ImageMagick on the path. A PAM file
 * that doesn't parse and a failed compare throw, so a bad fixture ends the test instead of skewing
 * its numbers.
 */
#include "encode_test_support.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <lcms2.h>

#include "support/lcms_profile_bytes.h"
#include "support/test_support.h"

namespace korvane::test {

namespace {

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return s.substr(start);
}

}  // namespace

Picture read_pam(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> file = read_file_bytes(path);
  const std::string text(file.begin(), file.end());
  const std::size_t end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) throw std::runtime_error("not a PAM file");
  std::istringstream header(text.substr(3, end - 3));
  std::uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupltype, key;
  while (header >> key) {
    if (key == "WIDTH") header >> width;
    else if (key == "HEIGHT") header >> height;
    else if (key == "DEPTH") header >> depth;
    else if (key == "MAXVAL") header >> maxval;
    else if (key == "TUPLTYPE") header >> tupltype;
  }
  const bool wide = maxval > 255;
  PixelKind kind;
  // DEPTH and MAXVAL alone choose the kind, and samples are copied unscaled, so a fixture needs
  // MAXVAL 255 or 65535 to span the full range.
  if (depth == 1) kind = wide ? PixelKind::L16 : PixelKind::L8;
  else if (depth == 2) kind = wide ? PixelKind::La16 : PixelKind::La8;
  else if (depth == 3) kind = wide ? PixelKind::Rgb16 : PixelKind::Rgb8;
  else if (depth == 4) kind = wide ? PixelKind::Rgba16 : PixelKind::Rgba8;
  else throw std::runtime_error("unexpected PAM depth");
  Picture picture(kind, width, height);
  // "ENDHDR\n" is seven bytes long. The search found it whole, so end + 7 can't pass the end of
  // the file and the subtraction below can't wrap.
  const std::uint8_t* data = file.data() + end + 7;
  if (file.size() - (end + 7) < picture.byte_size()) throw std::runtime_error("short PAM file");
  if (!wide) {
    std::memcpy(picture.data(), data, picture.byte_size());
  } else {
    std::uint16_t* out = picture.u16();
    // PAM stores 16-bit samples high byte first: bytes 0x12 0x34 become 0x1234 whatever the host's
    // byte order.
    for (std::size_t i = 0; i < picture.byte_size() / 2; ++i) {
      out[i] = static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
    }
  }
  return picture;
}

void write_pam(const std::filesystem::path& path, const Picture& picture) {
  static const char* kTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
  const bool wide = bytes_per_sample(picture.kind()) == 2;
  // Float samples take four bytes, so wide is false for them, and without this throw they would go
  // out as 8-bit data.
  if (sample_type(picture.kind()) == SampleType::F32) throw std::runtime_error("float PAM");
  std::string header = "P7\nWIDTH " + std::to_string(picture.width()) + "\nHEIGHT " +
                       std::to_string(picture.height()) + "\nDEPTH " +
                       std::to_string(picture.channels()) + "\nMAXVAL " + (wide ? "65535" : "255") +
                       "\nTUPLTYPE " + kTypes[picture.channels() - 1] + "\nENDHDR\n";
  std::vector<std::uint8_t> file(header.begin(), header.end());
  if (!wide) {
    file.insert(file.end(), picture.data(), picture.data() + picture.byte_size());
  } else {
    const std::uint16_t* in = picture.u16();
    for (std::size_t i = 0; i < picture.byte_size() / 2; ++i) {
      file.push_back(static_cast<std::uint8_t>(in[i] >> 8));
      file.push_back(static_cast<std::uint8_t>(in[i]));
    }
  }
  write_file_bytes(path, file);
}

Picture fixture_picture(const std::string& name) { return read_pam(fixture_path(name)); }

Picture solid_picture(PixelKind kind, std::uint32_t width, std::uint32_t height,
                      const std::vector<double>& samples) {
  if (samples.size() != channel_count(kind)) throw std::runtime_error("wrong sample count");
  Picture picture(kind, width, height);
  const std::size_t pixels = std::size_t{width} * height;
  for (std::size_t p = 0; p < pixels; ++p) {
    for (std::size_t c = 0; c < samples.size(); ++c) {
      // Channels are interleaved: channel 1 of RGB pixel 2 is sample 2 * 3 + 1 = 7.
      const std::size_t i = p * samples.size() + c;
      // The integer casts drop fractions and are undefined out of range, so callers pass 0 to 255
      // or 0 to 65535. Float samples may lie outside 0 to 1.
      switch (sample_type(kind)) {
        case SampleType::U8: picture.u8()[i] = static_cast<std::uint8_t>(samples[c]); break;
        case SampleType::U16: picture.u16()[i] = static_cast<std::uint16_t>(samples[c]); break;
        case SampleType::F32: picture.f32()[i] = static_cast<float>(samples[c]); break;
      }
    }
  }
  return picture;
}

ByteView view(const std::vector<std::uint8_t>& bytes) { return ByteView(bytes.data(), bytes.size()); }

std::vector<std::uint8_t> fixture_bytes(const std::string& name) { return read_file_bytes(fixture_path(name)); }

std::vector<std::uint8_t> srgb_icc_profile() { return profile_bytes(cmsCreate_sRGBProfile()); }

std::filesystem::path save(const std::filesystem::path& dir, const std::string& name,
                           const std::vector<std::uint8_t>& bytes) {
  const auto path = dir / name;
  write_file_bytes(path, bytes);
  return path;
}

std::string tool_output(const std::vector<std::string>& argv) {
  // The exit status is not examined here: a failing tool shows up as text that misses the caller's
  // expectation, with its standard error included.
  const ProcessResult result = run_process(argv);
  return result.out + result.err;
}

double psnr(const std::filesystem::path& reference, const std::filesystem::path& candidate) {
  const ProcessResult result = run_process(
      {"/usr/bin/compare-im6.q16", "-metric", "PSNR", reference.string(), candidate.string(), "null:"});
  // compare exits with 1 when the images differ, the normal case after lossy encoding, and prints
  // the metric on standard error.
  if (result.status != 0 && result.status != 1) throw std::runtime_error("compare failed: " + result.err);
  const std::string value = trim(result.err);
  if (value == "inf") return 1000.0;
  return std::stod(value);
}

std::vector<std::string> webp_chunk_codes(const std::vector<std::uint8_t>& file) {
  std::vector<std::string> codes;
  std::size_t pos = 12;
  while (pos + 8 <= file.size()) {
    codes.emplace_back(reinterpret_cast<const char*>(file.data() + pos), 4);
    // A little-endian length. The top byte is cast first because shifting an int by 24 could reach
    // the sign bit.
    const std::uint32_t size = file[pos + 4] | file[pos + 5] << 8 | file[pos + 6] << 16 |
                               static_cast<std::uint32_t>(file[pos + 7]) << 24;
    // RIFF pads odd payloads to an even length: size 5 advances by 8 + 5 + 1 = 14.
    pos += 8 + std::size_t{size} + (size & 1u);
  }
  return codes;
}

std::vector<std::string> png_chunk_types(const std::vector<std::uint8_t>& file) {
  std::vector<std::string> types;
  std::size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const std::uint32_t size = static_cast<std::uint32_t>(file[pos]) << 24 | file[pos + 1] << 16 |
                               file[pos + 2] << 8 | file[pos + 3];
    types.emplace_back(reinterpret_cast<const char*>(file.data() + pos + 4), 4);
    // The size counts the data alone; the 12 covers length, type and CRC. A 13-byte IHDR takes 25
    // bytes, so the next chunk starts at 33.
    pos += 12 + std::size_t{size};
  }
  return types;
}

std::string exiftool_tag(const std::filesystem::path& file, const std::string& tag) {
  // Reads standard output alone, so warnings don't mix into the value.
  return trim(run_process({"exiftool", "-s3", "-" + tag, file.string()}).out);
}

}  // namespace korvane::test
